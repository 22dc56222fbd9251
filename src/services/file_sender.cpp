/*
 * Sends one file to one peer over TCP and reports each stage on the event stream. The coroutine
 * connects and writes a request carrying the device name and batch details. It reads a one-byte
 * answer, writes the file header, and streams the file in chunks while capping what waits in the
 * socket. It then waits a limited time for a one-byte save confirmation before closing.
 * _activeSockets is shared with cancelTransfer, which half-closes or aborts every socket in it;
 * the coroutine notices through the shared Connection flag. Each failure becomes one error event,
 * and the socket is aborted and released at the end.
 */
#include "file_sender.h"

#include "chunk_consumer.h"
#include "engine_log.h"
#include "signal_wait.h"
#include "socket_failure.h"
#include "transfer_failure.h"
#include "wire_format.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace std::chrono_literals;

namespace {

// Each file read takes at most 256 KiB: a 600 KiB file goes out as 256, 256 and 88 KiB.
constexpr qint64 fileChunkBytes = 256 * 1024;
// What may wait in the socket's buffer: enough to keep the link busy, small enough
// that memory stays flat whatever the file's size.
constexpr qint64 maxQueuedBytes = 2 * 1024 * 1024;
// Progress events come no more than about every 100 ms, plus one for the last chunk.
constexpr qint64 progressIntervalMs = 100;

// Resumes when the socket has written something, or changed state, or failed.
SignalWait untilWrittenOrClosed(QTcpSocket *socket)
{
    return SignalWait()
        .on(socket, &QIODevice::bytesWritten)
        .on(socket, &QAbstractSocket::stateChanged)
        .on(socket, &QAbstractSocket::errorOccurred);
}

TransferFailure streamClosed()
{
    // The failure reported once cancelTransfer has closed our direction.
    return {QStringLiteral("Bad state"), QStringLiteral("StreamSink is closed")};
}

// "0:01:00.000000", the way the time-out failure names its limit.
QString durationText(std::chrono::milliseconds limit)
{
    // 1500 ms gives 0 hours, "00" minutes, "01" seconds and 500 * 1000 = "500000" microseconds:
    // "0:00:01.500000".
    const qint64 ms = limit.count();
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000)
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'));
}

} // namespace

// One outgoing connection while its send runs.
struct FileSender::Connection
{
    // The Connection is held by shared_ptr in both the coroutine and _activeSockets, so a cancel
    // that empties the list still reaches the running send.
    QPointer<QTcpSocket> socket;
    bool sendingClosed = false; // cancelTransfer closed our direction
};

FileSender::FileSender(EventStream &events, Config config, std::function<QString()> deviceName, QObject *parent)
    : QObject(parent)
    , m_events(events)
    , m_config(config)
    , m_deviceName(std::move(deviceName))
{
}

FileSender::~FileSender() = default;

void FileSender::sendFile(const QString &filePath, const QString &targetIp, qint64 batchCount, const QString &batchId,
                          qint64 currentIndex)
{
    // The returned task is not kept: the send runs on by itself and reports only through events.
    _sendDesktopFile(filePath, targetIp, batchCount, batchId, currentIndex);
}

bool FileSender::cancelTransfer()
{
    // The list is taken whole, so the coroutine's later removeAll finds nothing to remove.
    const auto connections = std::exchange(_activeSockets, {});
    for (const auto &connection : connections) {
        connection->sendingClosed = true;
        QTcpSocket *socket = connection->socket;
        if (!socket)
            continue;
        if (socket->state() != QAbstractSocket::ConnectedState) {
            // A socket that is not connected is aborted; one still connecting then fails as a
            // closed stream.
            socket->abort();
            continue;
        }
        // Half-close: what was already handed over still arrives and may still be confirmed.
        socket->flush();
        ::shutdown(socket->socketDescriptor(),
#ifdef Q_OS_WIN
                   SD_SEND
#else
                   SHUT_WR
#endif
        );
    }
    // Always true, even with nothing to cancel.
    return true;
}

bool FileSender::deleteFile(const QString &path)
{
    QFile file(path);
    // False for a missing file or a failed removal; the latter is logged.
    if (!file.exists())
        return false;
    if (!file.remove()) {
        qCWarning(lcEngine).noquote() << "Failed to delete file: " + file.errorString();
        return false;
    }
    return true;
}

