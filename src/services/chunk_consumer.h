#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QPointer>

#include <QCoro/QCoroTask>

// Takes exact byte counts from one connection, in order: bytes beyond a request
// stay for the next one. Only one read may be in progress at a time.
class ChunkConsumer
{
public:
    explicit ChunkConsumer(QAbstractSocket *socket)
        : m_socket(socket)
    {
    }

    // Exactly count bytes (none for a count of zero or less), or EOFException
    // when the connection ends first.
    QCoro::Task<QByteArray> readExactBytes(qint64 count);

private:
    QPointer<QAbstractSocket> m_socket;
};
