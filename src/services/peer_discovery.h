#pragma once

#include "event_stream.h"

#include <QHash>
#include <QObject>

#include <chrono>

class QTimer;
class QUdpSocket;

// Listens for announcements while a sender wants a list of receivers; reports each
// one heard, and each one silent for more than 3.5 seconds as lost.
class PeerDiscovery : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        quint16 discoveryPort = 8889;
        std::chrono::milliseconds silenceLimit = std::chrono::milliseconds(3500);
        std::chrono::milliseconds sweepInterval = std::chrono::seconds(1);
    };

    PeerDiscovery(EventStream &events, Config config, QObject *parent = nullptr);

    void _startDesktopUdpDiscovery();
    void _stopDesktopUdpDiscovery();
    [[nodiscard]] bool isRunning() const { return _discoverySocket != nullptr; }

private:
    struct DiscoveredDevice
    {
        QString ip;
        std::chrono::steady_clock::time_point lastSeen;
        QString name;
    };

    void readDatagrams();
    void sweep();
    void emitEvent(TransferStatus status, const QString &name = {}, const QString &ip = {});

    EventStream &m_events;
    Config m_config;
    QUdpSocket *_discoverySocket = nullptr;
    QTimer *_discoveryTimer = nullptr;
    QHash<QString, DiscoveredDevice> _discoveredDevices; // by "name|ip"
};
