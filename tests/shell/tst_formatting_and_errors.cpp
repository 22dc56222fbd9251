/*
 * Tests the byte and speed formatters and the mapping from raw engine failure texts to readable
 * messages. formatBytes divides by 1024 through B, KB, MB, GB and TB, stopping at TB, and prints
 * one decimal. Zero and negative sizes give a bare "0 B". formatSpeed does the same with "/s",
 * after truncating to whole bytes. getCleanErrorMessage matches known phrases regardless of case,
 * with a fixed priority when several appear. It returns the matched message in the chosen language
 * and returns unmatched text unchanged.
 */
#include "utils/error_handler.h"
#include "utils/formatters.h"
#include "utils/localization.h"

#include <QTest>

#include <limits>

class FormattingAndErrorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // 2^40 bytes.
        const qint64 tebibyte = Q_INT64_C(1) << 40;
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("negative") << qint64(-5) << "0 B";
        // Only sizes at or below zero get the bare "0 B"; one byte already prints a decimal.
        QTest::newRow("one byte") << qint64(1) << "1.0 B";
        QTest::newRow("just under a KB") << qint64(1023) << "1023.0 B";
        QTest::newRow("1 KB") << qint64(1024) << "1.0 KB";
        QTest::newRow("1.5 KB") << qint64(1536) << "1.5 KB";
        // 1048575 / 1024 = 1023.999..., so the unit stays KB and rounding to one decimal prints
        // 1024.0.
        QTest::newRow("just under a MB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("just under a GB") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("1 GB") << qint64(1073741824) << "1.0 GB";
        QTest::newRow("1 TB") << tebibyte << "1.0 TB";
        // 2^50 bytes is 1024 TB, and there is no larger unit to move to.
        QTest::newRow("1024^5 stays in TB") << tebibyte * 1024 << "1024.0 TB";
        // (2^63 − 1) / 2^40 is just under 2^23 = 8388608, which rounds to 8388608.0 TB.
        QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << "8388608.0 TB";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(::formatBytes(bytes), expected);
    }

    void formatSpeed_data()
    {
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0 B/s";
        QTest::newRow("negative") << -3.0 << "0 B/s";
        // 0.9 truncates to 0, which takes the "0 B/s" form.
        QTest::newRow("under one byte") << 0.9 << "0 B/s";
        QTest::newRow("1 KB/s") << 1024.0 << "1.0 KB/s";
        // 1536.9 truncates to 1536, and 1536 / 1024 = 1.5.
        QTest::newRow("truncated before formatting") << 1536.9 << "1.5 KB/s";
        // Non-finite speeds also give "0 B/s" instead of printing NaN or inf.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0 B/s";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0 B/s";
        QTest::newRow("minus infinite") << -std::numeric_limits<double>::infinity() << "0 B/s";
    }

    void formatSpeed()
    {
        QFETCH(double, bytesPerSecond);
        QFETCH(QString, expected);
        QCOMPARE(::formatSpeed(bytesPerSecond), expected);
    }

    // Raw failure texts as the engine produces them, and the message each one shows.
    void readableErrorMessages_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        const QString reset = "Connection lost. The other device may have canceled or closed the app.";
        const QString refused = "Connection refused. Make sure the receiver is ready on the Receive screen.";
        const QString unreachable = "Network unreachable. Check your Wi-Fi network settings.";
        const QString timeout = "Receiver could not be reached on port 8888. Keep the Receive screen open, connect both "
                                "devices to the same local network, and try another receiver IP if shown.";
        const QString osError = "Network protocol error. Make sure both devices are on the same Wi-Fi network.";
        const QString eof = "Connection lost before file transfer completed (Unexpected EOF)";

        // An empty raw text gets the generic unknown-error message.
        QTest::newRow("empty") << "" << "An unknown transfer error occurred.";
        QTest::newRow("refused")
            << "SocketException: Connection refused (Connection refused)" << refused;
        QTest::newRow("reset by peer")
            << "SocketException: Connection reset by peer (The remote host closed the connection)" << reset;
        QTest::newRow("broken pipe")
            << "SocketException: Broken pipe (The remote host closed the connection)" << reset;
        QTest::newRow("network unreachable")
            << "SocketException: Network is unreachable (Network unreachable)" << unreachable;
        QTest::newRow("host down") << "SocketException: Host is down (Host unreachable)" << unreachable;
        // The bare upper-case code maps to the same message as the socket text.
        QTest::newRow("raw network_unreachable") << "NETWORK_UNREACHABLE" << unreachable;
        QTest::newRow("connect timed out")
            << "SocketException: Connection timed out (Socket operation timed out)" << timeout;
        // A timeout from an unfinished future shows the same message as a socket connect timeout.
        QTest::newRow("future timeout")
            << "TimeoutException after 0:01:00.000000: Future not completed" << timeout;
        QTest::newRow("early end") << "EOFException: Unexpected EOF" << eof;
        // The receiver's event key and the EOF exception text both map to the EOF message.
        QTest::newRow("receiver's early end event") << "error_unexpected_eof" << eof;
        QTest::newRow("os error") << "SocketException: OS Error: Bad file descriptor, errno = 9" << osError;
        QTest::newRow("rejected") << "Connection rejected by the target device" << "The connection request was rejected by the target device.";
        QTest::newRow("busy in capitals") << "Receiver is BUSY" << "Sorry, the target device is busy with another connection.";

        // Earlier rows win when a text holds several phrases.
        QTest::newRow("refused beats os error") << "SocketException: OS Error: Connection refused, errno = 111" << refused;
        // An OS error text that also contains "Connection timed out" is shown as the timeout
        // message.
        QTest::newRow("timed out beats os error") << "SocketException: OS Error: Connection timed out, errno = 110" << timeout;
        // "connection reset by peer" in lower case still matches, and it takes priority over
        // "Busy" in the same text.
        QTest::newRow("reset beats busy") << "Busy socket: connection reset by peer" << reset;

        // Anything else is shown as it came, prefix, case and spaces included.
        QTest::newRow("unmatched") << "Receiver did not confirm file save." << "Receiver did not confirm file save.";
        // The "Exception:" prefix and the two trailing spaces are kept.
        QTest::newRow("unmatched with prefix") << "Exception: Disk Full  " << "Exception: Disk Full  ";
    }

    void readableErrorMessages()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        // English is selected, so the expected values are the English messages.
        QCOMPARE(getCleanErrorMessage(AppLanguage::enUS, raw), expected);
    }

    void errorsFollowTheSelectedLanguage()
    {
        // The expected value is looked up by key in the table, so this check does not depend on
        // the Arabic wording itself.
        QCOMPARE(getCleanErrorMessage(AppLanguage::ar, "SocketException: Connection refused (Connection refused)"),
                 AppTranslations::tr(AppLanguage::ar, "error_connection_refused"));
        QCOMPARE(getCleanErrorMessage(AppLanguage::de, ""), AppTranslations::tr(AppLanguage::de, "error_unknown"));
        // This guards the checks above: without it, they would also pass if Arabic simply fell
        // back to English.
        QVERIFY(AppTranslations::tr(AppLanguage::ar, "error_connection_refused")
                != AppTranslations::tr(AppLanguage::enUS, "error_connection_refused"));
        // An unmatched text stays in the language it was written in.
        QCOMPARE(getCleanErrorMessage(AppLanguage::ar, "Receiver did not confirm file save."),
                 QStringLiteral("Receiver did not confirm file save."));
    }
};

QTEST_GUILESS_MAIN(FormattingAndErrorsTest)
#include "tst_formatting_and_errors.moc"
