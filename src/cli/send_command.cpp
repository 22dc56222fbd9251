/*
 * Drives one send batch from the command line. The constructor builds a transfer service and a
 * batch over it. It then either forwards every engine event as JSON, or collects per-target
 * failures and draws a progress line from the batch's signals. start() hands the files and targets
 * to the batch and cancel() asks it to stop. onFinished prints the outcome and ends the event loop
 * with exit code 0 or 1. The progress line is redrawn in place, so every other terminal write
 * first clears it through clearProgressLine.
 */
#include "send_command.h"

#include "event_json.h"
#include "terminal.h"
#include "services/send_batch.h"
#include "services/settings_store.h"
#include "services/transfer_service.h"
#include "utils/error_handler.h"
#include "utils/formatters.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Remaining time as text, empty when there is no estimate: 42 seconds with no minutes gives "42s
// left", and 3 minutes and 5 seconds gives "3m 5s left".
QString timeLeftText(const std::optional<TimeLeft> &left)
{
    if (!left)
        return {};
    if (!left->minutes)
        return QStringLiteral("%1s left").arg(left->seconds);
    return QStringLiteral("%1m %2s left").arg(*left->minutes).arg(left->seconds);
}

} // namespace

// m_interactive reads m_options, which is declared before it and so has already been moved in;
// JSON output never draws progress.
SendCommand::SendCommand(SendOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_interactive(!m_options.json && Terminal::isInteractive(stdout))
{
    TransferServiceConfig config;
    config.peerPort = m_options.port;
    config.settings = std::make_shared<MemorySettingsStore>();
    m_engine = std::make_unique<TransferService>(config);
    m_batch = std::make_unique<SendBatch>(*m_engine);
    if (m_options.json) {
        m_subscription = m_engine->listen(this, &printEventJson);
    } else {
        // Failures by target, for the summary: the batch keeps only the latest one.
        m_subscription = m_engine->listen(this, [this](const TransferEvent &event) {
            if (event.direction != TransferDirection::send || event.status != TransferStatus::error)
                return;
            // The last "-"-separated piece of the batch id is read as an index into the targets,
            // so an id ending in "-1" names the second target; an index out of range yields an
            // empty address.
            const int target = event.batchId.section(QLatin1Char('-'), -1).toInt();
            const QString ip = m_options.targets.value(target);
            // After Ctrl-C every failure is the cancel's doing, whatever step it hit.
            const QString reason = m_cancelled ? QStringLiteral("canceled")
                                               : getCleanErrorMessage(AppLanguage::enUS, event.message);
            m_failures.append(QStringLiteral("%1 to %2: %3").arg(event.fileName, ip, reason));
        });
        connect(m_batch.get(), &SendBatch::changed, this, &SendCommand::showProgress);
        connect(m_batch.get(), &SendBatch::fileStateChanged, this,
                [this](const QString &path, FileTransferState state) { onFileState(path, int(state)); });
    }
    connect(m_batch.get(), &SendBatch::finished, this, &SendCommand::onFinished);
}

SendCommand::~SendCommand() = default;

void SendCommand::start()
{
    QList<BatchFile> files;
    for (const QString &path : std::as_const(m_options.files)) {
        const QFileInfo info(path);
        files.append({info.absoluteFilePath(), info.fileName(), info.size()});
    }
    QList<BatchTarget> targets;
    for (const QString &ip : std::as_const(m_options.targets))
        targets.append({ip, ip});
    m_batch->start(files, targets, false);
}

void SendCommand::cancel()
{
    // Only the first cancel acts; later calls return at once.
    if (m_cancelled)
        return;
    m_cancelled = true;
    // The bar is cleared first so the notice starts on a clean line.
    clearProgressLine();
    Terminal::write(stderr, QStringLiteral("Cancelling...\n"));
    m_batch->cancel();
}

void SendCommand::clearProgressLine()
{
    if (m_progressShown) {
        // Carriage return plus erase-to-end-of-line wipes the bar without moving down a line.
        Terminal::write(stdout, QStringLiteral("\r\033[K"));
        m_progressShown = false;
    }
}

void SendCommand::showProgress()
{
    // Draws only on a terminal and only while bytes are moving; fileIndex 0 of 3 files shows
    // "(1/3)".
    if (!m_interactive || m_batch->status() != TransferStatus::transferring)
        return;
    const int fileIndex = m_batch->currentFileIndex();
    const QString name = m_batch->targetPrefix() + m_batch->files().value(fileIndex).name
        + QStringLiteral(" (%1/%2)").arg(fileIndex + 1).arg(m_batch->files().size());
    const QString amounts = formatBytes(m_batch->transferredBytes()) + QStringLiteral(" / ")
        + formatBytes(m_batch->totalBytes()) + QStringLiteral("  ") + timeLeftText(m_batch->timeLeft());
    Terminal::write(stdout, QStringLiteral("\r\033[K")
                                + Terminal::progressLine(name, m_batch->overallProgress(), m_batch->currentSpeed(),
                                                         amounts));
    m_progressShown = true;
}

void SendCommand::onFileState(const QString &path, int state)
{
    const auto fileState = FileTransferState(state);
    // Only final states print a line; intermediate ones are left to the progress bar.
    if (fileState != FileTransferState::success && fileState != FileTransferState::failed)
        return;
    clearProgressLine();
    const QString name = QFileInfo(path).fileName();
    Terminal::write(stdout, fileState == FileTransferState::success ? QStringLiteral("Sent %1\n").arg(name)
                                                                    : QStringLiteral("Failed %1\n").arg(name));
}

void SendCommand::onFinished(bool allTargetsSucceeded)
{
    clearProgressLine();
    const qsizetype files = m_options.files.size();
    const qsizetype targets = m_options.targets.size();
    if (allTargetsSucceeded && !m_cancelled) {
        // With JSON output the success line goes to stderr, leaving stdout to the event lines.
        Terminal::write(m_options.json ? stderr : stdout,
                        QStringLiteral("All %1 file(s) sent to %2 receiver(s).\n").arg(files).arg(targets));
        QCoreApplication::exit(0);
        return;
    }
    QString summary = m_cancelled ? QStringLiteral("Transfer canceled.\n") : QStringLiteral("Not every file arrived.\n");
    for (const QString &failure : std::as_const(m_failures))
        summary += QStringLiteral("  ") + failure + QLatin1Char('\n');
    // The batch's own error is shown only when no per-target failure was collected, as in JSON
    // mode, where that listener is never installed.
    if (m_failures.isEmpty() && !m_batch->errorMessage().isEmpty())
        summary += QStringLiteral("  ") + getCleanErrorMessage(AppLanguage::enUS, m_batch->errorMessage()) + QLatin1Char('\n');
    Terminal::write(stderr, summary);
    QCoreApplication::exit(1);
}
