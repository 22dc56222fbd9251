/*
 * Runs the TCP server that receives files, one file per connection. A coroutine per connection
 * reads either a handshake request or a legacy header and gets consent through
 * _performDesktopHandshake. It then streams the body into a hidden partial file, renames that file
 * to its final name and writes a one-byte confirmation. _isBusy allows one accepted transfer at a
 * time, and _pendingHandshake holds the single request awaiting the user, which respondToHandshake
 * answers. Partial files are tracked so the destructor removes any left behind. Failures become
 * error events and never escape the coroutine.
 */
#include "receiving_server.h"

#include "chunk_consumer.h"
#include "engine_log.h"
#include "settings_store.h"
#include "signal_wait.h"
#include "stored_file_name.h"
#include "transfer_failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The body is read in blocks of at most 64 KiB, so each write and progress check covers one block.
constexpr qint64 bodyBlockBytes = 64 * 1024;
// Enough to keep the disk busy while the socket refills, small enough that memory
// stays flat whatever size a sender declares.
constexpr qint64 socketReadBufferBytes = 1024 * 1024;
// Progress events are limited to roughly ten a second, plus one for the final block.
constexpr qint64 progressIntervalMs = 100;

#ifdef Q_OS_WIN
// Chooses which file-name rules storedFileName applies.
constexpr bool windowsFileNames = true;
#else
constexpr bool windowsFileNames = false;
#endif

// Bytes that WireFormat::decodeUtf8 rejects become a FormatException that names the field being
// read.
QString decodeText(const QByteArray &bytes, const QString &what)
{
    std::optional<QString> text = WireFormat::decodeUtf8(bytes);
    if (!text)
        throw TransferFailure(QStringLiteral("FormatException"), QStringLiteral("Invalid UTF-8 in ") + what);
    return *text;
}

// Lets the answer byte leave before the socket goes; a peer that never reads it is cut off.
void closeWhenSent(QTcpSocket *socket)
{
    // A socket that was already destroyed arrives here as null through its QPointer.
    if (!socket)
        return;
    socket->disconnectFromHost();
    // disconnectFromHost closes at once when nothing is left to write, and then the disconnected
    // signal has already passed.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // The timer uses the socket as its context, so it is dropped if the disconnect deletes the
    // socket first.
    QTimer::singleShot(10s, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

// Renames the finished file to the stored name, or to "name (n).ext" when that is taken.
// The rename never replaces an existing file, so two arrivals cannot claim one name.
QString claimFinalPath(const QString &partialPath, const QString &directory, const QString &storedName)
{
    QString lastError;
    // Tries names in turn. n = 0 gives storedName itself and each later n gives a numbered
    // variant, until a rename succeeds.
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = directory + QLatin1Char('/') + numberedFileName(storedName, n);
        QFile partial(partialPath);
        if (partial.rename(candidate))
            return candidate;
        // A failed rename onto a name that does not exist is a real error rather than a name
        // clash, so it stops at once.
        if (!QFileInfo::exists(candidate))
            throw TransferFailure::fileSystem(QStringLiteral("Cannot rename file"), candidate, partial.errorString());
        lastError = partial.errorString();
    }
    // Reached only when every one of the 10000 candidate names was taken.
    throw TransferFailure::fileSystem(QStringLiteral("Cannot rename file"), directory + QLatin1Char('/') + storedName, lastError);
}

} // namespace

ReceivingServer::ReceivingServer(EventStream &events, std::shared_ptr<SettingsStore> settings, Config config,
                                 QObject *parent)
    : QObject(parent)
    , m_events(events)
    , m_settings(std::move(settings))
    , m_config(config)
{
}

ReceivingServer::~ReceivingServer()
{
    // Removes files still being received at destruction, so no hidden partial file outlives the
    // server.
    for (const QString &path : std::as_const(m_partialFiles))
        QFile::remove(path);
}

quint16 ReceivingServer::port() const
{
    // Returns 0 before listening. After listening it is the real port, which is the one the system
    // picked when the configured port is 0.
    return _serverSocket ? _serverSocket->serverPort() : 0;
}

