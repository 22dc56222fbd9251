/*
 * Listens on the discovery port and turns each valid announcement into a deviceDiscovered event.
 * It records when each name and address pair was last heard. A timer sweep reports pairs silent
 * beyond the limit as lost and forgets them. Stopping clears the list without reporting losses.
 * Every event travels in the send direction, with the peer's name as the file name and its address
 * as the message.
 */
#include "peer_discovery.h"

#include "announcement.h"
#include "engine_log.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

PeerDiscovery::PeerDiscovery(EventStream &events, Config config, QObject *parent)
    : QObject(parent)
    , m_events(events)
    , m_config(config)
{
}

void PeerDiscovery::emitEvent(TransferStatus status, const QString &name, const QString &ip)
{
    TransferEvent event;
    event.status = status;
    event.direction = TransferDirection::send;
    event.fileName = name;
    event.message = ip;
    m_events.emitEvent(event);
}

void PeerDiscovery::_startDesktopUdpDiscovery()
{
    if (_discoverySocket)
        return;
    auto *socket = new QUdpSocket(this);
    // ShareAddress with ReuseAddressHint lets other sockets listen on the same discovery port.
    if (!socket->bind(QHostAddress::AnyIPv4, m_config.discoveryPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCWarning(lcEngine).noquote() << "Failed to start desktop UDP discovery: " + socket->errorString();
        delete socket;
        return;
    }
    _discoverySocket = socket;
    emitEvent(TransferStatus::discoveryStarted);
    connect(socket, &QUdpSocket::readyRead, this, &PeerDiscovery::readDatagrams);
    _discoveryTimer = new QTimer(this);
    _discoveryTimer->setInterval(m_config.sweepInterval);
    connect(_discoveryTimer, &QTimer::timeout, this, &PeerDiscovery::sweep);
    _discoveryTimer->start();
    // Drains any datagrams that arrived before readyRead was connected.
    readDatagrams();
}

void PeerDiscovery::_stopDesktopUdpDiscovery()
{
    delete std::exchange(_discoveryTimer, nullptr);
    if (QUdpSocket *socket = std::exchange(_discoverySocket, nullptr)) {
        socket->close();
        socket->deleteLater();
    }
    _discoveredDevices.clear();
    emitEvent(TransferStatus::discoveryStopped);
}

void PeerDiscovery::readDatagrams()
{
    while (_discoverySocket && _discoverySocket->hasPendingDatagrams()) {
        // Reading at most one byte over the limit tells an oversized datagram apart without holding it.
        const QNetworkDatagram datagram = _discoverySocket->receiveDatagram(Announcement::maxDatagramBytes + 1);
        // The sender is reduced to its IPv4 form, so an IPv4-mapped IPv6 sender still yields
        // dotted text. A null sender passes an empty string to parse.
        const QHostAddress source(datagram.senderAddress().toIPv4Address());
        const std::optional<Announcement::Peer> peer = Announcement::parse(
            datagram.data(), datagram.senderAddress().isNull() ? QString() : source.toString());
        if (!peer)
            continue;
        // A repeated announcement overwrites its entry, refreshing lastSeen, and emits
        // deviceDiscovered again. One name heard from two addresses makes two entries.
        _discoveredDevices.insert(peer->name + QLatin1Char('|') + peer->ip,
                                  DiscoveredDevice{peer->ip, std::chrono::steady_clock::now(), peer->name});
        emitEvent(TransferStatus::deviceDiscovered, peer->name, peer->ip);
    }
}

void PeerDiscovery::sweep()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = _discoveredDevices.begin(); it != _discoveredDevices.end();) {
        const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->lastSeen);
        // With the defaults, a device last heard 3.6 s ago is reported lost on the next sweep, so
        // loss is noticed within about one second of crossing 3.5 s.
        if (silence <= m_config.silenceLimit) {
            ++it;
            continue;
        }
        emitEvent(TransferStatus::deviceLost, it->name, it->ip);
        it = _discoveredDevices.erase(it);
    }
}
