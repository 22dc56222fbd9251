#pragma once

#include "event_stream.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

// Delivers one file to one receiver per connection, reporting each step as an event.
class FileSender : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        quint16 peerPort = 8888;
        std::chrono::milliseconds confirmationTimeout = std::chrono::seconds(60);
    };

    FileSender(EventStream &events, Config config, std::function<QString()> deviceName, QObject *parent = nullptr);
    ~FileSender() override;

    // Starts the send and returns at once; its end arrives as a completed or error event.
    void sendFile(const QString &filePath, const QString &targetIp, qint64 batchCount, const QString &batchId,
                  qint64 currentIndex);

    // Closes the sending side of every open connection; each send then fails at its
    // next write, or completes if its receiver still confirms what it already got.
    bool cancelTransfer();

    // True when a file existed at path and was deleted.
    static bool deleteFile(const QString &path);

private:
    struct Connection;

    QCoro::Task<> _sendDesktopFile(QString filePath, QString targetIp, qint64 batchCount, QString batchId,
                                   qint64 currentIndex);

    EventStream &m_events;
    Config m_config;
    std::function<QString()> m_deviceName;
    QList<std::shared_ptr<Connection>> _activeSockets;
};
