/*
 * Builds one engine from its config. It first fills empty settings, interface and address sources
 * with defaults. It then creates the receiving server, sender, announcer and discovery as children
 * that share one event stream. Most public methods forward to one of these parts, and the
 * coroutine ones wrap a synchronous call and finish at once. Starting the server also starts
 * announcing, through a signal connection.
 */
#include "transfer_service.h"

#include "file_sender.h"
#include "peer_announcer.h"
#include "peer_discovery.h"
#include "receiving_server.h"
#include "settings_store.h"

#include <QDir>

TransferService::TransferService(TransferServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    // Defaults are filled in before any part is built, so the parts and every later call see a
    // settings store and an interface source.
    if (!m_config.settings)
        m_config.settings = FileSettingsStore::applicationStore();
    if (!m_config.interfaceAddresses)
        m_config.interfaceAddresses = &LocalMachine::systemInterfaceAddresses;
    m_receiver = new ReceivingServer(
        m_events, m_config.settings,
        ReceivingServer::Config{m_config.listenAddress, m_config.serverPort, m_config.consentTimeout}, this);
    // The lambda reads m_config on each call, so with an empty deviceName the sender and announcer
    // ask LocalMachine for the host name every time.
    auto deviceName = [this] {
        return m_config.deviceName.isEmpty() ? LocalMachine::getDeviceName() : m_config.deviceName;
    };
    m_sender = new FileSender(m_events, FileSender::Config{m_config.peerPort, m_config.confirmationTimeout}, deviceName,
                              this);
    // This runs after interfaceAddresses has a value, because the default lambda calls it through
    // the captured this.
    if (!m_config.announcedAddresses)
        m_config.announcedAddresses = [this] { return LocalMachine::getIpAddresses(m_config.interfaceAddresses()); };
    // The announcer gets a wrapper rather than the function itself, so each call uses whatever
    // m_config.announcedAddresses holds at that moment.
    m_announcer = new PeerAnnouncer(
        PeerAnnouncer::Config{m_config.discoveryPort, deviceName, [this] { return m_config.announcedAddresses(); }},
        this);
    m_discovery = new PeerDiscovery(
        m_events,
        PeerDiscovery::Config{m_config.discoveryPort, m_config.deviceSilenceLimit, m_config.deviceSweepInterval}, this);
    // A device that can receive makes itself known from the moment its server listens.
    connect(m_receiver, &ReceivingServer::started, m_announcer, &PeerAnnouncer::_startDesktopUdpBroadcast);
}

TransferService::~TransferService() = default;

TransferService &TransferService::instance()
{
    // Never destroyed: the engine and its sockets live as long as the process.
    static TransferService *const engine = new TransferService(TransferServiceConfig{});
    return *engine;
}

QCoro::Task<bool> TransferService::startServer(QString saveDirectory)
{
    co_return m_receiver->startServer(saveDirectory);
}

void TransferService::respondToHandshake(bool accept)
{
    m_receiver->respondToHandshake(accept);
}

quint16 TransferService::serverPort() const
{
    return m_receiver->port();
}

bool TransferService::isBusy() const
{
    return m_receiver->isBusy();
}

QCoro::Task<bool> TransferService::sendFile(QString filePath, QString targetIp, qint64 batchCount, QString batchId,
                                            qint64 currentIndex)
{
    // The task yields true once the send has been started; success or failure arrives later as an
    // event.
    m_sender->sendFile(filePath, targetIp, batchCount, batchId, currentIndex);
    co_return true;
}

QCoro::Task<bool> TransferService::cancelTransfer()
{
    co_return m_sender->cancelTransfer();
}

QCoro::Task<bool> TransferService::deleteFile(QString path)
{
    co_return FileSender::deleteFile(path);
}

QCoro::Task<bool> TransferService::startDiscovery()
{
    m_discovery->_startDesktopUdpDiscovery();
    co_return true;
}

QCoro::Task<bool> TransferService::stopDiscovery()
{
    m_discovery->_stopDesktopUdpDiscovery();
    co_return true;
}

bool TransferService::isAnnouncing() const
{
    return m_announcer->isAnnouncing();
}

bool TransferService::isDiscovering() const
{
    return m_discovery->isRunning();
}

bool TransferService::hasPendingHandshake() const
{
    return m_receiver->hasPendingHandshake();
}

QCoro::Task<QStringList> TransferService::getIpAddresses()
{
    co_return LocalMachine::getIpAddresses(m_config.interfaceAddresses());
}

QCoro::Task<QString> TransferService::getDeviceName()
{
    co_return m_config.deviceName.isEmpty() ? LocalMachine::getDeviceName() : m_config.deviceName;
}

QCoro::Task<QString> TransferService::getSaveDirectory()
{
    if (!m_config.saveDirectory.isEmpty()) {
        // Creates the configured folder if it is missing, then returns the path whether or not
        // creating it succeeded.
        QDir().mkpath(m_config.saveDirectory);
        co_return m_config.saveDirectory;
    }
    co_return LocalMachine::getSaveDirectory();
}

QCoro::Task<bool> TransferService::installApk()
{
    co_return false; // this build installs no packages
}

QCoro::Task<bool> TransferService::requestIgnoreBatteryOptimizations()
{
    co_return true; // no battery optimisation to leave on a desktop
}
