/*
 * Tests WireFormat's big-endian integer encoding, the request and file-header byte layouts, and
 * the device-name text that carries batch details. deviceNameText appends "|B:", "|C:" and "|I:"
 * pieces to the name when a batch id is given. parseDeviceNameText reads those pieces back, taking
 * count and index as 1 when they are missing or unparseable. The table rows pin down its edge
 * cases: overflow, signs, spaces, repeated pieces and non-ASCII digits. decodeUtf8 is strict and
 * yields nullopt for any malformed input instead of a partial string.
 */
#include "services/wire_format.h"

#include <QTest>

using namespace WireFormat;

class WireFormatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedExampleBytes()
    {
        // "PC" sends a.txt (hello) as file 1 of a batch of 2 with id b1.
        const QString text = deviceNameText(QStringLiteral("PC"), QStringLiteral("b1"), 2, 1);
        // The batch pieces follow the device name in the order id, count, index.
        QCOMPARE(text, QStringLiteral("PC|B:b1|C:2|I:1"));
        // The request is the handshake magic, a 32-bit 1, the text's byte length 0x0F = 15, and
        // then those 15 bytes.
        QCOMPARE(encodeRequest(text),
                 QByteArray::fromHex("7FFFFFFF 00000001 0000000F 50437C423A62317C433A327C493A31"));
        // A file header is the name's 32-bit length 5, the name bytes, and the size as a 64-bit
        // value.
        QCOMPARE(encodeFileHeader(QStringLiteral("a.txt"), 5),
                 QByteArray::fromHex("00000005 612E747874 0000000000000005"));

        // Without a batch the text is the bare name.
        QCOMPARE(encodeRequest(deviceNameText(QStringLiteral("PC"), {}, 2, 1)),
                 QByteArray::fromHex("7FFFFFFF 00000001 00000002 5043"));
    }

    void integers()
    {
        QCOMPARE(encodeInt32(-1), QByteArray::fromHex("FFFFFFFF"));
        // 0x401 = 4·256 + 1 = 1025, which shows the most significant byte comes first.
        QCOMPARE(decodeInt32(QByteArray::fromHex("00000401")), 1025);
        QCOMPARE(decodeInt32(QByteArray::fromHex("7FFFFFFF")), handshakeMagic);
        const qint64 big = (qint64(5) << 32) + 7; // beyond 4 GiB
        // The high word holds 5 and the low word holds 7, so sizes above 32 bits are not cut down.
        QCOMPARE(encodeInt64(big), QByteArray::fromHex("0000000500000007"));
        QCOMPARE(decodeInt64(encodeInt64(big)), big);
        // Decoding is signed, so all bits set reads as -1.
        QCOMPARE(decodeInt64(QByteArray::fromHex("FFFFFFFFFFFFFFFF")), qint64(-1));
    }

    void parsesDeviceNameText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("batchId");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("index");
        // When a piece is absent or fails to parse, count and index come out as 1.
        QTest::newRow("batch") << "PC|B:b1|C:2|I:1" << "PC" << "b1" << 2ll << 1ll;
        QTest::newRow("bare name") << "My PC" << "My PC" << "" << 1ll << 1ll;
        QTest::newRow("pipe without batch kept whole") << "A|B|C" << "A|B|C" << "" << 1ll << 1ll;
        QTest::newRow("unknown piece ignored") << "PC|X:9|B:b1" << "PC" << "b1" << 1ll << 1ll;
        // "C:abc" falls back to 1, while "I:2" in the same text is still read.
        QTest::newRow("empty id, bad count") << "PC|B:|C:abc|I:2" << "PC" << "" << 1ll << 2ll;
        QTest::newRow("later piece overrides") << "PC|B:a|B:b|I:2|I:3" << "PC" << "b" << 1ll << 3ll;
        // A leading sign is accepted, and a negative index is kept as written.
        QTest::newRow("signed counts") << "PC|B:x|C:+4|I:-2" << "PC" << "x" << 4ll << -2ll;
        // 2^63 does not fit in qint64, so the count falls back to 1 instead of wrapping.
        QTest::newRow("count too large for 64 bits") << "PC|B:x|C:9223372036854775808" << "PC" << "x" << 1ll << 1ll;
        QTest::newRow("largest count") << "PC|B:x|C:9223372036854775807" << "PC" << "x"
                                        << std::numeric_limits<qint64>::max() << 1ll;
        // A space before or after the digits makes the piece invalid for both count and index.
        QTest::newRow("spaces are not digits") << "PC|B:x|C: 3|I:3 " << "PC" << "x" << 1ll << 1ll;
        QTest::newRow("sign alone") << "PC|B:x|C:-|I:+" << "PC" << "x" << 1ll << 1ll;
        // Only ASCII digits are accepted; a digit from another script falls back to 1.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("PC|B:x|C:\u0663") << "PC" << "x" << 1ll << 1ll;
        QTest::newRow("empty device name") << "|B:x|C:2|I:2" << "" << "x" << 2ll << 2ll;
    }

    void parsesDeviceNameText()
    {
        QFETCH(QString, text);
        QFETCH(QString, device);
        QFETCH(QString, batchId);
        QFETCH(qint64, count);
        QFETCH(qint64, index);
        // Each field is compared separately so that a failure names the field that differs.
        const DeviceNameFields fields = parseDeviceNameText(text);
        QCOMPARE(fields.deviceName, device);
        QCOMPARE(fields.batchId, batchId);
        QCOMPARE(fields.batchCount, count);
        QCOMPARE(fields.currentIndex, index);
    }

    void roundTripsBatchFields()
    {
        const QString text = deviceNameText(QStringLiteral("Desk"), QStringLiteral("1734000000000000-0"), 40, 39);
        // The id contains a '-', and count 40 with index 39 survive the round trip unchanged.
        QCOMPARE(parseDeviceNameText(text),
                 (DeviceNameFields{QStringLiteral("Desk"), QStringLiteral("1734000000000000-0"), 40, 39}));
    }

    void baseNames()
    {
        QCOMPARE(baseName(QStringLiteral("C:\\data\\photo.jpg")), QStringLiteral("photo.jpg"));
        QCOMPARE(baseName(QStringLiteral("/tmp/x/a.txt")), QStringLiteral("a.txt"));
        // Both '/' and '\' act as separators, so a trailing separator leaves an empty base name.
        QCOMPARE(baseName(QStringLiteral("../x\\y/")), QString());
        QCOMPARE(baseName(QStringLiteral("plain")), QStringLiteral("plain"));
    }

    void strictUtf8()
    {
        QCOMPARE(decodeUtf8(QByteArray("caf\xc3\xa9")), QString::fromUtf8("caf\u00e9"));
        // A leading byte-order mark is not stripped; it stays as U+FEFF.
        QCOMPARE(decodeUtf8(QByteArray("\xef\xbb\xbf" "x")), QString(QChar(0xfeff)) + QLatin1Char('x'));
        // One invalid byte makes the whole result nullopt, not just the part before it.
        QCOMPARE(decodeUtf8(QByteArray("bad\xff")), std::nullopt);
        QCOMPARE(decodeUtf8(QByteArray("\xc0\xaf")), std::nullopt);     // overlong "/"
        QCOMPARE(decodeUtf8(QByteArray("\xed\xa0\x80")), std::nullopt);  // a lone surrogate
        QCOMPARE(decodeUtf8(QByteArray("cut\xe2\x82")), std::nullopt);   // truncated sequence
    }
};

QTEST_GUILESS_MAIN(WireFormatTest)
#include "tst_wire_format.moc"
