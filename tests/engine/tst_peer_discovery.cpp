/*
 * Tests the UDP peer discovery of TransferService. The first tests cover the pure Announcement
 * helpers that build, parse and filter announcement datagrams. The rest start live services on a
 * loopback port and check what they report. Each live test picks a free UDP port, builds a config
 * with short silence and sweep times, and records the service's transfer events with
 * EventRecorder, checking event counts, order and fields. Discovery events reuse the transfer
 * event fields: fileName carries the device name and message carries its address. The QTRY macros
 * keep the event loop running while they wait, so datagrams and timers are handled.
 */
#include "test_support.h"

#include "services/announcement.h"
#include "services/settings_store.h"
#include "services/transfer_service.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace std::chrono_literals;

namespace {

// Binding to port 0 lets the OS pick an unused port. The probe socket closes on return, so the
// service under test can bind that port number next.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// The short silence limit and sweep interval let a device's loss be seen within a fraction of a
// second, instead of the test waiting on a long timeout. Port 0 for the server asks for any free
// TCP port.
TransferServiceConfig engineConfig(quint16 discoveryPort)
{
    TransferServiceConfig config;
    config.listenAddress = QHostAddress::LocalHost;
    config.serverPort = 0;
    config.discoveryPort = discoveryPort;
    config.settings = std::make_shared<MemorySettingsStore>();
    config.deviceSilenceLimit = 300ms;
    config.deviceSweepInterval = 100ms;
    return config;
}

} // namespace

class PeerDiscoveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected values show the rules. The announcement is the fixed prefix, name and address
    // joined by colons. ':' and ' ' in a name become '_', so the name cannot add extra
    // colon-separated pieces. The broadcast address replaces the last of four octets with 255, and
    // input without four parts gives nullopt.
    void announcementFormat()
    {
        using namespace Announcement;
        QCOMPARE(encode(announcedName(QStringLiteral("My PC")), QStringLiteral("192.168.1.5")),
                 QByteArray("Kestrelix:My_PC:192.168.1.5"));
        QCOMPARE(announcedName(QStringLiteral("a:b c")), QStringLiteral("a_b_c"));
        QCOMPARE(subnetBroadcast(QStringLiteral("10.1.2.3")), QStringLiteral("10.1.2.255"));
        QCOMPARE(subnetBroadcast(QStringLiteral("10.1.2")), std::nullopt);
    }

    // Each row gives a datagram, the address it came from, whether it should parse, and the
    // expected name and address. Together the rows show that the real source address overrides the
    // address in the text unless the source is empty or loopback. They also show that underscores
    // in the name turn back into spaces.
    void parsing_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ip");
        QTest::newRow("from its own address") << QByteArray("Kestrelix:My_PC:192.168.1.5") << "192.168.1.5" << true
                                              << "My PC" << "192.168.1.5";
        QTest::newRow("loopback source keeps the text") << QByteArray("Kestrelix:My_PC:192.168.1.5") << "127.0.0.1"
                                                        << true << "My PC" << "192.168.1.5";
        QTest::newRow("source wins") << QByteArray("Kestrelix:My_PC:192.168.1.5") << "192.168.1.7" << true << "My PC"
                                     << "192.168.1.7";
        QTest::newRow("no source") << QByteArray("Kestrelix:x:10.0.0.1") << "" << true << "x" << "10.0.0.1";
        QTest::newRow("underscores become spaces") << QByteArray("Kestrelix:my_pc:10.0.0.2") << "10.0.0.2" << true
                                                   << "my pc" << "10.0.0.2";
        // Only the first three colon-separated pieces are read. Because the source here is
        // loopback, the address comes from the text.
        QTest::newRow("extra pieces ignored") << QByteArray("Kestrelix:pc:10.0.0.3:junk") << "127.0.0.1" << true << "pc"
                                              << "10.0.0.3";
        QTest::newRow("two pieces") << QByteArray("Kestrelix:PC") << "10.0.0.4" << false << "" << "";
        QTest::newRow("other prefix") << QByteArray("Hello:PC:10.0.0.4") << "10.0.0.4" << false << "" << "";
        QTest::newRow("prefix case matters") << QByteArray("kestrelix:PC:10.0.0.4") << "10.0.0.4" << false << "" << "";
        QTest::newRow("not UTF-8") << QByteArray("Kestrelix:\xff\xfe:10.0.0.4") << "10.0.0.4" << false << "" << "";
        // The name is 4096 bytes, so the whole datagram is over 4 KiB; parse refuses it even
        // though its shape is valid.
        QTest::newRow("oversized") << QByteArray("Kestrelix:") + QByteArray(4096, 'a') + ":10.0.0.4" << "10.0.0.4"
                                   << false << "" << "";
        QTest::newRow("empty") << QByteArray() << "10.0.0.4" << false << "" << "";
    }

    void parsing()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, source);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QFETCH(QString, ip);
        // A parsed Peer is compared as a whole, which needs equality defined on
        // Announcement::Peer.
        const auto peer = Announcement::parse(datagram, source);
        QCOMPARE(peer.has_value(), valid);
        if (valid)
            QCOMPARE(*peer, (Announcement::Peer{name, ip}));
    }

    void usablePeerAddresses()
    {
        // The empty string, the all-zero address, the limited broadcast address and every
        // 127.x.x.x address are rejected, not just 127.0.0.1.
        for (const char *bad : {"", "0.0.0.0", "255.255.255.255", "127.0.0.1", "127.8.9.10"})
            QVERIFY2(!Announcement::isUsablePeerIp(QLatin1String(bad)), bad);
        for (const char *good : {"10.0.0.1", "192.168.1.5", "1.2.3.4"})
            QVERIFY2(Announcement::isUsablePeerIp(QLatin1String(good)), good);
    }

    // The listener only listens and the announcer is a full server. This checks that starting a
    // server starts announcing, that each repeated announcement adds to the count, and that
    // exactly one loss follows once announcements stop.
    void serverAnnouncesAndListenerFindsAndLosesIt()
    {
        const quint16 port = freeUdpPort();
        TransferServiceConfig listenerConfig = engineConfig(port);
        TransferService listener(listenerConfig);
        EventRecorder events(listener.transferEvents(), this);
        QVERIFY(QCoro::waitFor(listener.startDiscovery()));
        // A second start while already discovering still resolves true; the count check further
        // down shows it emits no second discoveryStarted.
        QVERIFY(QCoro::waitFor(listener.startDiscovery())); // again: nothing changes

        QTemporaryDir inbox;
        // The config is built in a lambda that is called immediately, so the announcer gets its
        // own copy with a device name and a fixed announced address, while the listener keeps its
        // own config.
        auto announcer = std::make_unique<TransferService>([&] {
            TransferServiceConfig config = engineConfig(port);
            config.deviceName = QStringLiteral("Desk PC");
            // The loopback /24 "broadcast" reaches every socket of this namespace.
            config.announcedAddresses = [] { return QStringList{QStringLiteral("127.0.0.9")}; };
            return config;
        }());
        // Announcing is tied to the server, not to construction: it is off until startServer
        // succeeds.
        QVERIFY(!announcer->isAnnouncing());
        QVERIFY(QCoro::waitFor(announcer->startServer(inbox.path())));
        QVERIFY(announcer->isAnnouncing());

        // Announced every second: a second announcement arrives too.
        QTRY_VERIFY_WITH_TIMEOUT(events.count(TransferStatus::deviceDiscovered) >= 2, 5000);
        const TransferEvent found = events.withStatus(TransferStatus::deviceDiscovered).first();
        QCOMPARE(found.fileName, QStringLiteral("Desk PC"));
        QCOMPARE(found.message, QStringLiteral("127.0.0.9"));
        // Discovered devices are reported with direction send, as targets to send to.
        QCOMPARE(found.direction, TransferDirection::send);
        QCOMPARE(events.statuses().first(), TransferStatus::discoveryStarted);
        QCOMPARE(events.count(TransferStatus::discoveryStarted), 1);

        // Silent from now on: lost once, after the silence limit.
        announcer.reset();
        QTRY_COMPARE(events.count(TransferStatus::deviceLost), 1);
        const TransferEvent lost = events.withStatus(TransferStatus::deviceLost).first();
        QCOMPARE(lost.fileName, QStringLiteral("Desk PC"));
        QCOMPARE(lost.message, QStringLiteral("127.0.0.9"));
        // Waiting longer than the 300 ms silence limit plus a 100 ms sweep checks that a device
        // that is already lost is not reported lost a second time.
        QTest::qWait(400);
        QCOMPARE(events.count(TransferStatus::deviceLost), 1);
    }

    // All bad datagrams are sent before one valid datagram. Seeing exactly one discovery, for the
    // valid one, shows each bad datagram was dropped without an event.
    void malformedDatagramsAreDropped()
    {
        const quint16 port = freeUdpPort();
        TransferService listener(engineConfig(port));
        EventRecorder events(listener.transferEvents(), this);
        QCoro::waitFor(listener.startDiscovery());
        // Waiting for discoveryStarted makes sure the socket is bound before datagrams are sent;
        // otherwise they could arrive before anyone listens.
        QTRY_COMPARE(events.count(TransferStatus::discoveryStarted), 1);

        QUdpSocket peer;
        // The bad inputs are: too few pieces, the wrong prefix, a name that is not valid UTF-8, an
        // oversized 3000-byte datagram and an empty datagram.
        for (const QByteArray &junk : {QByteArray("Kestrelix:PC"), QByteArray("Other:PC:10.0.0.1"),
                                       QByteArray("Kestrelix:\xc3\x28:10.0.0.1"), QByteArray(3000, 'K'), QByteArray()})
            peer.writeDatagram(junk, QHostAddress::LocalHost, port);
        // The valid datagram comes from loopback, so its address is taken from the text, and the
        // underscore in its name turns back into a space.
        peer.writeDatagram("Kestrelix:Good_One:10.0.0.1", QHostAddress::LocalHost, port);
        QTRY_COMPARE(events.count(TransferStatus::deviceDiscovered), 1);
        QCOMPARE(events.withStatus(TransferStatus::deviceDiscovered).first().fileName, QStringLiteral("Good One"));
        QCOMPARE(events.withStatus(TransferStatus::deviceDiscovered).first().message, QStringLiteral("10.0.0.1"));
    }

    void stopAndStartAgain()
    {
        const quint16 port = freeUdpPort();
        TransferServiceConfig config = engineConfig(port);
        // The silence limit is raised so that any deviceLost seen here could only come from
        // stopping, not from the sweep.
        config.deviceSilenceLimit = 60s; // nothing expires during this test
        TransferService listener(config);
        EventRecorder events(listener.transferEvents(), this);
        QCoro::waitFor(listener.startDiscovery());
        QUdpSocket peer;
        peer.writeDatagram("Kestrelix:A:10.0.0.1", QHostAddress::LocalHost, port);
        QTRY_COMPARE(events.count(TransferStatus::deviceDiscovered), 1);

        QVERIFY(QCoro::waitFor(listener.stopDiscovery()));
        QVERIFY(!listener.isDiscovering());
        QVERIFY(QCoro::waitFor(listener.startDiscovery()));
        QTRY_COMPARE(events.count(TransferStatus::discoveryStarted), 2);
        // The last two events must be the stop followed by the new start, with no deviceLost
        // between them: stopping clears the device list without reporting a loss.
        QCOMPARE(events.statuses().mid(events.events.size() - 2),
                 (QList<TransferStatus>{TransferStatus::discoveryStopped, TransferStatus::discoveryStarted}));
        QCOMPARE(events.count(TransferStatus::deviceLost), 0);

        // The list starts empty: the device is reported anew when heard again.
        peer.writeDatagram("Kestrelix:A:10.0.0.1", QHostAddress::LocalHost, port);
        QTRY_COMPARE(events.count(TransferStatus::deviceDiscovered), 2);
    }

    // Failure to bind is logged as a warning, not returned as a failure: startDiscovery still
    // resolves true, and no event is emitted.
    void portTakenIsReportedNotRaised()
    {
        QUdpSocket holder;
        // DontShareAddress keeps the port exclusive, so the service's later bind to the same port
        // must fail.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        TransferService listener(engineConfig(holder.localPort()));
        EventRecorder events(listener.transferEvents(), this);
        // ignoreMessage both hides the expected warning and makes the test fail if that warning is
        // never logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to start desktop UDP discovery: "));
        QVERIFY(QCoro::waitFor(listener.startDiscovery()));
        QVERIFY(!listener.isDiscovering());
        // The short wait gives any queued event time to arrive before checking that none was
        // emitted.
        QTest::qWait(50);
        QCOMPARE(events.events.size(), 0);
    }
};

QTEST_GUILESS_MAIN(PeerDiscoveryTest)
#include "tst_peer_discovery.moc"