bool ReceivingServer::startServer(const QString &saveDirectory)
{
    // A second call keeps the running server and ignores the new directory.
    if (_serverSocket)
        return true;
    auto *server = new QTcpServer(this);
    if (!server->listen(m_config.address, m_config.port)) {
        const QString reason = server->errorString();
        delete server;
        qCWarning(lcEngine).noquote() << "Failed to start desktop server: " + reason;
        emitEvent(TransferStatus::serverStopped, {}, 0, QStringLiteral("Server failed to start: ") + reason, {});
        return false;
    }
    _serverSocket = server;
    emitEvent(TransferStatus::serverStarted, {}, 0,
              QStringLiteral("Listening on port %1").arg(server->serverPort()), {});
    // The lambda captures saveDirectory by value, so every connection uses the directory given at
    // start. The loop drains all pending connections because one signal can cover several.
    connect(server, &QTcpServer::newConnection, this, [this, server, saveDirectory] {
        while (QTcpSocket *connection = server->nextPendingConnection())
            _handleDesktopIncomingConnection(connection, saveDirectory);
    });
    Q_EMIT started();
    return true;
}

void ReceivingServer::respondToHandshake(bool accept)
{
    // With no request waiting the answer is dropped. Once one answer is set, OneShot ignores later
    // ones.
    if (_pendingHandshake)
        _pendingHandshake->complete(accept ? WireFormat::responseAccepted : WireFormat::responseRejected);
}

void ReceivingServer::emitEvent(TransferStatus status, const QString &fileName, qint64 fileSize,
                                const QString &message, const WireFormat::DeviceNameFields &batch, double progress,
                                double speed)
{
    TransferEvent event;
    event.status = status;
    event.direction = TransferDirection::receive;
    event.progress = progress;
    event.speed = speed;
    event.fileName = fileName;
    event.fileSize = fileSize;
    event.message = message;
    event.batchId = batch.batchId;
    event.batchCount = batch.batchCount;
    event.currentIndex = batch.currentIndex;
    m_events.emitEvent(event);
}

QCoro::Task<int> ReceivingServer::_performDesktopHandshake(QString deviceName, WireFormat::DeviceNameFields batch)
{
    // One accepted transfer at a time, and one request in front of the user at a time.
    if (_isBusy || _pendingHandshake)
        co_return WireFormat::responseBusy;

    // Auto-accept claims the busy flag immediately, with no wait on the user.
    if (m_settings->readBool(SettingsKeys::alwaysAcceptTransfers).value_or(false)) {
        _isBusy = true;
        emitEvent(TransferStatus::connecting, deviceName, 0, QStringLiteral("AUTO_ACCEPTED"), batch);
        co_return WireFormat::responseAccepted;
    }

    // The wait can last until consentTimeout, and the server or the OneShot may be destroyed
    // meanwhile, hence the QPointer checks after it.
    QPointer<ReceivingServer> self(this);
    QPointer<OneShot> pending = new OneShot(this);
    _pendingHandshake = pending;
    emitEvent(TransferStatus::connecting, deviceName, 0, QStringLiteral("CONNECT_REQUEST"), batch);
    // If a result was set before the wait, the wait is skipped, because completed has already
    // fired.
    if (!pending->result())
        co_await SignalWait(m_config.consentTimeout).on(pending.data(), &OneShot::completed);
    if (!self)
        co_return WireFormat::responseRejected;

    // A timeout leaves no result, which counts as a rejection.
    int answer = pending && pending->result() ? *pending->result() : WireFormat::responseRejected;
    _pendingHandshake = nullptr;
    if (pending)
        pending->deleteLater();
    if (answer == WireFormat::responseAccepted) {
        if (_isBusy)
            co_return WireFormat::responseBusy; // another transfer started meanwhile
        _isBusy = true;
    }
    co_return answer;
}

