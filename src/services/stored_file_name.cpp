/*
 * Turns a name given by a sender into one that is safe to store. It takes the base name, replaces
 * unsafe characters one for one with "_", uses a fallback for blank or dot names, optionally puts
 * "_" before Windows device names, and cuts the result to 255 UTF-8 bytes while keeping a short
 * extension. numberedFileName builds " (n)" alternatives under the same byte limit, and the last
 * two functions create and recognise hidden partial-receive names.
 */
#include "stored_file_name.h"

#include "wire_format.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

constexpr qsizetype maxNameBytes = 255; // the common limit of Linux, macOS and Windows file systems
constexpr qsizetype maxKeptExtensionBytes = 32;

bool isUnsafeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?': case u'*':
        return true;
    default:
        break;
    }
    // Besides control characters and DEL, U+202A..U+202E and U+2066..U+2069 are the bidirectional
    // embedding, override and isolate marks.
    return u < 0x20 || u == 0x7F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isWindowsReservedName(const QString &name)
{
    // The optional "\..*" tail also catches names such as "con.txt" or "NUL.tar.gz", and matching
    // ignores case.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

// Position of the extension's dot, or -1; a leading dot (".profile") starts no extension.
qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

// The longest prefix of text that is at most maxBytes in UTF-8, cut between characters.
QString utf8Prefix(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured as one character so that a cut never splits it; an unpaired
        // surrogate is counted on its own.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        // Each character is measured in UTF-8: ASCII takes 1 byte, "é" takes 2, and an emoji
        // stored as a pair takes 4.
        const qsizetype size = text.mid(i, units).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

QString fitToMaxBytes(const QString &name)
{
    if (name.toUtf8().size() <= maxNameBytes)
        return name;
    const qsizetype dot = extensionStart(name);
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    // An extension of more than 32 bytes is treated as part of the name and may be cut. For
    // example, a 300-byte stem plus ".txt" keeps ".txt" and 251 bytes of the stem.
    if (!extension.isEmpty() && extension.toUtf8().size() <= maxKeptExtensionBytes)
        return utf8Prefix(name.left(dot), maxNameBytes - extension.toUtf8().size()) + extension;
    return utf8Prefix(name, maxNameBytes);
}

} // namespace

QString storedFileName(const QString &rawName, bool windowsRules)
{
    QString name = WireFormat::baseName(rawName);
    for (QChar &c : name) {
        if (isUnsafeCharacter(c))
            c = QLatin1Char('_');
    }
    // This runs after replacement. A name made only of spaces becomes "received_file", while a
    // name made only of unsafe characters stays as a row of underscores.
    if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("received_file");
    if (windowsRules && isWindowsReservedName(name))
        name.prepend(QLatin1Char('_'));
    return fitToMaxBytes(name);
}

QString numberedFileName(const QString &storedName, int n)
{
    if (n <= 0)
        return storedName;
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = extensionStart(storedName);
    const QString stem = dot >= 0 ? storedName.left(dot) : storedName;
    const QString extension = dot >= 0 ? storedName.mid(dot) : QString();
    // Keep within the length limit: shorten the stem, never the number or the extension.
    const qsizetype room = maxNameBytes - suffix.toUtf8().size() - extension.toUtf8().size();
    // For example, n = 2 on "report.pdf" gives "report (2).pdf". The stem gets whatever the suffix
    // and extension leave of the 255 bytes, with a floor of 1.
    return utf8Prefix(stem, std::max<qsizetype>(room, 1)) + suffix + extension;
}

bool isPartialReceiveFileName(const QString &fileName)
{
    return fileName.startsWith(QStringLiteral(".quillbay-")) && fileName.endsWith(QStringLiteral(".part"));
}

QString newPartialReceiveFileName()
{
    // The random 64-bit value is written as 16 lowercase hex digits, padded with leading zeros.
    return QStringLiteral(".quillbay-%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}
