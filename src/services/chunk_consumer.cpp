/*
 * Fills one request from the socket's buffer, suspending on socket signals whenever the buffer
 * runs dry.
 */
#include "chunk_consumer.h"

#include "signal_wait.h"
#include "transfer_failure.h"

QCoro::Task<QByteArray> ChunkConsumer::readExactBytes(qint64 count)
{
    QByteArray buffer;
    if (count <= 0)
        co_return buffer;
    while (buffer.size() < count) {
        // The QPointer is null once the socket is destroyed, which ends the stream just like a
        // close.
        if (!m_socket)
            throw EOFException();
        const qint64 available = m_socket->bytesAvailable();
        if (available > 0) {
            const qint64 wanted = std::min(available, count - buffer.size());
            // When the whole request is already buffered it is taken in one read; otherwise the
            // buffer grows by what is read, and a failed read adds nothing.
            if (buffer.isEmpty() && wanted == count) {
                buffer = m_socket->read(wanted);
            } else {
                const qsizetype offset = buffer.size();
                buffer.resize(offset + wanted);
                const qint64 got = m_socket->read(buffer.data() + offset, wanted);
                buffer.resize(offset + std::max<qint64>(got, 0));
            }
            continue;
        }
        // Closed (or closing) with nothing left to read: the stream has ended.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw EOFException();
        // Any of these signals resumes the loop, which then rechecks the buffer and the state.
        co_await SignalWait()
            .on(m_socket.data(), &QIODevice::readyRead)
            .on(m_socket.data(), &QIODevice::readChannelFinished)
            .on(m_socket.data(), &QAbstractSocket::stateChanged)
            .on(m_socket.data(), &QAbstractSocket::errorOccurred);
    }
    co_return buffer;
}
