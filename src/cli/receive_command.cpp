/*
 * Runs quillbay-cli receive. A TransferService with in-memory settings stores incoming files in
 * the chosen folder, and each event is printed as JSON or as readable lines. Without --yes, each
 * connection request is asked on stderr and answered on standard input through StdinLines;
 * m_asking ties one answer to one open question. start prepares the folder and blocks until the
 * server has started or failed. After that onEvent drives everything, and --max-files ends the
 * loop.
 */
#include "receive_command.h"

#include "event_json.h"
#include "stdin_lines.h"
#include "terminal.h"
#include "services/local_machine.h"
#include "services/settings_store.h"
#include "services/transfer_failure.h"
#include "services/transfer_service.h"
#include "utils/error_handler.h"
#include "utils/formatters.h"

#include <QCoreApplication>
#include <QDir>

#include <QCoro/QCoroTask>

ReceiveCommand::ReceiveCommand(ReceiveOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_interactive(!m_options.json && Terminal::isInteractive(stdout))
{
    // The command line keeps its settings in memory: it never touches the application's file.
    auto settings = std::make_shared<MemorySettingsStore>();
    // --yes is passed to the engine as the always-accept setting, and no stdin reader is created.
    settings->writeBool(SettingsKeys::alwaysAcceptTransfers, m_options.acceptAll);
    TransferServiceConfig config;
    config.serverPort = m_options.port;
    config.settings = settings;
    config.saveDirectory = m_options.directory;
    m_engine = std::make_unique<TransferService>(config);
    m_subscription = m_engine->listen(this, [this](const TransferEvent &event) { onEvent(event); });
    if (!m_options.acceptAll) {
        m_input = new StdinLines(this);
        connect(m_input, &StdinLines::lineRead, this, &ReceiveCommand::onAnswer);
        // Input that closes while a question is open counts as an empty answer, which declines.
        connect(m_input, &StdinLines::endOfInput, this, [this] {
            if (m_asking)
                onAnswer(QString());
        });
    }
}

ReceiveCommand::~ReceiveCommand() = default;

std::optional<int> ReceiveCommand::start()
{
    QString directory = m_options.directory;
    try {
        if (directory.isEmpty())
            directory = LocalMachine::getSaveDirectory();
    } catch (const TransferFailure &failure) {
        Terminal::write(stderr, QStringLiteral("Cannot use the save folder: ") + failure.text() + QLatin1Char('\n'));
        return 1;
    }
    // isDir rejects a path that exists but is not a folder.
    if (!QDir().mkpath(directory) || !QFileInfo(directory).isDir()) {
        Terminal::write(stderr, QStringLiteral("Cannot create the save folder: ") + directory + QLatin1Char('\n'));
        return 1;
    }
    // Made absolute so the engine and the banner get a full path rather than one relative to the
    // working directory.
    directory = QDir(directory).absolutePath();
    // Runs the engine's startup coroutine to the end before the banner is printed.
    if (!QCoro::waitFor(m_engine->startServer(directory))) {
        // The serverStopped event says why; show it before leaving.
        QCoreApplication::processEvents();
        return 1;
    }
    const QString banner = QStringLiteral("Receiving into %1 on port %2%3. Press Ctrl-C to stop.\n")
                               .arg(QDir::toNativeSeparators(directory), QString::number(m_engine->serverPort()),
                                    m_options.acceptAll ? QStringLiteral(", accepting every request") : QString());
    Terminal::write(m_options.json ? stderr : stdout, banner);
    return std::nullopt;
}

void ReceiveCommand::onEvent(const TransferEvent &event)
{
    if (m_options.json)
        printEventJson(event);
    else
        report(event);

    // Only a connecting event whose message is CONNECT_REQUEST asks the user; its fileName holds
    // the sender's name.
    if (event.status == TransferStatus::connecting && event.message == QStringLiteral("CONNECT_REQUEST"))
        ask(event.fileName);
    if (event.status == TransferStatus::error && m_asking && !m_engine->hasPendingHandshake()) {
        // The request in front of the user ended (no answer in time, or the sender left).
        m_asking = false;
        Terminal::write(stderr, QStringLiteral("\nThe request was declined: no answer in time.\n"));
    }
    // Completions are counted only when --max-files is set; --max-files 2 exits with 0 at the
    // second one.
    if (event.status == TransferStatus::completed && m_options.maxFiles > 0 && ++m_stored >= m_options.maxFiles)
        QCoreApplication::exit(0);
}

void ReceiveCommand::ask(const QString &sender)
{
    // No reader because of --yes, or standard input already closed.
    if (!m_input || m_input->atEnd()) {
        // Nobody can answer: decline rather than keep the sender waiting.
        m_engine->respondToHandshake(false);
        return;
    }
    m_asking = true;
    // Ends an in-place progress line so the question starts on a line of its own.
    clearProgressLine();
    Terminal::write(stderr,
                    Terminal::plain(sender) + QStringLiteral(" wants to send files to you. Do you want to accept? [y/N] "));
}

void ReceiveCommand::onAnswer(const QString &line)
{
    if (!m_asking)
        return; // typed while nothing was asked: never let it answer a later request
    m_asking = false;
    // Only "y" or "yes", in any case and with surrounding spaces, accepts. Anything else,
    // including an empty line, declines.
    const QString answer = line.trimmed().toLower();
    m_engine->respondToHandshake(answer == QStringLiteral("y") || answer == QStringLiteral("yes"));
}

void ReceiveCommand::clearProgressLine()
{
    if (m_progressShown) {
        Terminal::write(stdout, QStringLiteral("\n"));
        m_progressShown = false;
    }
}

void ReceiveCommand::report(const TransferEvent &event)
{
    switch (event.status) {
    case TransferStatus::transferring:
        if (m_interactive) {
            // \r goes back to the start of the line and ESC[K erases it, so each progress event
            // overwrites the last one.
            Terminal::write(stdout, QStringLiteral("\r\033[K")
                                        + Terminal::progressLine(event.fileName, event.progress, event.speed,
                                                                 formatBytes(event.fileSize)));
            m_progressShown = true;
        } else if (event.progress == 0.0 && event.speed == 0.0) {
            Terminal::write(stdout, QStringLiteral("Receiving %1 (%2)\n").arg(event.fileName, formatBytes(event.fileSize)));
        }
        break;
    case TransferStatus::completed:
        clearProgressLine();
        Terminal::write(stdout, QStringLiteral("Received %1 (%2) -> %3\n")
                                    .arg(event.fileName, formatBytes(event.fileSize), event.message));
        break;
    case TransferStatus::error:
        clearProgressLine();
        // Our own answers end a connection too; say what happened rather than "failed".
        if (event.message.endsWith(QStringLiteral("handshake status: 2")))
            Terminal::write(stdout, QStringLiteral("Declined a request.\n"));
        else if (event.message.endsWith(QStringLiteral("handshake status: 3")))
            Terminal::write(stdout, QStringLiteral("Turned away a request: busy with another one.\n"));
        else
            Terminal::write(stdout, QStringLiteral("Failed: %1\n").arg(getCleanErrorMessage(AppLanguage::enUS, event.message)));
        break;
    case TransferStatus::serverStopped:
        // The engine's reason goes to stderr; when the server fails to start, the processEvents in
        // start prints it before 1 is returned.
        Terminal::write(stderr, event.message + QLatin1Char('\n'));
        break;
    default:
        break;
    }
}
