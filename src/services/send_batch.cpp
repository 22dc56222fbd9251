/*
 * Sends one batch of files to several receivers. start() builds a shared Batch, resets the visible
 * state and launches _runTransfer(), which stops discovery, starts one sendToDevice() coroutine
 * per receiver and awaits them all before optionally deleting the files and emitting finished().
 * Each receiver run walks the files in order: it subscribes to engine events, hands the file to
 * the engine and waits until onFileEvent() completes the file's outcome or the batch is forgotten.
 * m_batch marks the live batch; stop() swaps it out and completes `forgotten`, and resumed
 * coroutines and signal emissions recheck it before touching this object.
 */
#include "send_batch.h"

#include "engine_log.h"
#include "one_shot.h"
#include "signal_wait.h"
#include "transfer_service.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

// The working data of one batch, shared by its receiver runs and their event handlers.
struct SendBatch::Batch
{
    QList<BatchFile> files;
    QList<BatchTarget> targets;
    bool deleteAfterSend = false;
    // The sum of the file sizes times the receiver count: files of 100 and 300 bytes sent to 3
    // receivers give 1200.
    qint64 batchTotalBytes = 0;
    QHash<QString, qint64> transferBytesByKey; // "target:file", bytes reported sent
    // The number of receivers that finished each path; reaching targets.size() turns the file to
    // success.
    QHash<QString, int> completedTargetsByPath;
    // Paths that failed on any receiver; updateFileState() refuses to move them out of failed.
    QSet<QString> failedFilePaths;
    // Completed when the batch is forgotten, so that runs waiting for a file or a pause wake up.
    OneShot forgotten;
};

// One file on one receiver.
struct SendBatch::FileRun
{
    // The key joins the two indexes, so receiver 2 and file 0 give "2:0", the entry of
    // transferBytesByKey for this pair.
    FileRun(int targetIndex, int fileIndex, BatchFile file, QString targetName, QString batchId)
        : targetIndex(targetIndex)
        , fileIndex(fileIndex)
        , file(std::move(file))
        , targetName(std::move(targetName))
        , batchId(std::move(batchId))
        , key(QString::number(targetIndex) + QLatin1Char(':') + QString::number(fileIndex))
    {
    }

    const int targetIndex;
    const int fileIndex;
    const BatchFile file;
    const QString targetName;
    const QString batchId;
    const QString key;
    OneShot outcome; // true: the receiver stored the file
};

namespace {

QString displayName(const BatchTarget &target)
{
    return target.name.isEmpty() ? target.ip : target.name;
}

// Microseconds since the epoch and the receiver's index: every receiver of a batch gets its own.
QString newBatchId(int targetIndex)
{
    using namespace std::chrono;
    const qint64 now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return QString::number(now) + QLatin1Char('-') + QString::number(targetIndex);
}

} // namespace

std::optional<TimeLeft> timeLeft(TransferStatus status, qint64 totalBytes, double progress, double speed)
{
    if (status != TransferStatus::transferring || speed <= 0 || totalBytes <= 0)
        return std::nullopt;
    // Example: 1,000,000 bytes at progress 0.4 and 5,000 bytes per second give 120 s, returned as
    // 2 minutes and 0 seconds; 50,000 bytes at progress 0.5 and 1,000 per second give 25 s with no
    // minutes.
    const double seconds = double(totalBytes) * (1.0 - progress) / speed;
    if (seconds < 60)
        return TimeLeft{std::nullopt, std::llround(seconds)};
    return TimeLeft{qint64(std::floor(seconds / 60)), std::llround(std::fmod(seconds, 60))};
}

