#pragma once

#include <QString>

#include <cstdio>

namespace Terminal {

[[nodiscard]] bool isInteractive(FILE *stream);

// Text from the network made harmless for a terminal: control characters (escape
// sequences among them) are shown as "?".
[[nodiscard]] QString plain(const QString &text);

// Writes text as UTF-8 and flushes, so lines reach pipes at once.
void write(FILE *stream, const QString &text);

// "name   42.0%  [########------------]  3.1 MB/s" for a progress line.
[[nodiscard]] QString progressLine(const QString &name, double progress, double bytesPerSecond,
                                   const QString &extra = {});

} // namespace Terminal
