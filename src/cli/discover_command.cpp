/*
 * Runs discovery on a TransferService with in-memory settings. It prints receivers as they appear
 * and disappear, or every event as one JSON line with --json. The constructor subscribes before
 * start, so events raised by startDiscovery already reach onEvent. With --seconds, a timer ends
 * the event loop with 0.
 */
#include "discover_command.h"

#include "event_json.h"
#include "terminal.h"
#include "services/settings_store.h"
#include "services/transfer_service.h"

#include <QCoreApplication>
#include <QTimer>

DiscoverCommand::DiscoverCommand(DiscoverOptions options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    TransferServiceConfig config;
    config.settings = std::make_shared<MemorySettingsStore>();
    m_engine = std::make_unique<TransferService>(config);
    m_subscription = m_engine->listen(this, [this](const TransferEvent &event) { onEvent(event); });
}

DiscoverCommand::~DiscoverCommand() = default;

std::optional<int> DiscoverCommand::start()
{
    m_engine->startDiscovery();
    // The failure shows only in isDiscovering; the reason comes from the engine's own output.
    if (!m_engine->isDiscovering()) {
        Terminal::write(stderr, QStringLiteral("Cannot listen for receivers (the engine said why above).\n"));
        return 1;
    }
    if (m_options.seconds > 0)
        QTimer::singleShot(std::chrono::seconds(m_options.seconds), this, [] { QCoreApplication::exit(0); });
    return std::nullopt;
}

void DiscoverCommand::onEvent(const TransferEvent &event)
{
    if (m_options.json) {
        printEventJson(event);
        return;
    }
    const QString key = event.fileName + QLatin1Char('|') + event.message;
    if (event.status == TransferStatus::deviceDiscovered && !m_present.contains(key)) {
        m_present.insert(key);
        Terminal::write(stdout, QStringLiteral("found  %1  %2\n").arg(Terminal::plain(event.message), Terminal::plain(event.fileName)));
    } else if (event.status == TransferStatus::deviceLost && m_present.remove(key)) {
        Terminal::write(stdout, QStringLiteral("lost   %1  %2\n").arg(Terminal::plain(event.message), Terminal::plain(event.fileName)));
    } else if (event.status == TransferStatus::discoveryStarted) {
        Terminal::write(stderr, QStringLiteral("Looking for receivers. Press Ctrl-C to stop.\n"));
    }
}