SendBatch::SendBatch(TransferService &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

SendBatch::~SendBatch()
{
    stop();
}

bool SendBatch::start(QList<BatchFile> files, QList<BatchTarget> targets, bool deleteAfterSend)
{
    // Rejected before stop(), so a refused call leaves a running batch untouched.
    if (files.isEmpty() || targets.isEmpty() || m_isTransferring)
        return false;
    // Forgets a batch that cancel() left behind (not transferring, but m_batch still set), so its
    // late events no longer reach this object.
    stop();

    // A fresh Batch object makes isCurrent() false for every coroutine of an earlier batch.
    auto batch = std::make_shared<Batch>();
    // The batch keeps its own copies of the lists; the runs read only these, not m_files and
    // m_targets.
    batch->files = files;
    batch->targets = targets;
    batch->deleteAfterSend = deleteAfterSend;
    qint64 sizeOfAllFiles = 0;
    for (const BatchFile &file : std::as_const(files)) {
        sizeOfAllFiles += file.size;
        batch->completedTargetsByPath.insert(file.path, 0);
    }
    batch->batchTotalBytes = sizeOfAllFiles * targets.size();
    m_batch = batch;

    m_files = std::move(files);
    m_targets = std::move(targets);
    m_isTransferring = true;
    m_status = TransferStatus::connecting;
    m_currentSpeed = 0;
    m_errorMessage.clear();
    m_errorFileName.clear();
    m_deviceCount = int(m_targets.size());
    m_currentTargetIndex = 0;
    m_currentTargetName = displayName(m_targets.first());
    m_currentFileIndex = 0;
    m_transferredBytes = 0;
    m_totalBytes = batch->batchTotalBytes;
    m_overallProgress = 0;
    m_fileStates.clear();
    for (const BatchFile &file : std::as_const(m_files))
        m_fileStates.insert(file.path, FileTransferState::pending);
    // A slot of changed() may delete this object or start or stop another batch, so both are
    // checked before launching.
    QPointer<SendBatch> self(this);
    Q_EMIT changed();
    if (self && isCurrent(batch))
        _runTransfer(batch);
    return true;
}

void SendBatch::cancel()
{
    // Without a batch only the engine call below runs.
    if (m_batch) {
        m_isTransferring = false;
        // m_batch stays set, so the engine's error events for the files in flight are still
        // applied; the runs see m_isTransferring false and start no further file.
        m_status = TransferStatus::error;
        m_errorMessage = canceledMessage;
        m_errorFileName.clear();
        QPointer<SendBatch> self(this);
        Q_EMIT changed();
        // Reading m_engine after a slot deleted this object would use a freed member, hence the
        // early return.
        if (!self)
            return;
    }
    // Ends at once; the files in flight report their own end as events.
    m_engine.cancelTransfer();
}

void SendBatch::stop()
{
    m_isTransferring = false;
    // Kept alive here while its waiting runs wake and end.
    const std::shared_ptr<Batch> batch = std::exchange(m_batch, nullptr);
    if (batch)
        batch->forgotten.complete(true);
}

FileTransferState SendBatch::fileState(const QString &path) const
{
    return m_fileStates.value(path, FileTransferState::pending);
}

std::optional<TimeLeft> SendBatch::timeLeft() const
{
    // Uses the whole batch's bytes and progress, but the speed of the file heard from last.
    return ::timeLeft(m_status, m_totalBytes, m_overallProgress, m_currentSpeed);
}

QString SendBatch::targetPrefix() const
{
    if (m_deviceCount <= 1 || (m_status != TransferStatus::connecting && m_status != TransferStatus::transferring))
        return {};
    return QStringLiteral("[%1/%2] %3: ")
        .arg(QString::number(m_currentTargetIndex + 1), QString::number(m_deviceCount), m_currentTargetName);
}

QCoro::Task<> SendBatch::_runTransfer(std::shared_ptr<Batch> batch)
{
    QPointer<SendBatch> self(this);
    QPointer<TransferService> engine(&m_engine);
    try {
        co_await m_engine.stopDiscovery();
        if (!self || !isCurrent(batch))
            co_return;

        // Every run is created before any is awaited, and each runs to its first suspension, so
        // all receivers proceed at once.
        std::vector<QCoro::Task<bool>> runs;
        for (int targetIndex = 0; targetIndex < batch->targets.size(); ++targetIndex)
            runs.push_back(sendToDevice(batch, targetIndex));
        bool allTargetsSucceeded = true;
        for (const QCoro::Task<bool> &run : runs)
            allTargetsSucceeded = (co_await run) && allTargetsSucceeded;

        // A forgotten batch ends its runs with false, so nothing is deleted for it.
        if (allTargetsSucceeded && batch->deleteAfterSend) {
            for (const BatchFile &file : std::as_const(batch->files)) {
                // The engine may be gone while the deletes are awaited; the remaining files are
                // then left in place.
                if (!engine)
                    break;
                co_await engine->deleteFile(file.path);
            }
        }
        // The deletes suspend, so the batch may have been stopped or replaced meanwhile.
        if (!self || !isCurrent(batch))
            co_return;

        // Cleared before the signals so late engine events for this batch are ignored.
        m_batch.reset();
        m_isTransferring = false;
        // After a failure or a cancel the status and message keep what the runs wrote last.
        if (allTargetsSucceeded && m_status != TransferStatus::error) {
            m_status = TransferStatus::completed;
            m_overallProgress = 1.0;
        }
        Q_EMIT changed();
        // A slot of changed() may have deleted this object.
        if (self)
            Q_EMIT finished(allTargetsSucceeded);
    } catch (const std::exception &failure) {
        qCWarning(lcEngine).noquote() << "Send batch error: " + QString::fromLocal8Bit(failure.what());
        // Only a batch still current writes its failure; a forgotten batch ends silently.
        if (self && isCurrent(batch)) {
            m_batch.reset();
            m_isTransferring = false;
            m_status = TransferStatus::error;
            Q_EMIT changed();
            if (self)
                Q_EMIT finished(false);
        }
    }
}

QCoro::Task<bool> SendBatch::sendToDevice(std::shared_ptr<Batch> batch, int targetIndex)
{
    QPointer<SendBatch> self(this);
    // Copied, since the target is used after suspensions.
    const BatchTarget target = batch->targets.at(targetIndex);
    const QString targetName = displayName(target);
    const QString batchId = newBatchId(targetIndex);
    const qint64 fileCount = batch->files.size();

    // The end check comes before the guard, so a receiver that already has every file reports
    // success.
    for (int fileIndex = 0;; ++fileIndex) {
        if (fileIndex >= batch->files.size())
            co_return true;
        // m_isTransferring turns false on cancel(), which stops the next file from starting.
        if (!self || !isCurrent(batch) || !m_isTransferring)
            co_return false;

        FileRun run(targetIndex, fileIndex, batch->files.at(fileIndex), targetName, batchId);
        // A zero entry so this pair counts from the start in updateOverallProgress().
        batch->transferBytesByKey.insert(run.key, 0);
        const bool stateChanged = updateFileState(*batch, run.file.path, FileTransferState::sending);
        m_currentTargetIndex = targetIndex;
        m_currentTargetName = targetName;
        m_currentFileIndex = fileIndex;
        m_status = TransferStatus::connecting;
        // A cancel from one of these signals' slots still stops this file.
        if (!announce(*batch, run.file.path, stateChanged) || !m_isTransferring)
            co_return false;

        // Subscribed before the send, so its first event is not missed.
        Subscription subscription =
            m_engine.listen(this, [this, batch, &run](const TransferEvent &event) { onFileEvent(*batch, run, event); });
        // The batch id, file count and 1-based index are what onFileEvent() matches the engine's
        // events against.
        co_await m_engine.sendFile(run.file.path, target.ip, fileCount, batchId, fileIndex + 1);
        if (!self || !isCurrent(batch))
            co_return false;
        // Events may already have completed the outcome while sendFile() was awaited, so the wait
        // is only needed when it has none yet.
        if (!run.outcome.result()) {
            co_await SignalWait()
                .on(&run.outcome, &OneShot::completed)
                .on(&batch->forgotten, &OneShot::completed);
            if (!self || !isCurrent(batch))
                co_return false;
        }
        subscription.cancel();

        // Set here: had `forgotten` woken the wait, the batch would no longer be current and the
        // run would have returned above.
        if (!*run.outcome.result()) {
            batch->failedFilePaths.insert(run.file.path);
            // onFileEvent() normally marked the file failed already, so failedNow is then false
            // and announce() emits only changed().
            const bool failedNow = updateFileState(*batch, run.file.path, FileTransferState::failed);
            m_status = TransferStatus::error;
            announce(*batch, run.file.path, failedNow);
            // Only this receiver stops; the other runs go on with their own files.
            co_return false;
        }
        if (fileIndex < batch->files.size() - 1) {
            // Skipped after the last file; stop() cuts the pause short, and the guard at the top
            // of the loop then ends the run.
            co_await SignalWait(pauseBetweenFiles).on(&batch->forgotten, &OneShot::completed);
        }
    }
}

void SendBatch::onFileEvent(Batch &batch, FileRun &run, const TransferEvent &event)
{
    // Once the outcome is set, later events for the file change nothing.
    if (run.outcome.result() || m_batch.get() != &batch)
        return;
    // The batch id differs per receiver, and the engine counts files from 1.
    if (event.direction != TransferDirection::send || event.batchId != run.batchId
        || event.currentIndex != run.fileIndex + 1)
        return;

    m_status = event.status;
    m_currentSpeed = event.speed;
    m_currentTargetIndex = run.targetIndex;
    m_currentTargetName = run.targetName;
    m_currentFileIndex = run.fileIndex;
    // Example: progress 0.25 of a 4000-byte file records 1000 bytes for this pair.
    batch.transferBytesByKey.insert(run.key, qint64(event.progress * double(run.file.size)));
    updateOverallProgress(batch);

    bool stateChanged = false;
    if (event.status == TransferStatus::completed) {
        // Counted in full on completion, whatever progress the last event reported.
        batch.transferBytesByKey.insert(run.key, run.file.size);
        updateOverallProgress(batch);
        // With 3 receivers the third completion turns the file to success; any earlier failure
        // keeps it failed.
        if (++batch.completedTargetsByPath[run.file.path] == batch.targets.size())
            stateChanged = updateFileState(batch, run.file.path, FileTransferState::success);
    } else if (event.status == TransferStatus::error) {
        batch.failedFilePaths.insert(run.file.path);
        stateChanged = updateFileState(batch, run.file.path, FileTransferState::failed);
        m_errorMessage = event.message;
        m_errorFileName = run.file.name;
    }
    // A slot stopped or replaced the batch: the outcome stays open and the run wakes through
    // `forgotten` instead.
    if (!announce(batch, run.file.path, stateChanged))
        return;
    // Last: the run waiting for this file resumes right here.
    if (event.status == TransferStatus::completed || event.status == TransferStatus::error)
        run.outcome.complete(event.status == TransferStatus::completed);
}

bool SendBatch::updateFileState(Batch &batch, const QString &path, FileTransferState state)
{
    // A file that failed on one receiver stays failed, whatever the others report.
    if (batch.failedFilePaths.contains(path) && state != FileTransferState::failed)
        return false;
    // A path without an entry counts as pending, so the first sending state reports a change.
    const FileTransferState previous = fileState(path);
    m_fileStates.insert(path, state);
    return previous != state;
}

void SendBatch::updateOverallProgress(const Batch &batch)
{
    qint64 sent = 0;
    for (const qint64 bytes : batch.transferBytesByKey)
        sent += bytes;
    m_transferredBytes = sent;
    // Example: 300 of 1200 bytes gives 0.25; a batch of empty files has no total and stays at 0.
    m_overallProgress =
        batch.batchTotalBytes > 0 ? std::clamp(double(sent) / double(batch.batchTotalBytes), 0.0, 1.0) : 0.0;
}

bool SendBatch::announce(const Batch &batch, QString path, bool stateChanged)
{
    QPointer<SendBatch> self(this);
    if (stateChanged) {
        // Each signal's slots may stop the batch or delete this object, so the check follows each
        // emission.
        Q_EMIT fileStateChanged(path, fileState(path));
        if (!self || m_batch.get() != &batch)
            return false;
    }
    Q_EMIT changed();
    return self && m_batch.get() == &batch;
}

