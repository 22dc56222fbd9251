// Stored names of received files, and the questions about this machine.
#include "services/local_machine.h"
#include "services/stored_file_name.h"

#include <QStandardPaths>
#include <QTest>

using namespace LocalMachine;

// Pure checks of file naming, address ranking and the local save folder. getIpAddresses is given
// explicit lists here, so no real interfaces are read.
class LocalFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The windows column turns on the reserved-device-name rule. con and COM7 get a leading
    // underscore only when it is true, while COM0, console and nul without it stay as they are.
    void storedNames_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("stored");
        // Only the last path component survives. Each character outside the allowed set then
        // becomes one underscore, so "a:b?" turns into "a_b_".
        QTest::newRow("path and unsafe characters") << "../x/a:b?.txt" << false << "a_b_.txt";
        QTest::newRow("backslash path") << "C:\\Users\\u\\report.pdf" << false << "report.pdf";
        QTest::newRow("all reserved characters") << "<>:\"|?*.bin" << false << "_______.bin";
        // Names that end up empty, blank, "." or ".." become received_file, while three dots count
        // as an ordinary name.
        QTest::newRow("blank") << "   " << false << "received_file";
        QTest::newRow("empty") << "" << false << "received_file";
        QTest::newRow("trailing slash") << "dir/" << false << "received_file";
        QTest::newRow("spaces kept") << " a b.txt " << false << " a b.txt ";
        QTest::newRow("dot") << "." << false << "received_file";
        QTest::newRow("dot dot") << ".." << false << "received_file";
        QTest::newRow("dot dot after path") << "a/.." << false << "received_file";
        QTest::newRow("three dots are a name") << "..." << false << "...";
        QTest::newRow("controls") << QStringLiteral("a\nb\tc\u007f.txt") << false << "a_b_c_.txt";
        QTest::newRow("bidi override hides extension")
            << QString::fromUtf8("invoice\u202Etxt.exe") << false << "invoice_txt.exe";
        QTest::newRow("bidi isolates") << QString::fromUtf8("\u2066x\u2069.png") << false << "_x_.png";
        // Unicode bidi override and isolate characters become underscores like control characters,
        // whereas Arabic and CJK letters and inner spaces pass through.
        QTest::newRow("other unicode kept") << QString::fromUtf8("صورة 日本.jpg") << false
                                            << QString::fromUtf8("صورة 日本.jpg");
        QTest::newRow("reserved device name on windows") << "con.txt" << true << "_con.txt";
        QTest::newRow("reserved port on windows") << "COM7" << true << "_COM7";
        QTest::newRow("not reserved: longer") << "console.txt" << true << "console.txt";
        QTest::newRow("not reserved: COM0") << "COM0.txt" << true << "COM0.txt";
        QTest::newRow("reserved only on windows") << "nul" << false << "nul";
    }

    void storedNames()
    {
        QFETCH(QString, raw);
        QFETCH(bool, windows);
        QFETCH(QString, stored);
        QCOMPARE(storedFileName(raw, windows), stored);
    }

    void longNamesFitTheFileSystem()
    {
        // 300 two-byte characters with an extension: cut to 255 bytes, extension kept.
        const QString longName = QString(300, QChar(0x00e9)) + QStringLiteral(".jpeg");
        // Taking 255 bytes less the 5 of ".jpeg" leaves 250 bytes for the stem. That is exactly
        // 125 two-byte characters, so the expected size is 255.
        const QString stored = storedFileName(longName);
        QVERIFY(stored.toUtf8().size() <= 255);
        QVERIFY(stored.endsWith(QStringLiteral(".jpeg")));
        QCOMPARE(stored.toUtf8().size(), 254 + 5 - 4); // whole characters only

        // Adding " (12)" must shorten the stem again so that the numbered name still fits in 255
        // bytes.
        const QString numbered = numberedFileName(stored, 12);
        QVERIFY(numbered.toUtf8().size() <= 255);
        QVERIFY(numbered.endsWith(QStringLiteral(" (12).jpeg")));
    }

    void numberedNames()
    {
        // Counter 0 leaves the name unchanged. The number goes only before the last dot, and a
        // leading dot alone does not count as an extension.
        QCOMPARE(numberedFileName(QStringLiteral("a.txt"), 0), QStringLiteral("a.txt"));
        QCOMPARE(numberedFileName(QStringLiteral("a.txt"), 1), QStringLiteral("a (1).txt"));
        QCOMPARE(numberedFileName(QStringLiteral("archive.tar.gz"), 2), QStringLiteral("archive.tar (2).gz"));
        QCOMPARE(numberedFileName(QStringLiteral("README"), 3), QStringLiteral("README (3)"));
        QCOMPARE(numberedFileName(QStringLiteral(".profile"), 1), QStringLiteral(".profile (1)"));
        // Temporary names from newPartialReceiveFileName are recognized, while an ordinary ".part"
        // name is not.
        QVERIFY(isPartialReceiveFileName(newPartialReceiveFileName()));
        QVERIFY(!isPartialReceiveFileName(QStringLiteral("a.part")));
    }

    void addressScores_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("score");
        // WLAN and wlan0 score 30, Wi-Fi and wlp names 20, and wired names 15. Tunnel names score
        // 0, WSL -35, the hotspot -40, docker, bridge and virbr -50, and VirtualBox -70.
        QTest::newRow("WLAN") << "WLAN" << "10.0.0.5" << 30;
        QTest::newRow("Wi-Fi") << "Wi-Fi" << "192.168.1.20" << 20;
        QTest::newRow("Ethernet") << "Ethernet" << "192.168.1.30" << 15;
        QTest::newRow("Tailscale") << "Tailscale" << "100.64.0.1" << 0;
        QTest::newRow("vEthernet (WSL)") << "vEthernet (WSL)" << "172.20.0.1" << -35;
        QTest::newRow("hotspot") << "Local Area Connection* 10" << "192.168.137.1" << -40;
        QTest::newRow("VirtualBox") << "VirtualBox Host-Only Network" << "192.168.56.1" << -70;
        QTest::newRow("Wi-Fi as hotspot") << "Wi-Fi" << "192.168.137.1" << 0;
        QTest::newRow("linux wlan0") << "wlan0" << "192.168.1.9" << 30;
        QTest::newRow("linux wlp2s0") << "wlp2s0" << "192.168.1.9" << 20;
        QTest::newRow("linux enp3s0") << "enp3s0" << "192.168.1.9" << 15;
        QTest::newRow("linux eth0") << "eth0" << "192.168.1.9" << 15;
        QTest::newRow("docker0") << "docker0" << "172.17.0.1" << -50;
        QTest::newRow("bridge") << "br-1a2b3c" << "172.18.0.1" << -50;
        QTest::newRow("virbr0") << "virbr0" << "192.168.122.1" << -50;
        QTest::newRow("tailscale0") << "tailscale0" << "100.64.0.2" << 0;
        QTest::newRow("wireguard") << "wg0" << "10.8.0.2" << 0;
    }

    void addressScores()
    {
        QFETCH(QString, interfaceName);
        QFETCH(QString, ip);
        QFETCH(int, score);
        QCOMPARE(scoreAddress(interfaceName, ip), score);
    }

    void ranking()
    {
        const QList<InterfaceAddress> interfaces{
            {QStringLiteral("lo"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("Ethernet"), QStringLiteral("192.168.1.30")},
            {QStringLiteral("Ethernet"), QStringLiteral("fe80::1")},
            {QStringLiteral("Ethernet"), QStringLiteral("169.254.10.10")},
            {QStringLiteral("docker0"), QStringLiteral("172.17.0.1")},
            {QStringLiteral("WLAN"), QStringLiteral("10.0.0.5")},
            {QStringLiteral("WLAN"), QStringLiteral("10.0.0.6")},
            {QStringLiteral("Wi-Fi"), QStringLiteral("192.168.1.20")},
            {QStringLiteral("Other"), QStringLiteral("10.0.0.6")}, // again, scored lower
            {QStringLiteral("tun0"), QStringLiteral("2001:db8::5")},
        };
        // ignoreMessage both requires this info line naming the top address and keeps it out of
        // the test log.
        QTest::ignoreMessage(QtInfoMsg, "Selected best desktop IP: 10.0.0.5 on interface: WLAN (score: 30)");
        QCOMPARE(getIpAddresses(interfaces),
                 QStringList({"10.0.0.5", "10.0.0.6", "192.168.1.20", "192.168.1.30", "172.17.0.1"}));

        // Nothing usable: an empty list and no selection line.
        QCOMPARE(getIpAddresses({{QStringLiteral("lo"), QStringLiteral("127.0.0.1")},
                                 {QStringLiteral("eth0"), QStringLiteral("169.254.10.10")}}),
                 QStringList());
    }

    // Test mode points QStandardPaths at test locations, so the ShareFiles folder is created
    // there. A second call returns the same path.
    void saveDirectoryIsCreated()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString path = getSaveDirectory();
        QVERIFY(path.endsWith(QStringLiteral("/ShareFiles")));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(getSaveDirectory(), path);
        QVERIFY(!getDeviceName().isEmpty());
    }
};

QTEST_GUILESS_MAIN(LocalFilesTest)
#include "tst_local_files.moc"
