/*
 * Small terminal helpers: detecting a terminal, neutralising control characters, writing UTF-8
 * with a flush, and formatting a progress bar.
 */
#include "terminal.h"

#include "utils/formatters.h"

#include <QByteArray>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Terminal {

bool isInteractive(FILE *stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream));
#else
    return isatty(fileno(stream));
#endif
}

QString plain(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        // Checks each UTF-16 unit against C0 controls (tab and newline included), DEL and C1
        // controls, and the bidirectional embedding, override and isolate marks.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            c = QLatin1Char('?');
    }
    return result;
}

void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString progressLine(const QString &name, double progress, double bytesPerSecond, const QString &extra)
{
    constexpr int barWidth = 24;
    // Clamping keeps the bar's counts between 0 and 24: progress 0.42 fills int(10.08) = 10 cells,
    // leaves 14 dashes and shows " 42.0%".
    const double clamped = std::clamp(progress, 0.0, 1.0);
    const int filled = int(clamped * barWidth);
    QString line = name.left(40);
    line += QStringLiteral("  %1%  [").arg(clamped * 100.0, 5, 'f', 1);
    line += QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('-'));
    line += QStringLiteral("]  ") + formatSpeed(bytesPerSecond);
    if (!extra.isEmpty())
        line += QStringLiteral("  ") + extra;
    return line;
}

} // namespace Terminal
