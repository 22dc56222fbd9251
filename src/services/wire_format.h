#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The bytes that sender and receiver exchange over one TCP connection, one file each.
// Integers are big-endian two's complement; texts are UTF-8 preceded by their length.
namespace WireFormat {

inline constexpr qint32 handshakeMagic = 0x7FFFFFFF;
inline constexpr qint32 commandSendFile = 1;

// The receiver's one-byte answers.
inline constexpr quint8 responseAccepted = 1;
inline constexpr quint8 responseRejected = 2;
inline constexpr quint8 responseBusy = 3;
inline constexpr quint8 saveConfirmed = 2;

// A legacy request starts with the file name's length, which must lie in 1..1024.
inline constexpr qint32 legacyMaxNameLength = 1024;

// Limits the receiver puts on what a peer declares, checked before anything is allocated.
inline constexpr qint32 maxDeviceNameTextBytes = 64 * 1024;
inline constexpr qint32 maxFileNameBytes = 4 * 1024;

struct DeviceNameFields
{
    QString deviceName;
    QString batchId;
    qint64 batchCount = 1;
    qint64 currentIndex = 1;

    friend bool operator==(const DeviceNameFields &, const DeviceNameFields &) = default;
};

[[nodiscard]] QByteArray encodeInt32(qint32 value);
[[nodiscard]] QByteArray encodeInt64(qint64 value);
[[nodiscard]] qint32 decodeInt32(const QByteArray &bytes); // exactly 4 bytes
[[nodiscard]] qint64 decodeInt64(const QByteArray &bytes); // exactly 8 bytes

// The device name, with "|B:id|C:count|I:index" when the file belongs to a batch.
[[nodiscard]] QString deviceNameText(const QString &deviceName, const QString &batchId, qint64 batchCount,
                                     qint64 currentIndex);
[[nodiscard]] DeviceNameFields parseDeviceNameText(const QString &text);

// A decimal count as the batch fields carry it: an optional sign and ASCII digits that
// fit 64 bits; anything else is no count.
[[nodiscard]] std::optional<qint64> parseCount(const QString &text);

// Magic, command type 1, the text's length, then the text itself.
[[nodiscard]] QByteArray encodeRequest(const QString &deviceNameText);

// Name length, name, 64-bit size.
[[nodiscard]] QByteArray encodeFileHeader(const QString &fileName, qint64 fileSize);

// The last piece of a path split at every "/" and "\".
[[nodiscard]] QString baseName(const QString &path);

// Strict UTF-8 decoding; nothing when the bytes are not valid UTF-8.
[[nodiscard]] std::optional<QString> decodeUtf8(const QByteArray &bytes);

} // namespace WireFormat