QCoro::Task<> FileSender::_sendDesktopFile(QString filePath, QString targetIp, qint64 batchCount, QString batchId,
                                           qint64 currentIndex)
{
    // The sender may be destroyed while the coroutine is suspended; after each resume self is
    // checked, and the coroutine returns without touching members.
    QPointer<FileSender> self(this);
    const QString fileName = WireFormat::baseName(filePath);
    auto emitEvent = [&](TransferStatus status, qint64 fileSize, double progress, double speed, const QString &message) {
        TransferEvent event;
        event.status = status;
        event.direction = TransferDirection::send;
        event.progress = progress;
        event.speed = speed;
        event.fileName = fileName;
        event.fileSize = fileSize;
        event.message = message;
        event.batchId = batchId;
        event.batchCount = batchCount;
        event.currentIndex = currentIndex;
        m_events.emitEvent(event);
    };

    auto connection = std::make_shared<Connection>();
    try {
        emitEvent(TransferStatus::connecting, 0, 0, 0, {});

        // Parented to the sender; the QPointer in the Connection turns null if the socket is
        // destroyed.
        auto *socket = new QTcpSocket(this);
        connection->socket = socket;
        _activeSockets.append(connection);
        socket->connectToHost(targetIp, m_config.peerPort);
        while (socket->state() != QAbstractSocket::ConnectedState) {
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                // An unconnected state caused by a cancel is reported as a closed stream, any
                // other as the socket's own failure.
                if (connection->sendingClosed)
                    throw streamClosed();
                throw socketFailure(*socket);
            }
            co_await SignalWait().on(socket, &QAbstractSocket::stateChanged).on(socket, &QAbstractSocket::errorOccurred);
            if (!self || !connection->socket)
                co_return;
        }
        ChunkConsumer consumer(socket);
        // Throws the failure of a write that can no longer happen.
        auto checkWritable = [&] {
            if (connection->sendingClosed)
                throw streamClosed();
            if (!connection->socket || connection->socket->state() != QAbstractSocket::ConnectedState)
                throw connection->socket ? socketFailure(*connection->socket) : TransferFailure(streamClosed());
        };

        const QByteArray encodedName = fileName.toUtf8();
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw TransferFailure::fileSystem(QStringLiteral("Cannot open file"), filePath, file.errorString());
        // The directory check follows a successful open, so a directory that opens is still
        // refused.
        if (QFileInfo(filePath).isDir())
            throw TransferFailure::fileSystem(QStringLiteral("Cannot open file"), filePath, QStringLiteral("Is a directory"));
        const qint64 length = file.size();

        QString deviceName = m_deviceName ? m_deviceName() : QString();
        // An empty or absent name provider falls back to the host name.
        if (deviceName.isEmpty())
            deviceName = QHostInfo::localHostName();
        checkWritable();
        socket->write(WireFormat::encodeRequest(WireFormat::deviceNameText(deviceName, batchId, batchCount, currentIndex)));
        socket->flush();

        // Exactly one byte or an exception, so at(0) is in range.
        const quint8 answer = quint8((co_await consumer.readExactBytes(1)).at(0));
        if (!self)
            co_return;
        if (answer == WireFormat::responseRejected)
            throw TransferFailure::exception(QStringLiteral("Connection request was rejected by the target device."));
        if (answer == WireFormat::responseBusy)
            throw TransferFailure::exception(QStringLiteral("Target device is busy connected to another device."));
        // Any byte other than the three known answers fails, and its value is shown.
        if (answer != WireFormat::responseAccepted)
            throw TransferFailure::exception(QStringLiteral("Unknown handshake response: %1").arg(answer));

        checkWritable();
        socket->write(WireFormat::encodeFileHeader(fileName, length));
        socket->flush();
        emitEvent(TransferStatus::transferring, length, 0, 0, {});

        QElapsedTimer clock;
        clock.start();
        qint64 lastProgressMs = 0;
        qint64 sent = 0;
        while (sent < length) {
            checkWritable();
            // Backpressure: above 2 MiB queued, nothing more is read from the file until the
            // socket writes something, changes state or fails.
            if (socket->bytesToWrite() > maxQueuedBytes) {
                co_await untilWrittenOrClosed(socket);
                if (!self)
                    co_return;
                continue;
            }
            const QByteArray chunk = file.read(std::min(fileChunkBytes, length - sent));
            // An empty read before length bytes means a read error or a file that shrank after its
            // size was taken.
            if (chunk.isEmpty())
                throw TransferFailure::fileSystem(QStringLiteral("Cannot read file"), filePath,
                                  file.error() != QFileDevice::NoError ? file.errorString()
                                                                       : QStringLiteral("the file became shorter"));
            socket->write(chunk);
            // Straight on to the kernel: Qt alone would hand over one block per event-loop turn.
            socket->flush();
            sent += chunk.size();
            const qint64 nowMs = clock.elapsed();
            // A zero-length file never enters the loop, so there is no 0 / 0 progress. Example:
            // 5242880 bytes sent after 2000 ms gives 2621440 bytes per second.
            if (nowMs - lastProgressMs > progressIntervalMs || sent == length) {
                const double speed = nowMs > 0 ? double(sent) / (double(nowMs) / 1000.0) : 0.0;
                emitEvent(TransferStatus::transferring, length, double(sent) / double(length), speed, {});
                lastProgressMs = nowMs;
            }
        }
        file.close();

        // Every byte handed to the network before the confirmation clock starts.
        while (socket->bytesToWrite() > 0) {
            checkWritable();
            socket->flush();
            // A flush that empties the queue ends the loop without waiting for a signal that may
            // never come.
            if (socket->bytesToWrite() == 0)
                break;
            co_await untilWrittenOrClosed(socket);
            if (!self)
                co_return;
        }

        bool timedOut = false;
        QTimer confirmationClock;
        confirmationClock.setSingleShot(true);
        // On timeout the socket is aborted, which makes the pending read throw EOFException;
        // timedOut tells that apart from a real close.
        connect(&confirmationClock, &QTimer::timeout, socket, [&timedOut, socket] {
            timedOut = true;
            socket->abort();
        });
        confirmationClock.start(m_config.confirmationTimeout);
        QByteArray confirmation;
        try {
            confirmation = co_await consumer.readExactBytes(1);
        } catch (const EOFException &) {
            // An end of stream without a timeout is passed on unchanged.
            if (!timedOut)
                throw;
        }
        if (!self)
            co_return;
        confirmationClock.stop();
        // timedOut is checked before the byte is read, since after a timeout confirmation is
        // empty.
        if (timedOut)
            throw TransferFailure(QStringLiteral("TimeoutException after ") + durationText(m_config.confirmationTimeout),
                                  QStringLiteral("Future not completed"));
        if (quint8(confirmation.at(0)) != WireFormat::saveConfirmed)
            throw TransferFailure(QStringLiteral("SocketException"), QStringLiteral("Receiver did not confirm file save."));

        // Graceful close, waiting up to five seconds for the disconnect before completion is
        // reported.
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            co_await SignalWait(5s).on(socket, &QAbstractSocket::disconnected);
        if (!self)
            co_return;
        emitEvent(TransferStatus::completed, length, 1.0, 0, {});
    } catch (const TransferFailure &failure) {
        // Failures are logged and emitted only while the sender still exists, as the event stream
        // is reached through it.
        if (self) {
            qCWarning(lcEngine).noquote() << "Desktop send error: " + failure.text();
            emitEvent(TransferStatus::error, 0, 0, 0, failure.text());
        }
    } catch (const std::exception &failure) {
        if (self) {
            const QString text = QStringLiteral("Exception: ") + QString::fromLocal8Bit(failure.what());
            qCWarning(lcEngine).noquote() << "Desktop send error: " + text;
            emitEvent(TransferStatus::error, 0, 0, 0, text);
        }
    }
    if (!self)
        co_return;
    // Removing the entry first keeps a later cancel away from a socket that is about to be aborted
    // and deleted.
    _activeSockets.removeAll(connection);
    if (QTcpSocket *socket = connection->socket) {
        socket->abort();
        socket->deleteLater();
    }
}
