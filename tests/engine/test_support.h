#pragma once
// Small real pieces the engine tests share: an event recorder and a raw TCP peer.

#include "services/event_stream.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

// Keeps every event the engine delivers, in order.
class EventRecorder
{
public:
    EventRecorder(EventStream &stream, QObject *context)
        : m_subscription(stream.listen(context, [this](const TransferEvent &event) { events.append(event); }))
    {
    }

    [[nodiscard]] QList<TransferEvent> withStatus(TransferStatus status) const
    {
        QList<TransferEvent> result;
        for (const TransferEvent &event : events) {
            if (event.status == status)
                result.append(event);
        }
        return result;
    }
    [[nodiscard]] int count(TransferStatus status) const { return int(withStatus(status).size()); }
    [[nodiscard]] QList<TransferStatus> statuses() const
    {
        QList<TransferStatus> result;
        for (const TransferEvent &event : events)
            result.append(event.status);
        return result;
    }

    QList<TransferEvent> events;

private:
    Subscription m_subscription;
};

// A client that speaks raw bytes to a server on loopback and keeps what comes back.
class RawPeer
{
public:
    explicit RawPeer(quint16 port)
    {
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The kernel completes the connection from the listen backlog; no event loop needed.
        socket.waitForConnected(5000);
    }

    void send(const QByteArray &bytes) { socket.write(bytes); socket.flush(); }
    void close() { socket.disconnectFromHost(); }
    [[nodiscard]] bool isClosed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    QByteArray received;
};

// The entries of a folder, hidden ones included.
inline QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
