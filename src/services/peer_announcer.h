#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QTimer;
class QUdpSocket;

// Broadcasts this device's announcement for every local address, once a second,
// from the moment the receiving server is up until the process ends.
class PeerAnnouncer : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        quint16 discoveryPort = 8889;
        std::function<QString()> deviceName;
        std::function<QStringList()> addresses; // this device's IPv4 addresses, best first
    };

    explicit PeerAnnouncer(Config config, QObject *parent = nullptr);

    void _startDesktopUdpBroadcast();
    [[nodiscard]] bool isAnnouncing() const { return m_timer != nullptr; }

private:
    void sendBroadcastTick();
    void _syncDesktopBroadcastSockets(const QStringList &addresses);

    Config m_config;
    QString m_announcedName;
    QUdpSocket *_broadcastSocket = nullptr;
    QHash<QString, QUdpSocket *> _broadcastSockets;
    QTimer *m_timer = nullptr;
};
