#pragma once

#include <QString>

// "0 B", "1.0 KB", "1.5 MB": binary units with one decimal. Counts of 1024^5 and
// more stay in TB ("1024.0 TB", "2048.0 TB", ...).
[[nodiscard]] QString formatBytes(qint64 bytes);

// formatBytes of the truncated rate followed by "/s"; "0 B/s" for rates that are
// not above zero and for values that are not finite.
[[nodiscard]] QString formatSpeed(double bytesPerSecond);
