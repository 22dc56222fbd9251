#include "transfer_service.h"

#include "receiving_server.h"
#include "settings_store.h"

#include <QDir>

TransferService::TransferService(TransferServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    if (!m_config.settings)
        m_config.settings = std::make_shared<FileSettingsStore>(FileSettingsStore::defaultFilePath());
    if (!m_config.interfaceAddresses)
        m_config.interfaceAddresses = &LocalMachine::systemInterfaceAddresses;
    m_receiver = new ReceivingServer(
        m_events, m_config.settings,
        ReceivingServer::Config{m_config.listenAddress, m_config.serverPort, m_config.consentTimeout}, this);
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
    co_return LocalMachine::getDeviceName();
}

QCoro::Task<QString> TransferService::getSaveDirectory()
{
    if (!m_config.saveDirectory.isEmpty()) {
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
