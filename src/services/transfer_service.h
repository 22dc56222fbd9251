#pragma once

#include "event_stream.h"
#include "local_machine.h"

#include <QHostAddress>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class FileSender;
class PeerAnnouncer;
class PeerDiscovery;
class ReceivingServer;
class SettingsStore;

// Everything an engine needs from its surroundings; the application takes the
// defaults, the command-line front end and tests choose their own.
struct TransferServiceConfig
{
    QHostAddress listenAddress = QHostAddress::AnyIPv4;
    quint16 serverPort = 8888;     // where we receive; 0 picks a free port
    quint16 peerPort = 8888;       // where receivers listen
    quint16 discoveryPort = 8889;  // announcements
    std::shared_ptr<SettingsStore> settings; // the user's settings file when empty
    QString saveDirectory;         // getSaveDirectory() gives the platform's folder when empty
    QString deviceName;            // the host name when empty
    std::chrono::milliseconds consentTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds confirmationTimeout = std::chrono::seconds(60);
    std::chrono::milliseconds deviceSilenceLimit = std::chrono::milliseconds(3500); // then a device is lost
    std::chrono::milliseconds deviceSweepInterval = std::chrono::seconds(1);
    // The machine's interfaces; the real ones when empty.
    std::function<QList<LocalMachine::InterfaceAddress>()> interfaceAddresses;
    // The addresses announced each second; this machine's ranked addresses when empty.
    std::function<QStringList()> announcedAddresses;
};

// The transfer engine: receives files, sends them, finds peers, and reports every step
// as a TransferEvent on one stream.
class TransferService : public QObject
{
    Q_OBJECT

public:
    explicit TransferService(TransferServiceConfig config, QObject *parent = nullptr);
    ~TransferService() override;

    // The application's engine, created on first use and kept for the whole process.
    static TransferService &instance();

    [[nodiscard]] EventStream &transferEvents() { return m_events; }
    [[nodiscard]] Subscription listen(QObject *context, EventStream::Handler handler)
    {
        return m_events.listen(context, std::move(handler));
    }

    [[nodiscard]] const TransferServiceConfig &config() const { return m_config; }
    [[nodiscard]] SettingsStore &settings() const { return *m_config.settings; }

    // Receiving
    QCoro::Task<bool> startServer(QString saveDirectory);
    void respondToHandshake(bool accept);
    [[nodiscard]] quint16 serverPort() const; // the bound port once listening, else 0
    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] bool hasPendingHandshake() const; // a request waits for the user's answer
    [[nodiscard]] bool isAnnouncing() const;
    [[nodiscard]] bool isDiscovering() const;

    // Sending: the outcome of each send arrives as a completed or error event with the
    // same batchId and currentIndex.
    QCoro::Task<bool> sendFile(QString filePath, QString targetIp, qint64 batchCount = 1, QString batchId = {},
                               qint64 currentIndex = 1);
    QCoro::Task<bool> cancelTransfer();
    QCoro::Task<bool> deleteFile(QString path);

    // Discovery of receivers that announce themselves
    QCoro::Task<bool> startDiscovery();
    QCoro::Task<bool> stopDiscovery();

    // This machine
    QCoro::Task<QStringList> getIpAddresses();
    QCoro::Task<QString> getDeviceName();
    QCoro::Task<QString> getSaveDirectory();
    QCoro::Task<bool> installApk();
    QCoro::Task<bool> requestIgnoreBatteryOptimizations();

private:
    TransferServiceConfig m_config;
    EventStream m_events;
    ReceivingServer *m_receiver = nullptr;
    FileSender *m_sender = nullptr;
    PeerAnnouncer *m_announcer = nullptr;
    PeerDiscovery *m_discovery = nullptr;
};
