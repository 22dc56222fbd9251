/*
 * Renders byte counts and rates as text in binary units with one decimal; formatSpeed truncates
 * the rate to whole bytes and reuses formatBytes.
 */
#include "formatters.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString formatBytes(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    constexpr int lastUnit = 4;
    // The unit is the floor of the base-1024 logarithm. For example, 1536 bytes gives unit 1, and
    // 1536 / 1024 = 1.5 gives "1.5 KB".
    int unit = static_cast<int>(std::floor(std::log(static_cast<double>(bytes)) / std::log(1024.0)));
    unit = std::clamp(unit, 0, lastUnit);
    const double value = static_cast<double>(bytes) / std::pow(1024.0, unit);
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString formatSpeed(double bytesPerSecond)
{
    if (!std::isfinite(bytesPerSecond) || !(bytesPerSecond > 0))
        return QStringLiteral("0 B/s");
    const double whole = std::trunc(bytesPerSecond);
    // Rates at or beyond the edge of qint64's range are capped at its maximum instead of being
    // converted.
    const qint64 bytes = whole >= 9.2e18 ? std::numeric_limits<qint64>::max() : static_cast<qint64>(whole);
    return formatBytes(bytes) + QStringLiteral("/s");
}
