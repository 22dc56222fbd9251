#pragma once

#include "event_stream.h"
#include "one_shot.h"
#include "wire_format.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QTcpServer;
class QTcpSocket;
class SettingsStore;

// Accepts connections, asks for (or grants) consent for each request, and stores each
// incoming file in the save folder before confirming it to the sender.
class ReceivingServer : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = 8888; // 0: any free port, see port()
        std::chrono::milliseconds consentTimeout = std::chrono::seconds(30);
    };

    ReceivingServer(EventStream &events, std::shared_ptr<SettingsStore> settings, Config config,
                    QObject *parent = nullptr);
    ~ReceivingServer() override;

    // True when listening, also when it already was (the first folder is kept).
    bool startServer(const QString &saveDirectory);
    void respondToHandshake(bool accept);

    [[nodiscard]] quint16 port() const;
    [[nodiscard]] bool isBusy() const { return _isBusy; }
    [[nodiscard]] bool hasPendingHandshake() const { return _pendingHandshake != nullptr; }

Q_SIGNALS:
    // The server has just started listening.
    void started();

private:
    QCoro::Task<> _handleDesktopIncomingConnection(QTcpSocket *connection, QString saveDirectory);
    QCoro::Task<int> _performDesktopHandshake(QString deviceName, WireFormat::DeviceNameFields batch);
    void emitEvent(TransferStatus status, const QString &fileName, qint64 fileSize, const QString &message,
                   const WireFormat::DeviceNameFields &batch, double progress = 0, double speed = 0);

    EventStream &m_events;
    std::shared_ptr<SettingsStore> m_settings;
    Config m_config;
    QTcpServer *_serverSocket = nullptr;
    bool _isBusy = false;
    QPointer<OneShot> _pendingHandshake; // the request that waits for the user's answer
    QSet<QString> m_partialFiles; // removed on shutdown, so no half-received file outlives us
};
