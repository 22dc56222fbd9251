/*
 * Encodes and decodes the pieces of the transfer protocol. These are fixed-width big-endian
 * integers, the request with its magic and command, the file header, and the device-name text that
 * can carry batch fields as "|B:", "|C:" and "|I:" pieces. When parsing those fields, a missing or
 * bad value falls back to its default instead of failing.
 */
#include "wire_format.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

namespace WireFormat {

QByteArray encodeInt32(qint32 value)
{
    // Qt::Uninitialized skips zero-filling, since qToBigEndian writes all 4 bytes.
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray encodeInt64(qint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

qint32 decodeInt32(const QByteArray &bytes)
{
    // This is only a debug-build assertion; callers must themselves pass exactly 4 bytes.
    Q_ASSERT(bytes.size() == 4);
    return qFromBigEndian<qint32>(bytes.constData());
}

qint64 decodeInt64(const QByteArray &bytes)
{
    Q_ASSERT(bytes.size() == 8);
    return qFromBigEndian<qint64>(bytes.constData());
}

QString deviceNameText(const QString &deviceName, const QString &batchId, qint64 batchCount, qint64 currentIndex)
{
    // Without a batch id the text is the bare name, e.g. "Desk"; with one it looks like
    // "Desk|B:x|C:3|I:2".
    if (batchId.isEmpty())
        return deviceName;
    return deviceName + QStringLiteral("|B:") + batchId + QStringLiteral("|C:") + QString::number(batchCount)
        + QStringLiteral("|I:") + QString::number(currentIndex);
}

std::optional<qint64> parseCount(const QString &text)
{
    qsizetype start = 0;
    // An empty text, or a sign with nothing after it, leaves start equal to the size and is
    // rejected next.
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        // Only ASCII digits pass, so " 3" or "1 2" is no count; toLongLong then reports failure
        // for values beyond 64 bits.
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

DeviceNameFields parseDeviceNameText(const QString &text)
{
    DeviceNameFields fields;
    // A text without "|B:" is taken whole as the name, even if it contains other "|" characters.
    if (!text.contains(QStringLiteral("|B:"))) {
        fields.deviceName = text;
        return fields;
    }
    // The text is split at every "|", so a device name containing "|" keeps only its first piece,
    // and a batch id cannot contain "|".
    const QStringList pieces = text.split(QLatin1Char('|'));
    fields.deviceName = pieces.first();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        const QString rest = piece.mid(2);
        if (piece.startsWith(QStringLiteral("B:")))
            fields.batchId = rest;
        else if (piece.startsWith(QStringLiteral("C:")))
            fields.batchCount = parseCount(rest).value_or(1);
        else if (piece.startsWith(QStringLiteral("I:")))
            fields.currentIndex = parseCount(rest).value_or(1);
    }
    return fields;
}

QByteArray encodeRequest(const QString &deviceNameText)
{
    const QByteArray text = deviceNameText.toUtf8();
    // The request is three 4-byte fields (magic, command, length) followed by the UTF-8 text: 12
    // bytes plus the text.
    return encodeInt32(handshakeMagic) + encodeInt32(commandSendFile) + encodeInt32(qint32(text.size())) + text;
}

QByteArray encodeFileHeader(const QString &fileName, qint64 fileSize)
{
    const QByteArray name = fileName.toUtf8();
    return encodeInt32(qint32(name.size())) + name + encodeInt64(fileSize);
}

QString baseName(const QString &path)
{
    // lastIndexOf returns -1 when there is no separator, so cut + 1 is 0 and the whole path is
    // kept; "a/b\c" gives "c".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // A leading byte order mark is part of the text, not something to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace WireFormat
