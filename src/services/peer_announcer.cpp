/*
 * Sends this device's announcement once a second to the global broadcast address and, when one is
 * known, to each local address's subnet broadcast. A shared socket bound to any IPv4 address sends
 * every datagram. A per-address socket sends a second copy from that interface. Those per-address
 * sockets are resynced with the current address list on each tick, and the announced name is fixed
 * when broadcasting starts.
 */
#include "peer_announcer.h"

#include "announcement.h"
#include "engine_log.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>
#include <QUdpSocket>

PeerAnnouncer::PeerAnnouncer(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

void PeerAnnouncer::_startDesktopUdpBroadcast()
{
    // A repeated start does nothing. A failed bind leaves m_timer null, so a later call tries
    // again.
    if (m_timer)
        return;
    if (!_broadcastSocket) {
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(QHostAddress::AnyIPv4, 0)) {
            qCWarning(lcEngine).noquote() << "Failed to start desktop UDP broadcast: " + socket->errorString();
            delete socket;
            return;
        }
        _broadcastSocket = socket;
    }
    // An unset provider, or one that returns an empty name, falls back to the host name.
    QString deviceName = m_config.deviceName ? m_config.deviceName() : QString();
    if (deviceName.isEmpty())
        deviceName = QHostInfo::localHostName();
    m_announcedName = Announcement::announcedName(deviceName);

    // One tick goes out at once, so listeners do not wait a full second for the first
    // announcement.
    sendBroadcastTick();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &PeerAnnouncer::sendBroadcastTick);
    m_timer->start();
}

void PeerAnnouncer::sendBroadcastTick()
{
    const QStringList addresses = m_config.addresses();
    _syncDesktopBroadcastSockets(addresses);
    const QHostAddress everyone(QHostAddress::Broadcast);
    for (const QString &address : addresses) {
        const QByteArray datagram = Announcement::encode(m_announcedName, address);
        const std::optional<QString> subnet = Announcement::subnetBroadcast(address);
        // A subnet broadcast equal to the global one would only repeat the first send, so it is
        // skipped.
        const bool hasSubnet = subnet && *subnet != QStringLiteral("255.255.255.255");
        // A send that fails (no route, say) only skips that datagram.
        _broadcastSocket->writeDatagram(datagram, everyone, m_config.discoveryPort);
        if (hasSubnet)
            _broadcastSocket->writeDatagram(datagram, QHostAddress(*subnet), m_config.discoveryPort);
        if (QUdpSocket *own = _broadcastSockets.value(address)) {
            own->writeDatagram(datagram, everyone, m_config.discoveryPort);
            if (hasSubnet)
                own->writeDatagram(datagram, QHostAddress(*subnet), m_config.discoveryPort);
        }
    }
}

void PeerAnnouncer::_syncDesktopBroadcastSockets(const QStringList &addresses)
{
    // Sockets for addresses that are no longer reported are closed and removed from the map.
    for (auto it = _broadcastSockets.begin(); it != _broadcastSockets.end();) {
        if (addresses.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->close();
        it.value()->deleteLater();
        it = _broadcastSockets.erase(it);
    }
    for (const QString &address : addresses) {
        if (_broadcastSockets.contains(address))
            continue;
        auto *socket = new QUdpSocket(this);
        // A failed bind keeps the address out of the map, so the next tick tries to bind it again.
        if (!socket->bind(QHostAddress(address), 0)) {
            qCWarning(lcEngine).noquote()
                << "Failed to bind desktop UDP broadcast socket for " + address + ": " + socket->errorString();
            delete socket;
            continue;
        }
        _broadcastSockets.insert(address, socket);
    }
}
