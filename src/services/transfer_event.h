#pragma once

#include <QMetaType>
#include <QString>

enum class TransferStatus {
    idle,
    serverStarted,
    serverStopped,
    connecting,
    transferring,
    completed,
    error,
    deviceDiscovered,
    deviceLost,
    discoveryStarted,
    discoveryStopped,
};

enum class TransferDirection {
    send,
    receive,
};

// The value name alone: "completed", "receive".
[[nodiscard]] QString valueName(TransferStatus status);
[[nodiscard]] QString valueName(TransferDirection direction);

// "TransferStatus.completed", "TransferDirection.receive".
[[nodiscard]] QString textOf(TransferStatus status);
[[nodiscard]] QString textOf(TransferDirection direction);

// One notification of the engine. Every field always has a value; a field an event
// has nothing to say about keeps its default.
struct TransferEvent
{
    TransferStatus status = TransferStatus::idle;
    TransferDirection direction = TransferDirection::send;
    double progress = 0.0;
    double speed = 0.0;
    QString fileName;
    qint64 fileSize = 0;
    QString message;
    QString batchId;
    qint64 batchCount = 1;
    qint64 currentIndex = 1;

    friend bool operator==(const TransferEvent &, const TransferEvent &) = default;
};

// "TransferEvent(status: TransferStatus.completed, direction: TransferDirection.send, progress: 1.0, ...)"
[[nodiscard]] QString textOf(const TransferEvent &event);

Q_DECLARE_METATYPE(TransferEvent)
