/*
 * Renders statuses, directions and whole events as text: bare value names, "Type.value" forms, and
 * a one-line event dump whose doubles always show a decimal point or an exponent.
 */
#include "transfer_event.h"

#include <cmath>

QString valueName(TransferStatus status)
{
    switch (status) {
    case TransferStatus::idle: return QStringLiteral("idle");
    case TransferStatus::serverStarted: return QStringLiteral("serverStarted");
    case TransferStatus::serverStopped: return QStringLiteral("serverStopped");
    case TransferStatus::connecting: return QStringLiteral("connecting");
    case TransferStatus::transferring: return QStringLiteral("transferring");
    case TransferStatus::completed: return QStringLiteral("completed");
    case TransferStatus::error: return QStringLiteral("error");
    case TransferStatus::deviceDiscovered: return QStringLiteral("deviceDiscovered");
    case TransferStatus::deviceLost: return QStringLiteral("deviceLost");
    case TransferStatus::discoveryStarted: return QStringLiteral("discoveryStarted");
    case TransferStatus::discoveryStopped: return QStringLiteral("discoveryStopped");
    }
    // Reached only for a value outside the enumerators, such as an integer cast to the enum; it
    // gives an empty name.
    return {};
}

QString valueName(TransferDirection direction)
{
    return direction == TransferDirection::send ? QStringLiteral("send") : QStringLiteral("receive");
}

QString textOf(TransferStatus status)
{
    return QStringLiteral("TransferStatus.") + valueName(status);
}

QString textOf(TransferDirection direction)
{
    return QStringLiteral("TransferDirection.") + valueName(direction);
}

namespace {

// Doubles always carry a decimal point: 0.0, 1.0, 0.25.
QString decimal(double value)
{
    // NaN and the infinities are written as QString::number gives them, with no ".0" added.
    if (!std::isfinite(value))
        return QString::number(value);
    // 17 significant digits always read back as the same double, so this is the result when no
    // shorter precision matches.
    QString text = QString::number(value, 'g', 17);
    // Shortest text that reads back as the same double.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(value, 'g', precision);
        if (candidate.toDouble() == value) {
            text = candidate;
            break;
        }
    }
    // For example, "1" becomes "1.0", while "1e+20" is left as it is because it has an exponent.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString textOf(const TransferEvent &event)
{
    // Concatenated, not formatted with arg(): names from the network may contain "%1".
    return QStringLiteral("TransferEvent(status: ") + textOf(event.status)
        + QStringLiteral(", direction: ") + textOf(event.direction)
        + QStringLiteral(", progress: ") + decimal(event.progress)
        + QStringLiteral(", speed: ") + decimal(event.speed)
        + QStringLiteral(", fileName: ") + event.fileName
        + QStringLiteral(", fileSize: ") + QString::number(event.fileSize)
        + QStringLiteral(", message: ") + event.message
        + QStringLiteral(", batchId: ") + event.batchId
        + QStringLiteral(", batchCount: ") + QString::number(event.batchCount)
        + QStringLiteral(", currentIndex: ") + QString::number(event.currentIndex) + QLatin1Char(')');
}