QCoro::Task<> ReceivingServer::_handleDesktopIncomingConnection(QTcpSocket *connection, QString saveDirectory)
{
    // Both are QPointers because the server or the socket may be destroyed during any co_await.
    QPointer<ReceivingServer> self(this);
    QPointer<QTcpSocket> socket(connection);
    socket->setReadBufferSize(socketReadBufferBytes);
    ChunkConsumer consumer(socket);

    // ownsBusy records whether this connection set _isBusy, so only the owner clears the flag at
    // the end.
    bool ownsBusy = false;
    bool completedEmitted = false;
    std::unique_ptr<QFile> file;
    QString partialPath;

    try {
        WireFormat::DeviceNameFields fields;
        QString rawName;
        qint64 size = 0;

        // The first four bytes select the protocol: the handshake magic, or otherwise the legacy
        // file-name length.
        const qint32 first = WireFormat::decodeInt32(co_await consumer.readExactBytes(4));
        if (first == WireFormat::handshakeMagic) {
            const qint32 command = WireFormat::decodeInt32(co_await consumer.readExactBytes(4));
            if (command != WireFormat::commandSendFile)
                throw TransferFailure::exception(QStringLiteral("Invalid handshake command type: %1").arg(command));
            const qint32 textLength = WireFormat::decodeInt32(co_await consumer.readExactBytes(4));
            if (textLength > WireFormat::maxDeviceNameTextBytes)
                throw TransferFailure::exception(QStringLiteral("Device name text too long: %1").arg(textLength));
            fields = WireFormat::parseDeviceNameText(
                decodeText(co_await consumer.readExactBytes(textLength), QStringLiteral("device name")));
            if (!self)
                co_return;
            // A first connecting event carries the batch fields before any consent is asked.
            emitEvent(TransferStatus::connecting, {}, 0, {}, fields);

            const int answer = co_await _performDesktopHandshake(fields.deviceName, fields);
            if (!self)
                co_return;
            // Ownership is recorded before the socket check, so a vanished socket still releases
            // the busy flag at the end.
            ownsBusy = answer == WireFormat::responseAccepted;
            if (!socket)
                throw EOFException();
            // The answer is a single byte, and any answer other than accepted ends the connection
            // after it is sent.
            socket->write(QByteArray(1, char(answer)));
            socket->flush();
            if (answer != WireFormat::responseAccepted)
                throw TransferFailure::exception(QStringLiteral("Connection request handshake status: %1").arg(answer));

            const qint32 nameLength = WireFormat::decodeInt32(co_await consumer.readExactBytes(4));
            if (nameLength > WireFormat::maxFileNameBytes)
                throw TransferFailure::exception(QStringLiteral("File name too long: %1").arg(nameLength));
            rawName = decodeText(co_await consumer.readExactBytes(nameLength), QStringLiteral("file name"));
            size = WireFormat::decodeInt64(co_await consumer.readExactBytes(8));
        } else {
            // Legacy request: no handshake, the file header comes first.
            if (first <= 0 || first > WireFormat::legacyMaxNameLength)
                throw TransferFailure::exception(QStringLiteral("Invalid filename length: %1").arg(first));
            rawName = decodeText(co_await consumer.readExactBytes(first), QStringLiteral("file name"));
            size = WireFormat::decodeInt64(co_await consumer.readExactBytes(8));
            if (!self || !socket)
                throw EOFException();
            // A legacy request carries no device name, so the peer's IPv4 address is shown to the
            // user instead.
            const QString peer = QHostAddress(socket->peerAddress().toIPv4Address()).toString();
            const int answer = co_await _performDesktopHandshake(peer, fields);
            if (!self)
                co_return;
            if (answer != WireFormat::responseAccepted)
                throw TransferFailure::exception(QStringLiteral("Connection request handshake status: %1").arg(answer));
            // A legacy sender gets no answer byte; after acceptance the body is read straight
            // away.
            ownsBusy = true;
        }
        if (size < 0)
            throw TransferFailure::exception(QStringLiteral("Invalid file size: %1").arg(size));

        const QString storedName = storedFileName(rawName, windowsFileNames);
        const QString targetPath = saveDirectory + QLatin1Char('/') + storedName;
        emitEvent(TransferStatus::transferring, storedName, size, {}, fields);

        // The bytes arrive under a hidden name and get the stored name only once complete.
        QDir().mkpath(saveDirectory);
        file = std::make_unique<QFile>();
        // Up to 100 fresh partial names are tried. NewOnly refuses an existing file, and a failure
        // when no file exists is a real error that ends the loop.
        for (int attempt = 0; attempt < 100 && !file->isOpen(); ++attempt) {
            file->setFileName(saveDirectory + QLatin1Char('/') + newPartialReceiveFileName());
            if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                break;
            if (!file->exists())
                break;
        }
        if (!file->isOpen())
            throw TransferFailure::fileSystem(QStringLiteral("Cannot open file"), targetPath, file->errorString());
        partialPath = file->fileName();
        // Registering the path lets the destructor remove the file if the server goes away while
        // this coroutine is suspended.
        m_partialFiles.insert(partialPath);

        QElapsedTimer clock;
        clock.start();
        qint64 lastProgressMs = 0;
        qint64 received = 0;
        while (received < size) {
            // For size 150000 the reads are 65536, 65536 and 18928 bytes. A size of 0 skips the
            // loop and stores an empty file.
            const QByteArray block = co_await consumer.readExactBytes(std::min(size - received, bodyBlockBytes));
            if (!self)
                co_return;
            if (file->write(block) != block.size())
                throw TransferFailure::fileSystem(QStringLiteral("Cannot write to file"), targetPath, file->errorString());
            received += block.size();
            const qint64 nowMs = clock.elapsed();
            if (nowMs - lastProgressMs > progressIntervalMs || received == size) {
                // Speed is bytes per second since the body started; 5242880 bytes after 2000 ms
                // gives 2621440.
                const double speed = nowMs > 0 ? double(received) / (double(nowMs) / 1000.0) : 0.0;
                emitEvent(TransferStatus::transferring, storedName, size, {}, fields, double(received) / double(size),
                          speed);
                lastProgressMs = nowMs;
            }
        }
        // Flush and close errors are checked so that a full disk fails the transfer before any
        // rename.
        if (!file->flush())
            throw TransferFailure::fileSystem(QStringLiteral("Cannot write to file"), targetPath, file->errorString());
        file->close();
        if (file->error() != QFileDevice::NoError)
            throw TransferFailure::fileSystem(QStringLiteral("Cannot close file"), targetPath, file->errorString());

        // The path leaves the partial set only after the rename succeeds. Clearing partialPath
        // keeps the cleanup below from deleting the stored file.
        const QString storedPath = claimFinalPath(partialPath, saveDirectory, storedName);
        m_partialFiles.remove(partialPath);
        partialPath.clear();

        if (!socket)
            throw EOFException();
        // The confirmation byte is written only after the file has its final name.
        socket->write(QByteArray(1, char(WireFormat::saveConfirmed)));
        socket->flush();
        emitEvent(TransferStatus::completed, storedName, size, storedPath, fields, 1.0, 0.0);
        completedEmitted = true;
    } catch (const TransferFailure &failure) {
        // An early end surfaces as EOFException and is reported with a fixed key instead of its
        // text.
        const bool endedEarly = dynamic_cast<const EOFException *>(&failure) != nullptr;
        qCWarning(lcEngine).noquote() << "Desktop receive error: " + failure.text();
        if (file)
            file->close();
        if (!partialPath.isEmpty())
            QFile::remove(partialPath);
        // No error event is sent once completed went out, once the server has stopped, or when the
        // server object is gone.
        if (self && !completedEmitted && _serverSocket)
            emitEvent(TransferStatus::error, {}, 0,
                      endedEarly ? QStringLiteral("error_unexpected_eof") : failure.text(), {});
    } catch (const std::exception &failure) {
        // Nothing but TransferFailure is expected here (an allocation failure, say); still never escape.
        const QString text = QStringLiteral("Exception: ") + QString::fromLocal8Bit(failure.what());
        qCWarning(lcEngine).noquote() << "Desktop receive error: " + text;
        if (file)
            file->close();
        if (self && !completedEmitted && _serverSocket)
            emitEvent(TransferStatus::error, {}, 0, text, {});
    }

    // With the server gone, only the partial file is removed, because touching members would use a
    // destroyed object.
    if (!self) {
        if (!partialPath.isEmpty())
            QFile::remove(partialPath);
        co_return;
    }
    if (!partialPath.isEmpty()) {
        m_partialFiles.remove(partialPath);
        QFile::remove(partialPath);
    }
    // Only the connection that set _isBusy clears it, so a rejected or busy connection cannot
    // release another transfer's claim.
    if (ownsBusy)
        _isBusy = false;
    // The socket is closed on every path, after any answer or confirmation byte has had the chance
    // to leave.
    closeWhenSent(socket);
}
