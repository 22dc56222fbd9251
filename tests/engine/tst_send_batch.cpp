/*
 * Tests SendBatch, which sends a list of files to one or more targets through a single sending
 * TransferService, against real receiving TransferService instances that each bind their own
 * loopback address on one shared port. init() finds a free port, builds the sender with that port
 * as its peer port, and subscribes to the sender's events, stamping each with the elapsed time so
 * tests can check order and pauses. cleanup() cancels that subscription before the sender is
 * destroyed. A Receiver either always accepts or lets its answer callback decide each numbered
 * connection request, so a test can reject a chosen request or leave one pending. Most tests start
 * a batch, wait for finished, then check stored files, per-file states, progress, errors and batch
 * ids; the time-left arithmetic is checked on its own as a pure function.
 */
#include "test_support.h"

#include "services/send_batch.h"
#include "services/settings_store.h"
#include "services/transfer_service.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Distinct loopback addresses let several receivers listen on the same port, which is the one port
// the sender dials.
const QString firstIp = QStringLiteral("127.0.0.1");
const QString secondIp = QStringLiteral("127.0.0.2");
const QString silentIp = QStringLiteral("127.0.0.3"); // nothing listens there: connection refused
// Upper bound for each QTRY wait on batch progress; a wait returns as soon as its condition holds.
constexpr int batchTimeoutMs = 15000;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// A receiving engine on one loopback address. Without always-accept it asks, and answer()
// decides each request (numbered from 1) as it comes; when answer() is empty the request waits.
struct Receiver
{
    // Stores the always-accept choice before the engine is built, subscribes to connection
    // requests, then runs the event loop until startServer() completes; started holds the result,
    // which startReceiver() checks.
    Receiver(const QString &address, quint16 port, bool alwaysAccept)
    {
        auto settings = std::make_shared<MemorySettingsStore>();
        settings->writeBool(SettingsKeys::alwaysAcceptTransfers, alwaysAccept);
        TransferServiceConfig config;
        config.listenAddress = QHostAddress(address);
        config.serverPort = port;
        config.settings = settings;
        config.saveDirectory = inbox.path();
        engine = std::make_unique<TransferService>(config);
        events = std::make_unique<EventRecorder>(engine->transferEvents(), engine.get());
        requests = engine->listen(engine.get(), [this](const TransferEvent &event) {
            // Only connecting events that carry CONNECT_REQUEST count, so requestCount numbers the
            // handshakes 1, 2, 3 in arrival order.
            if (event.status != TransferStatus::connecting || event.message != QStringLiteral("CONNECT_REQUEST"))
                return;
            ++requestCount;
            // With no answer set, the request stays pending until the test calls
            // respondToHandshake() itself.
            if (answer)
                engine->respondToHandshake(answer(requestCount));
        });
        started = QCoro::waitFor(engine->startServer(inbox.path()));
    }

    [[nodiscard]] QStringList stored() const { return folderEntries(inbox.path()); }
    [[nodiscard]] QByteArray storedBytes(const QString &name) const { return readFile(inbox.filePath(name)); }

    // Declared first, so it is destroyed last, after the engine that saves into it.
    QTemporaryDir inbox;
    std::unique_ptr<TransferService> engine;
    std::unique_ptr<EventRecorder> events;
    Subscription requests;
    // Given the 1-based request number, returns true to accept or false to reject.
    std::function<bool(int request)> answer;
    // Incremented before answer() is called, so the first request is 1.
    int requestCount = 0;
    bool started = false;
};

// What the sending engine reported, with the moment each event reached the test.
struct SentEvent
{
    TransferEvent event;
    // Milliseconds since m_clock was started in init().
    qint64 atMs;
};

} // namespace

// Lets QFETCH carry an optional TimeLeft in the timeLeftArithmetic data table.
Q_DECLARE_METATYPE(std::optional<TimeLeft>)

class SendBatchTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_outbox;
    // Port that was free when init() ran; every receiver listens on it and the sender uses it as
    // its peer port.
    quint16 m_port = 0;
    std::unique_ptr<TransferService> m_sender;
    // Sender events other than discovery start/stop, across all targets, in arrival order.
    QList<SentEvent> m_sent;
    Subscription m_sentSubscription;
    QElapsedTimer m_clock;

    // The returned size is the byte count written, so a test can predict totalBytes; an empty
    // array produces an empty file.
    BatchFile writeFile(const QString &name, const QByteArray &contents)
    {
        const QString path = m_outbox->filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return {path, name, contents.size()};
    }

    // Each byte is i*13 + i/509 truncated to char; the i/509 term shifts the sequence every 509
    // bytes, so equal-length blocks at different offsets generally differ and a misplaced chunk
    // shows up in the byte comparison.
    static QByteArray patterned(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 13 + i / 509);
        return bytes;
    }

    std::unique_ptr<Receiver> startReceiver(const QString &address, bool alwaysAccept)
    {
        // Every receiver uses m_port, told apart only by its address.
        auto receiver = std::make_unique<Receiver>(address, m_port, alwaysAccept);
        // Aborts the whole run rather than letting every later check fail for the same reason.
        if (!receiver->started)
            qFatal("receiver on %s:%u did not start", qPrintable(address), m_port);
        return receiver;
    }

    // The sending engine's events of one file index, in order.
    [[nodiscard]] QList<TransferEvent> sentWithIndex(qint64 index) const
    {
        QList<TransferEvent> result;
        for (const SentEvent &sent : m_sent) {
            if (sent.event.currentIndex == index)
                result.append(sent.event);
        }
        return result;
    }

    // Counts across all targets; for example, once both targets finish file 1,
    // sentCount(completed, 1) is 2.
    [[nodiscard]] int sentCount(TransferStatus status, qint64 index) const
    {
        int count = 0;
        for (const TransferEvent &event : sentWithIndex(index))
            count += event.status == status ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        // A fresh outbox per test, so files written by earlier tests do not show up.
        m_outbox = std::make_unique<QTemporaryDir>();
        // One port for every receiver, each on its own loopback address.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        // Closed again so that the receivers can bind the port.
        probe.close();

        TransferServiceConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        config.serverPort = 0;
        // The sender connects to this port on each target address.
        config.peerPort = m_port;
        config.settings = std::make_shared<MemorySettingsStore>();
        config.deviceName = QStringLiteral("PC");
        m_sender = std::make_unique<TransferService>(config);
        // Events and clock restart per test, so atMs and indexes refer only to the current test.
        m_sent.clear();
        m_clock.start();
        // Subscribed before any batch, so each event reaches the test before the batch sees it.
        m_sentSubscription = m_sender->listen(this, [this](const TransferEvent &event) {
            // Only what the sends report; the batch also stops discovery.
            if (event.status == TransferStatus::discoveryStarted || event.status == TransferStatus::discoveryStopped)
                return;
            m_sent.append({event, m_clock.elapsed()});
        });
    }

    void cleanup()
    {
        // Cancelled before the sender is destroyed, so the handler that appends to m_sent is no
        // longer registered while the engine shuts down.
        m_sentSubscription.cancel();
        m_sender.reset();
    }

    void everyFileReachesBothTargets()
    {
        auto first = startReceiver(firstIp, true);
        auto second = startReceiver(secondIp, true);
        // 700 KiB, that is 716800 bytes.
        const QByteArray photo = patterned(700 * 1024);
        const QList<BatchFile> files{writeFile(QStringLiteral("photo.jpg"), photo),
                                     writeFile(QStringLiteral("empty.txt"), {}),
                                     writeFile(QStringLiteral("notes.txt"), "three\nlines\nhere\n")};

        SendBatch batch(*m_sender);
        QSignalSpy finished(&batch, &SendBatch::finished);
        QHash<QString, QList<FileTransferState>> statesByPath;
        QList<int> completionsWhenSucceeded;
        // Records each state per path; when a file turns success, also records how many completed
        // events its index already has across both targets.
        connect(&batch, &SendBatch::fileStateChanged, this, [&](const QString &path, FileTransferState state) {
            statesByPath[path].append(state);
            // The loop runs only for success, mapping the path back to its 1-based index.
            for (qint64 index = 1; state == FileTransferState::success && index <= files.size(); ++index) {
                if (files[index - 1].path == path)
                    completionsWhenSucceeded.append(sentCount(TransferStatus::completed, index));
            }
        });
        QSet<QString> prefixes;
        // Collects every prefix shown during the run, since it changes as targets take turns.
        connect(&batch, &SendBatch::changed, this, [&] { prefixes.insert(batch.targetPrefix()); });

        // The second target has an empty name, so its prefix falls back to its address; the last
        // argument turns off deletion after sending.
        QVERIFY(batch.start(files, {{firstIp, QStringLiteral("Desk")}, {secondIp, {}}}, false));
        QVERIFY(batch.isTransferring());
        QCOMPARE(batch.deviceCount(), 2);
        // notes.txt holds 17 bytes, so per target 716800 + 0 + 17 = 716817, and two targets give
        // 1433634.
        QCOMPARE(batch.totalBytes(), 2 * (photo.size() + 17));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, batchTimeoutMs);
        // The first argument of finished is true only for a successful batch.
        QCOMPARE(finished.first().first().toBool(), true);

        for (const Receiver *receiver : {first.get(), second.get()}) {
            // Names compared in alphabetical order, including the zero-byte file.
            QCOMPARE(receiver->stored(), (QStringList{"empty.txt", "notes.txt", "photo.jpg"}));
            QVERIFY(receiver->storedBytes(QStringLiteral("photo.jpg")) == photo);
            QCOMPARE(receiver->storedBytes(QStringLiteral("empty.txt")), QByteArray());
            QCOMPARE(receiver->storedBytes(QStringLiteral("notes.txt")), QByteArray("three\nlines\nhere\n"));
        }

        // One batch id per target, each target's files in order, one after another with a pause.
        QMap<QString, QList<SentEvent>> byBatch;
        for (const SentEvent &sent : std::as_const(m_sent))
            byBatch[sent.event.batchId].append(sent);
        QCOMPARE(byBatch.size(), 2);
        // Sixteen digits of microseconds since the epoch, then a dash and the target's index, 0 or
        // 1.
        const QRegularExpression batchIdForm(QStringLiteral("^(\\d{16})-([01])$"));
        QSet<QString> targetSuffixes;
        for (auto it = byBatch.cbegin(); it != byBatch.cend(); ++it) {
            const auto match = batchIdForm.match(it.key());
            QVERIFY2(match.hasMatch(), qPrintable(it.key()));
            const qint64 micros = match.captured(1).toLongLong();
            // Dividing by 1000 gives milliseconds, which must lie within a minute of the current
            // time.
            QVERIFY(qAbs(micros / 1000 - QDateTime::currentMSecsSinceEpoch()) < 60000);
            targetSuffixes.insert(match.captured(2));

            QList<qint64> startedIndexes;
            // -1 means this target has not yet completed a file, so the first connecting event is
            // not checked for a pause.
            qint64 lastFinalAtMs = -1;
            for (const SentEvent &sent : it.value()) {
                QCOMPARE(sent.event.batchCount, 3);
                if (sent.event.status == TransferStatus::connecting) {
                    startedIndexes.append(sent.event.currentIndex);
                    if (lastFinalAtMs >= 0) // the pause, with room for a coarse timer
                        QVERIFY2(sent.atMs - lastFinalAtMs >= 200, qPrintable(QString::number(sent.atMs - lastFinalAtMs)));
                } else if (sent.event.status == TransferStatus::completed) {
                    // A completion always belongs to the file this target started last, so files
                    // do not overlap on one target.
                    QCOMPARE(sent.event.currentIndex, startedIndexes.last());
                    lastFinalAtMs = sent.atMs;
                }
                QVERIFY(sent.event.status != TransferStatus::error);
            }
            // Each target starts each file exactly once, in list order.
            QCOMPARE(startedIndexes, (QList<qint64>{1, 2, 3}));
        }
        QCOMPARE(targetSuffixes, (QSet<QString>{"0", "1"}));
        // Both targets started before either finished a file.
        QCOMPARE(m_sent[0].event.status, TransferStatus::connecting);
        QCOMPARE(m_sent[1].event.status, TransferStatus::connecting);
        // Different batch ids show that the two opening events come from different targets.
        QVERIFY(m_sent[0].event.batchId != m_sent[1].event.batchId);

        // A file succeeds only once both targets have it.
        for (const BatchFile &file : files) {
            QCOMPARE(statesByPath.value(file.path),
                     (QList<FileTransferState>{FileTransferState::sending, FileTransferState::success}));
        }
        // Each success came only after both completed events for that file.
        QCOMPARE(completionsWhenSucceeded, (QList<int>{2, 2, 2}));

        // The prefix reads [position/count] plus the target's name, or its address when the name
        // is empty.
        QVERIFY(prefixes.contains(QStringLiteral("[1/2] Desk: ")));
        QVERIFY(prefixes.contains(QStringLiteral("[2/2] 127.0.0.2: ")));
        // The prefix is cleared once the batch has finished.
        QCOMPARE(batch.targetPrefix(), QString());
        QCOMPARE(batch.status(), TransferStatus::completed);
        QVERIFY(!batch.isTransferring());
        QCOMPARE(batch.overallProgress(), 1.0);
        QCOMPARE(batch.transferredBytes(), batch.totalBytes());
        QCOMPARE(batch.errorMessage(), QString());
        // No time left is reported after completion.
        QVERIFY(!batch.timeLeft());
    }

    void failureEndsThatTargetsRun()
    {
        // This receiver asks, and answer() rejects request 2, which is the handshake for b.txt.
        auto receiver = startReceiver(secondIp, false);
        receiver->answer = [](int request) { return request != 2; };
        const QList<BatchFile> files{writeFile(QStringLiteral("a.txt"), "aaaa"), writeFile(QStringLiteral("b.txt"), "bb"),
                                     writeFile(QStringLiteral("c.txt"), "c")};

        SendBatch batch(*m_sender);
        QSignalSpy finished(&batch, &SendBatch::finished);
        QVERIFY(batch.start(files, {{secondIp, QStringLiteral("Office-PC")}}, false));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, batchTimeoutMs);

        QCOMPARE(finished.first().first().toBool(), false);
        // a.txt was accepted and stored, b.txt failed at its rejected handshake, and c.txt was
        // never started, so it stays pending.
        QCOMPARE(batch.fileState(files[0].path), FileTransferState::success);
        QCOMPARE(batch.fileState(files[1].path), FileTransferState::failed);
        QCOMPARE(batch.fileState(files[2].path), FileTransferState::pending);
        QCOMPARE(batch.status(), TransferStatus::error);
        QCOMPARE(batch.errorMessage(), QStringLiteral("Exception: Connection request was rejected by the target device."));
        QCOMPARE(batch.errorFileName(), QStringLiteral("b.txt"));
        // This index counts from 0, so 1 is b.txt, while event indexes count from 1.
        QCOMPARE(batch.currentFileIndex(), 1);
        QCOMPARE(batch.transferredBytes(), 4);
        // Only a.txt's 4 of the 4 + 2 + 1 = 7 bytes arrived.
        QCOMPARE(batch.overallProgress(), 4.0 / 7.0);
        QVERIFY(!batch.isTransferring());
        QCOMPARE(batch.targetPrefix(), QString());
        QCOMPARE(receiver->stored(), QStringList{"a.txt"});
        // No event was sent for the third file at all.
        QCOMPARE(sentWithIndex(3).size(), 0);
    }

    void failedFileStaysFailedWhileOtherTargetGoesOn()
    {
        // The second target rejects file 2 while the first still waits for consent to file 1,
        // so the first target starts and delivers file 2 after it already failed.
        auto first = startReceiver(firstIp, false);
        auto second = startReceiver(secondIp, false);
        second->answer = [](int request) { return request != 2; };
        const QList<BatchFile> files{writeFile(QStringLiteral("a.txt"), "aaaa"), writeFile(QStringLiteral("b.txt"), "bb"),
                                     writeFile(QStringLiteral("c.txt"), "c")};

        SendBatch batch(*m_sender);
        QSignalSpy finished(&batch, &SendBatch::finished);
        QHash<QString, QList<FileTransferState>> statesByPath;
        connect(&batch, &SendBatch::fileStateChanged, this,
                [&](const QString &path, FileTransferState state) { statesByPath[path].append(state); });
        QVERIFY(batch.start(files, {{firstIp, {}}, {secondIp, {}}}, false));

        QTRY_COMPARE_WITH_TIMEOUT(batch.fileState(files[1].path), FileTransferState::failed, batchTimeoutMs);
        // The first receiver still holds request 1, because no answer was set for it.
        QVERIFY(first->engine->hasPendingHandshake());
        // The second target already delivered a.txt, but it stays sending until the first target
        // delivers it too.
        QCOMPARE(batch.fileState(files[0].path), FileTransferState::sending);
        // Set before answering request 1, so requests 2 and 3 are accepted as they arrive.
        first->answer = [](int) { return true; };
        first->engine->respondToHandshake(true);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, batchTimeoutMs);

        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(first->stored(), (QStringList{"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(second->stored(), QStringList{"a.txt"});
        QCOMPARE(statesByPath.value(files[0].path),
                 (QList<FileTransferState>{FileTransferState::sending, FileTransferState::success}));
        QCOMPARE(statesByPath.value(files[1].path),
                 (QList<FileTransferState>{FileTransferState::sending, FileTransferState::failed}));
        // Started by the first target and never completed by the second, so it stays sending.
        QCOMPARE(batch.fileState(files[2].path), FileTransferState::sending);
        QCOMPARE(batch.errorMessage(), QStringLiteral("Exception: Connection request was rejected by the target device."));
        // The first target sent all 4 + 2 + 1 bytes, the second only a.txt's 4, giving 11.
        QCOMPARE(batch.transferredBytes(), 2 * 4 + 2 + 1);
        QVERIFY(batch.overallProgress() < 1.0);
        QVERIFY(!batch.isTransferring());
    }

    void deleteAfterSend_data()
    {
        QTest::addColumn<QString>("secondTarget");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("every target succeeded") << secondIp << true;
        // silentIp refuses the connection, so that target fails its first file.
        QTest::newRow("one target unreachable") << silentIp << false;
    }

    void deleteAfterSend()
    {
        QFETCH(QString, secondTarget);
        QFETCH(bool, deleted);
        auto first = startReceiver(firstIp, true);
        // Started in both rows; in the second row the batch targets silentIp instead, so this
        // receiver gets nothing.
        auto second = startReceiver(secondIp, true);
        const QList<BatchFile> files{writeFile(QStringLiteral("a.txt"), "aaaa"), writeFile(QStringLiteral("b.txt"), "bb")};

        SendBatch batch(*m_sender);
        QSignalSpy finished(&batch, &SendBatch::finished);
        // The last argument asks for the source files to be deleted after sending.
        QVERIFY(batch.start(files, {{firstIp, {}}, {secondTarget, {}}}, true));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, batchTimeoutMs);

        // finished reports true only when every target succeeded, and only then are the sources
        // gone.
        QCOMPARE(finished.first().first().toBool(), deleted);
        QCOMPARE(first->stored(), (QStringList{"a.txt", "b.txt"}));
        for (const BatchFile &file : files) {
            QCOMPARE(QFileInfo::exists(file.path), !deleted);
            QVERIFY(batch.fileStates().contains(file.path)); // still listed
        }
        if (!deleted)
            QVERIFY2(batch.errorMessage().contains(QStringLiteral("Connection refused")), qPrintable(batch.errorMessage()));
    }

    void cancelStopsBeforeTheNextFile_data()
    {
        QTest::addColumn<bool>("duringFirstFile");
        QTest::addColumn<FileTransferState>("firstFileState");
        QTest::addColumn<QString>("errorMessage");
        // Canceling once file 1 has succeeded leaves it succeeded and reports the batch's own
        // cancel text.
        QTest::newRow("between files") << false << FileTransferState::success << SendBatch::canceledMessage;
        // The aborted file's own error replaces the cancel text.
        QTest::newRow("while a file moves") << true << FileTransferState::failed
                                            << QStringLiteral("Bad state: StreamSink is closed");
    }

    void cancelStopsBeforeTheNextFile()
    {
        QFETCH(bool, duringFirstFile);
        QFETCH(FileTransferState, firstFileState);
        QFETCH(QString, errorMessage);
        auto receiver = startReceiver(firstIp, true);
        // 64 << 20 is 64 MiB, large enough that the file is still moving when status first turns
        // transferring.
        BatchFile big{m_outbox->filePath(QStringLiteral("big.bin")), QStringLiteral("big.bin"), qint64(64) << 20};
        QFile bigFile(big.path);
        // resize() gives the file its size without writing its contents.
        QVERIFY(bigFile.open(QIODevice::WriteOnly) && bigFile.resize(big.size));
        bigFile.close();
        const QList<BatchFile> files{duringFirstFile ? big : writeFile(QStringLiteral("a.txt"), "aaaa"),
                                     writeFile(QStringLiteral("b.txt"), "bb")};

        SendBatch batch(*m_sender);
        QSignalSpy finished(&batch, &SendBatch::finished);
        bool cancelled = false;
        bool transferringAfterCancel = true;
        // The signals can fire more than once; the guard cancels only the first time and records
        // isTransferring() immediately after cancel().
        auto cancelOnce = [&] {
            if (cancelled)
                return;
            cancelled = true;
            batch.cancel();
            transferringAfterCancel = batch.isTransferring();
        };
        if (duringFirstFile) {
            connect(&batch, &SendBatch::changed, this, [&] {
                // In this row, cancel as soon as bytes start to flow for the first file.
                if (batch.status() == TransferStatus::transferring)
                    cancelOnce();
            });
        } else {
            connect(&batch, &SendBatch::fileStateChanged, this, [&](const QString &, FileTransferState state) {
                // In this row, cancel as soon as the first file succeeds, before the pause ends.
                if (state == FileTransferState::success)
                    cancelOnce();
            });
        }
        QVERIFY(batch.start(files, {{firstIp, {}}}, false));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, batchTimeoutMs);

        QVERIFY(cancelled);
        QVERIFY(!transferringAfterCancel);
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(batch.status(), TransferStatus::error);
        QCOMPARE(batch.errorMessage(), errorMessage);
        QCOMPARE(batch.fileState(files[0].path), firstFileState);
        // b.txt never started, so it stays pending and has no events.
        QCOMPARE(batch.fileState(files[1].path), FileTransferState::pending);
        QCOMPARE(sentWithIndex(2).size(), 0);
        QVERIFY(!receiver->stored().contains(QStringLiteral("b.txt")));
    }

    void timeLeftArithmetic_data()
    {
        QTest::addColumn<TransferStatus>("status");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("speed");
        QTest::addColumn<std::optional<TimeLeft>>("expected");
        const auto transferring = TransferStatus::transferring;
        // 300 bytes at 10 per second is 30 s; below a minute the first field is empty.
        QTest::newRow("30 s") << transferring << qint64(300) << 0.0 << 10.0 << std::optional(TimeLeft{{}, 30});
        // 596 / 10 = 59.6 s; the seconds round up to 60, still with no minutes.
        QTest::newRow("59.6 s rounds up within seconds") << transferring << qint64(596) << 0.0 << 10.0
                                                         << std::optional(TimeLeft{{}, 60});
        // 1250 / 10 = 125 s, which is 2 minutes and 5 seconds.
        QTest::newRow("125 s") << transferring << qint64(1250) << 0.0 << 10.0 << std::optional(TimeLeft{2, 5});
        // 1196 / 10 = 119.6 s is 1 minute and 59.6 s; the seconds round up to 60 and are not
        // carried into the minutes.
        QTest::newRow("119.6 s, seconds not carried") << transferring << qint64(1196) << 0.0 << 10.0
                                                      << std::optional(TimeLeft{1, 60});
        // Half of 2000 bytes remains, 1000 / 10 = 100 s, which is 1 minute and 40 seconds.
        QTest::newRow("half done") << transferring << qint64(2000) << 0.5 << 10.0 << std::optional(TimeLeft{1, 40});
        // Zero speed, zero total or a status other than transferring gives no estimate.
        QTest::newRow("no speed") << transferring << qint64(1000) << 0.0 << 0.0 << std::optional<TimeLeft>();
        QTest::newRow("nothing to send") << transferring << qint64(0) << 0.0 << 10.0 << std::optional<TimeLeft>();
        QTest::newRow("connecting") << TransferStatus::connecting << qint64(1000) << 0.0 << 10.0
                                    << std::optional<TimeLeft>();
    }

    void timeLeftArithmetic()
    {
        QFETCH(TransferStatus, status);
        QFETCH(qint64, totalBytes);
        QFETCH(double, progress);
        QFETCH(double, speed);
        QFETCH(std::optional<TimeLeft>, expected);
        QVERIFY(timeLeft(status, totalBytes, progress, speed) == expected);
    }

    void destroyingMidRun_data()
    {
        // true: the receiver always accepts and the batch is destroyed in the pause after file 1;
        // false: the receiver asks and the batch is destroyed while file 1 waits for consent.
        QTest::addColumn<bool>("inPause");
        QTest::newRow("waiting for consent") << false;
        QTest::newRow("in the pause between files") << true;
    }

    void destroyingMidRun()
    {
        QFETCH(bool, inPause);
        auto receiver = startReceiver(firstIp, inPause);
        const QList<BatchFile> files{writeFile(QStringLiteral("a.txt"), "aaaa"), writeFile(QStringLiteral("b.txt"), "bb")};

        auto batch = std::make_unique<SendBatch>(*m_sender);
        QVERIFY(batch->start(files, {{firstIp, {}}}, true));
        if (inPause)
            QTRY_COMPARE_WITH_TIMEOUT(batch->fileState(files[0].path), FileTransferState::success, batchTimeoutMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(receiver->engine->hasPendingHandshake(), batchTimeoutMs);
        // Destroys the batch mid-run; the sender engine lives on.
        batch.reset();

        // The file in flight is the engine's now; it still arrives.
        if (!inPause)
            receiver->engine->respondToHandshake(true);
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(TransferStatus::completed, 1), 1, batchTimeoutMs);
        QTRY_COMPARE(receiver->stored(), QStringList{"a.txt"});
        // Longer than the pause: no second file, and nothing deleted.
        QTest::qWait(int(2 * SendBatch::pauseBetweenFiles.count()));
        QCOMPARE(sentWithIndex(2).size(), 0);
        // a.txt arrived but is kept, because no batch is left to finish and delete it.
        QVERIFY(QFileInfo::exists(files[0].path));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(SendBatchTest)
#include "tst_send_batch.moc"
