/*
 * Tests TransferService's TCP receiving server by sending hand-built byte streams from a RawPeer,
 * then checking the bytes sent back, the files written into a temporary folder and the recorded
 * events. init gives each test a fresh folder, an in-memory settings store and a started engine.
 * The settings store is shared with the engine, so alwaysAccept switches auto-acceptance on the
 * running engine. Requests come in two forms: a handshake request followed by a file header and
 * body, and a legacy stream that starts directly with the file header. Across the tests, the
 * answer bytes are 01 on acceptance, 02 after a stored file, a refusal or a timeout, and 03 while
 * busy.
 */
#include "test_support.h"

#include "services/settings_store.h"
#include "services/transfer_service.h"
#include "services/wire_format.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace WireFormat;

namespace {

// Thin wrappers over WireFormat so that test data is built with the same encoders the engine
// decodes.
QByteArray request(const QString &text)
{
    return encodeRequest(text);
}

QByteArray fileHeader(const QString &name, qint64 size)
{
    return encodeFileHeader(name, size);
}

// A legacy request has no handshake: just a file header and its body.
QByteArray legacyRequest(const QString &name, const QByteArray &body)
{
    return encodeFileHeader(name, body.size()) + body;
}

// An unreadable file gives a sentinel instead of an empty array, so a missing file cannot pass as
// an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

} // namespace

class ReceivingServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with each engine it creates, so settings written here reach an engine that is already
    // running.
    std::shared_ptr<MemorySettingsStore> m_settings;
    std::unique_ptr<TransferService> m_engine;
    std::unique_ptr<EventRecorder> m_events;

    [[nodiscard]] QString saveDir() const { return m_dir->path(); }
    [[nodiscard]] quint16 port() const { return m_engine->serverPort(); }

    // The recorder is reset before the engine is replaced, so it never outlives the event source
    // it is attached to. The QVERIFYs here only return from this helper; a failure is still
    // recorded against the running test.
    void startEngine(std::chrono::milliseconds consentTimeout = 30s)
    {
        TransferServiceConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        config.serverPort = 0;
        config.settings = m_settings;
        config.saveDirectory = saveDir();
        config.consentTimeout = consentTimeout;
        m_events.reset();
        // The consent timeout is the default 30 s unless a test passes a shorter one, such as 150
        // ms for the unanswered-request test.
        m_engine = std::make_unique<TransferService>(config);
        m_events = std::make_unique<EventRecorder>(m_engine->transferEvents(), this);
        QVERIFY(QCoro::waitFor(m_engine->startServer(saveDir())));
        QVERIFY(port() != 0);
    }

    void alwaysAccept(bool on) { m_settings->writeBool(SettingsKeys::alwaysAcceptTransfers, on); }

    // Sends one complete handshake-format transfer to an always-accepting receiver.
    void deliver(const QString &name, const QByteArray &body, const QString &text = QStringLiteral("PC"))
    {
        RawPeer peer(port());
        peer.send(request(text) + fileHeader(name, body.size()) + body);
        QTRY_VERIFY(peer.isClosed());
        QCOMPARE(peer.received, QByteArray::fromHex("0102"));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_shared<MemorySettingsStore>();
        startEngine();
    }

    // Events are reset before the engine for the same lifetime reason as in startEngine.
    void cleanup()
    {
        m_events.reset();
        m_engine.reset();
    }

    // The request text carries the device name followed by batch id, batch count and index fields.
    // The assertions map them to batchId "b1", batchCount 2 and currentIndex 1.
    void workedExampleWithConsent()
    {
        RawPeer peer(port());
        peer.send(request(QStringLiteral("PC|B:b1|C:2|I:1")));
        // Two connecting events are expected: first one with the batch details and an empty
        // fileName, then the CONNECT_REQUEST that names the device.
        QTRY_COMPARE(m_events->count(TransferStatus::connecting), 2);
        const TransferEvent header = m_events->events[1];
        QCOMPARE(m_events->events[0].status, TransferStatus::serverStarted);
        QCOMPARE(m_events->events[0].message, QStringLiteral("Listening on port %1").arg(port()));
        QCOMPARE(header.fileName, QString());
        QCOMPARE(header.batchId, QStringLiteral("b1"));
        QCOMPARE(header.batchCount, 2);
        const TransferEvent ask = m_events->events[2];
        QCOMPARE(ask.message, QStringLiteral("CONNECT_REQUEST"));
        QCOMPARE(ask.fileName, QStringLiteral("PC"));
        QCOMPARE(ask.direction, TransferDirection::receive);
        // Without always-accept, nothing is sent back and the engine is not busy until the user
        // answers.
        QVERIFY(peer.received.isEmpty());
        QVERIFY(!m_engine->isBusy());

        m_engine->respondToHandshake(true);
        QTRY_COMPARE(peer.received, QByteArray::fromHex("01"));
        QVERIFY(m_engine->isBusy());
        // A legacy-style header and body for a five-byte file; the later checks show it is stored
        // as a.txt holding "hello".
        peer.send(QByteArray::fromHex("00000005612E747874000000000000000568656C6C6F"));
        QTRY_VERIFY(peer.isClosed());
        QCOMPARE(peer.received, QByteArray::fromHex("0102"));

        const QString path = saveDir() + QStringLiteral("/a.txt");
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 1);
        QCOMPARE(readFile(path), QByteArray("hello"));
        QCOMPARE(folderEntries(saveDir()), QStringList{QStringLiteral("a.txt")});
        QVERIFY(!m_engine->isBusy());

        // Progress is reported from 0.0 through to 1.0 across the transferring events.
        const QList<TransferEvent> transferring = m_events->withStatus(TransferStatus::transferring);
        QCOMPARE(transferring.first().progress, 0.0);
        QCOMPARE(transferring.last().progress, 1.0);
        const TransferEvent done = m_events->withStatus(TransferStatus::completed).first();
        QCOMPARE(done.fileName, QStringLiteral("a.txt"));
        QCOMPARE(done.fileSize, 5);
        QCOMPARE(done.message, path);
        QCOMPARE(done.progress, 1.0);
        QCOMPARE((QList<qint64>{done.batchCount, done.currentIndex}), (QList<qint64>{2, 1}));
        QCOMPARE(done.batchId, QStringLiteral("b1"));
        QCOMPARE(m_events->count(TransferStatus::error), 0);
    }

    // With always-accept on, a raw legacy stream is stored straight away. The only answer is the
    // closing 02, since there is no handshake to accept.
    void legacyFormat()
    {
        alwaysAccept(true);
        RawPeer peer(port());
        peer.send(QByteArray::fromHex("00000005612E747874000000000000000568656C6C6F"));
        QTRY_VERIFY(peer.isClosed());
        QCOMPARE(peer.received, QByteArray::fromHex("02"));
        QCOMPARE(readFile(saveDir() + QStringLiteral("/a.txt")), QByteArray("hello"));
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 1);
        const TransferEvent accepted = m_events->withStatus(TransferStatus::connecting).first();
        QCOMPARE(accepted.message, QStringLiteral("AUTO_ACCEPTED"));
        // A legacy request has no device name, so the accepted event names the peer's IP address
        // instead.
        QCOMPARE(accepted.fileName, QStringLiteral("127.0.0.1"));
        QCOMPARE(accepted.batchId, QString());
    }

    // Legacy requests also wait for consent when always-accept is off.
    void legacyRequestAsksTheUser()
    {
        RawPeer peer(port());
        peer.send(legacyRequest(QStringLiteral("b.bin"), "xyz"));
        QTRY_COMPARE(m_events->count(TransferStatus::connecting), 1);
        QCOMPARE(m_events->withStatus(TransferStatus::connecting).first().message, QStringLiteral("CONNECT_REQUEST"));
        m_engine->respondToHandshake(false);
        // A refusal in this format is a closed connection, without any byte.
        QTRY_VERIFY(peer.isClosed());
        QCOMPARE(peer.received, QByteArray());
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        QCOMPARE(m_events->withStatus(TransferStatus::error).first().message,
                 QStringLiteral("Exception: Connection request handshake status: 2"));
        // A refused request leaves no file, partial or complete, in the folder.
        QCOMPARE(folderEntries(saveDir()), QStringList());
    }

    // For a zero-byte body, one transferring event comes right before completed, with no progress
    // events between them.
    void emptyFileHasNoProgressBetween()
    {
        alwaysAccept(true);
        deliver(QStringLiteral("empty.dat"), {});
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 1);
        QCOMPARE(readFile(saveDir() + QStringLiteral("/empty.dat")), QByteArray());
        const QList<TransferStatus> statuses = m_events->statuses();
        QCOMPARE(statuses.mid(statuses.size() - 2),
                 (QList<TransferStatus>{TransferStatus::transferring, TransferStatus::completed}));
        QCOMPARE(m_events->withStatus(TransferStatus::transferring).size(), 1);
    }

    void largeBodyArrivesByteExact()
    {
        alwaysAccept(true);
        // 5 MiB + 17 is 5242897 bytes. The pattern mixes i and i/977, so a dropped, repeated or
        // reordered chunk changes the bytes and the comparison fails.
        QByteArray body(5 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char((i * 131 + i / 977) & 0xff);
        RawPeer peer(port());
        peer.send(request(QStringLiteral("PC")) + fileHeader(QStringLiteral("big.bin"), body.size()));
        // Chunk boundaries mean nothing: send in odd-sized pieces.
        for (qsizetype offset = 0; offset < body.size(); offset += 99991)
            peer.send(body.mid(offset, 99991));
        QTRY_VERIFY(peer.isClosed());
        QCOMPARE(peer.received, QByteArray::fromHex("0102"));
        // QVERIFY is used instead of QCOMPARE to avoid printing two 5 MiB arrays when they differ.
        QVERIFY(readFile(saveDir() + QStringLiteral("/big.bin")) == body);
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 1);
        for (const TransferEvent &event : m_events->withStatus(TransferStatus::transferring)) {
            QVERIFY(event.progress >= 0.0 && event.progress <= 1.0);
            QVERIFY(event.speed >= 0.0);
            QCOMPARE(event.fileSize, body.size());
        }
    }

    // Names are delivered in order, so clashes build up. "../x/a:b?.txt" loses its directories and
    // has ':' and '?' replaced, giving a_b_.txt. A blank or empty name becomes received_file.
    // Surrounding spaces are kept. Each later clash gets " (n)" before the extension, and a
    // backslash path is also stripped.
    void storedNamesAndClashes()
    {
        alwaysAccept(true);
        deliver(QStringLiteral("../x/a:b?.txt"), "1");
        deliver(QStringLiteral("   "), "2");
        deliver(QStringLiteral(" spaced "), "3");
        deliver(QStringLiteral("a_b_.txt"), "4");   // taken: numbered
        deliver(QStringLiteral("..\\a_b_.txt"), "5"); // taken twice
        deliver(QStringLiteral(""), "6");
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 6);
        QCOMPARE(folderEntries(saveDir()),
                 QStringList({" spaced ", "a_b_ (1).txt", "a_b_ (2).txt", "a_b_.txt", "received_file",
                              "received_file (1)"}));
        QCOMPARE(readFile(saveDir() + QStringLiteral("/a_b_.txt")), QByteArray("1"));
        QCOMPARE(readFile(saveDir() + QStringLiteral("/a_b_ (2).txt")), QByteArray("5"));
        // The event names the stored name and the path actually written.
        const TransferEvent fifth = m_events->withStatus(TransferStatus::completed)[4];
        QCOMPARE(fifth.fileName, QStringLiteral("a_b_.txt"));
        QCOMPARE(fifth.message, saveDir() + QStringLiteral("/a_b_ (2).txt"));
    }

    void batchOfThree()
    {
        alwaysAccept(true);
        // Each delivery is its own connection carrying the same batch id and count, with index 1
        // to 3.
        for (int i = 1; i <= 3; ++i)
            deliver(QStringLiteral("f%1").arg(i), QByteArray(i, 'x'), QStringLiteral("Desk|B:77-0|C:3|I:%1").arg(i));
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 3);
        const QList<TransferEvent> done = m_events->withStatus(TransferStatus::completed);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(done[i].batchId, QStringLiteral("77-0"));
            QCOMPARE(done[i].batchCount, 3);
            QCOMPARE(done[i].currentIndex, i + 1);
        }
        const QList<TransferEvent> accepted = m_events->withStatus(TransferStatus::connecting);
        // Index 1 is the first delivery's acceptance event, which follows its batch-details event.
        // With always-accept it says AUTO_ACCEPTED and names the device from the request text.
        QCOMPARE(accepted[1].message, QStringLiteral("AUTO_ACCEPTED"));
        QCOMPARE(accepted[1].fileName, QStringLiteral("Desk"));
    }

    void unansweredRequestIsRejected()
    {
        // The engine is rebuilt with a 150 ms consent timeout, so the request expires without an
        // answer.
        startEngine(150ms);
        RawPeer peer(port());
        peer.send(request(QStringLiteral("PC")));
        QTRY_VERIFY(peer.isClosed());
        QCOMPARE(peer.received, QByteArray::fromHex("02"));
        // The answer comes after the timeout has already rejected the request, so it is ignored.
        m_engine->respondToHandshake(true); // too late: changes nothing
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        QCOMPARE(m_events->withStatus(TransferStatus::error).first().message,
                 QStringLiteral("Exception: Connection request handshake status: 2"));
        QVERIFY(!m_engine->isBusy());

        // The next request is asked normally.
        RawPeer next(port());
        next.send(request(QStringLiteral("PC")));
        // Four connecting events: two from the expired request and two from this one.
        QTRY_COMPARE(m_events->count(TransferStatus::connecting), 4);
        QCOMPARE(m_events->withStatus(TransferStatus::connecting).last().message, QStringLiteral("CONNECT_REQUEST"));
    }

    void busyWhileAcceptedTransferRuns()
    {
        alwaysAccept(true);
        RawPeer first(port());
        // Only 5 of the 10 announced body bytes are sent, so the transfer stays open and the
        // engine stays busy.
        first.send(request(QStringLiteral("One")) + fileHeader(QStringLiteral("one.bin"), 10) + "12345");
        QTRY_COMPARE(m_events->count(TransferStatus::transferring), 1);
        QVERIFY(m_engine->isBusy());

        // Handshake and legacy requests are both refused while it runs.
        RawPeer second(port());
        second.send(request(QStringLiteral("Two")));
        QTRY_VERIFY(second.isClosed());
        // While busy, a handshake request gets 03. A legacy request is just closed with no bytes.
        // Each adds an error, and the first error reports status 3.
        QCOMPARE(second.received, QByteArray::fromHex("03"));
        RawPeer legacy(port());
        legacy.send(legacyRequest(QStringLiteral("l.bin"), "z"));
        QTRY_VERIFY(legacy.isClosed());
        QCOMPARE(legacy.received, QByteArray());
        QTRY_COMPARE(m_events->count(TransferStatus::error), 2);
        QCOMPARE(m_events->withStatus(TransferStatus::error).first().message,
                 QStringLiteral("Exception: Connection request handshake status: 3"));
        QVERIFY(m_engine->isBusy());

        // The rest of the body completes the first transfer, which was not disturbed by the
        // refused requests.
        first.send("67890");
        QTRY_VERIFY(first.isClosed());
        QCOMPARE(first.received, QByteArray::fromHex("0102"));
        QCOMPARE(readFile(saveDir() + QStringLiteral("/one.bin")), QByteArray("1234567890"));
        QVERIFY(!m_engine->isBusy());

        // After it ends, requests are accepted again.
        alwaysAccept(false);
        RawPeer third(port());
        third.send(request(QStringLiteral("Three")));
        QTRY_COMPARE(m_events->withStatus(TransferStatus::connecting).last().message, QStringLiteral("CONNECT_REQUEST"));
    }

    // Only one request can wait for consent at a time. A second one is refused with 03 at once,
    // and respondToHandshake answers the request that was shown first.
    void secondRequestWhileOneWaits()
    {
        RawPeer waiting(port());
        waiting.send(request(QStringLiteral("Waiting")));
        QTRY_COMPARE(m_events->count(TransferStatus::connecting), 2);
        RawPeer other(port());
        other.send(request(QStringLiteral("Other")));
        QTRY_VERIFY(other.isClosed());
        QCOMPARE(other.received, QByteArray::fromHex("03"));

        // The answer reaches the request the user was shown.
        m_engine->respondToHandshake(true);
        QTRY_COMPARE(waiting.received, QByteArray::fromHex("01"));
        waiting.send(fileHeader(QStringLiteral("w.txt"), 2) + "ok");
        QTRY_VERIFY(waiting.isClosed());
        QCOMPARE(readFile(saveDir() + QStringLiteral("/w.txt")), QByteArray("ok"));
    }

    // Columns: the always-accept setting, the bytes sent, the bytes the peer should get back, and
    // the error message expected. Messages beginning "Exception" or "FormatException" are rejected
    // by the server while parsing. error_unexpected_eof marks input that simply stops.
    void badInputFailsCleanly_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");

        const QByteArray magic = encodeInt32(handshakeMagic);
        const QByteArray cmd = encodeInt32(1);
        const QByteArray accepted = request(QStringLiteral("PC"));
        const QString eof = QStringLiteral("error_unexpected_eof");

        QTest::newRow("nothing") << false << QByteArray() << QByteArray() << eof;
        QTest::newRow("two bytes") << false << QByteArray("\x7f\xff") << QByteArray() << eof;
        QTest::newRow("magic only") << false << magic << QByteArray() << eof;
        QTest::newRow("command 2") << false << magic + encodeInt32(2) << QByteArray()
                                   << "Exception: Invalid handshake command type: 2";
        QTest::newRow("command -1") << false << magic + encodeInt32(-1) << QByteArray()
                                    << "Exception: Invalid handshake command type: -1";
        QTest::newRow("text cut short") << false << magic + cmd + encodeInt32(10) + "abc" << QByteArray() << eof;
        // The length is the largest int32 minus one. It is rejected for its size before any bytes
        // are read, instead of waiting for 2 GiB that never come.
        QTest::newRow("huge text length") << false << magic + cmd + encodeInt32(0x7ffffffe) << QByteArray()
                                          << "Exception: Device name text too long: 2147483646";
        QTest::newRow("text not UTF-8") << false << magic + cmd + encodeInt32(2) + "\xc3\x28" << QByteArray()
                                        << "FormatException: Invalid UTF-8 in device name";
        // Legacy filename lengths must be between 1 and 1024. 1025, 0 and -1 are each rejected as
        // soon as the four bytes are read.
        QTest::newRow("legacy 1025") << false << encodeInt32(1025) << QByteArray()
                                     << "Exception: Invalid filename length: 1025";
        QTest::newRow("legacy 0") << false << encodeInt32(0) << QByteArray() << "Exception: Invalid filename length: 0";
        QTest::newRow("legacy -1") << false << encodeInt32(-1) << QByteArray()
                                   << "Exception: Invalid filename length: -1";
        QTest::newRow("legacy name cut short") << true << encodeInt32(5) + "ab" << QByteArray() << eof;
        QTest::newRow("legacy name not UTF-8") << true << encodeInt32(1) + "\xff" << QByteArray()
                                               << "FormatException: Invalid UTF-8 in file name";
        QTest::newRow("legacy body cut short") << true << encodeFileHeader(QStringLiteral("x"), 10) + "abc"
                                               << QByteArray() << eof;
        // Rows built on an accepted handshake always get the 01 acceptance first, because
        // always-accept is on. The failure then happens in the file header or body.
        QTest::newRow("after accept") << true << accepted << QByteArray("\x01") << eof;
        QTest::newRow("name length cut short") << true << accepted + "\0\0" << QByteArray("\x01") << eof;
        QTest::newRow("huge name length") << true << accepted + encodeInt32(0x7fffffff) << QByteArray("\x01")
                                          << "Exception: File name too long: 2147483647";
        QTest::newRow("name not UTF-8") << true << accepted + encodeInt32(3) + "a\xe2\x82" << QByteArray("\x01")
                                        << "FormatException: Invalid UTF-8 in file name";
        QTest::newRow("size cut short") << true << accepted + encodeInt32(1) + "x" + "\0\0\0" << QByteArray("\x01")
                                        << eof;
        QTest::newRow("negative size") << true << accepted + fileHeader(QStringLiteral("x"), -1) << QByteArray("\x01")
                                       << "Exception: Invalid file size: -1";
        QTest::newRow("body cut short") << true << accepted + fileHeader(QStringLiteral("x"), 100) + "abc"
                                        << QByteArray("\x01") << eof;
        // The largest qint64 size is not rejected up front; the failure is still the early end of
        // the stream.
        QTest::newRow("huge size, cut short")
            << true << accepted + fileHeader(QStringLiteral("x"), std::numeric_limits<qint64>::max()) + "abc"
            << QByteArray("\x01") << eof;
    }

    void badInputFailsCleanly()
    {
        QFETCH(bool, accept);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        alwaysAccept(accept);

        RawPeer peer(port());
        // Waiting for the connection makes sure the bytes reach an accepted connection.
        QTRY_VERIFY(peer.socket.state() == QAbstractSocket::ConnectedState);
        peer.send(bytes);
        // The server closes on its own for a malformed request; else the peer ends early.
        if (!message.startsWith(QStringLiteral("Exception")) && !message.startsWith(QStringLiteral("Format"))) {
            QTRY_COMPARE(peer.received, answer);
            peer.close();
        }
        QTRY_VERIFY(peer.isClosed());
        QCOMPARE(peer.received, answer);
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        const TransferEvent error = m_events->withStatus(TransferStatus::error).first();
        QCOMPARE(error.message, message);
        QCOMPARE(error.direction, TransferDirection::receive);
        QCOMPARE(error.fileName, QString());
        QCOMPARE(m_events->count(TransferStatus::completed), 0);
        // A failed transfer leaves nothing behind, not even a partial file, and releases the busy
        // state.
        QCOMPARE(folderEntries(saveDir()), QStringList());
        QVERIFY(!m_engine->isBusy());

        // The server carries on.
        alwaysAccept(true);
        deliver(QStringLiteral("after.txt"), "fine");
        QCOMPARE(readFile(saveDir() + QStringLiteral("/after.txt")), QByteArray("fine"));
    }

    void unwritableFolderFailsTheTransfer()
    {
        // A file where the folder should be: nothing can be created in it, not even by root.
        const QString notAFolder = m_dir->filePath(QStringLiteral("plain-file"));
        QFile blocker(notAFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The engine is built without a save directory in its config, so the directory passed to
        // startServer is the one used.
        TransferServiceConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        config.serverPort = 0;
        config.settings = m_settings;
        TransferService engine(config);
        EventRecorder events(engine.transferEvents(), this);
        // startServer still succeeds with a file as the folder; the problem only shows when a file
        // is opened.
        QVERIFY(QCoro::waitFor(engine.startServer(notAFolder)));
        alwaysAccept(true);

        RawPeer peer(engine.serverPort());
        peer.send(request(QStringLiteral("PC")) + fileHeader(QStringLiteral("a.txt"), 3) + "abc");
        QTRY_VERIFY(peer.isClosed());
        // The request is accepted with 01, but the closing 02 never comes because the file cannot
        // be created.
        QCOMPARE(peer.received, QByteArray::fromHex("01")); // accepted, never confirmed
        QTRY_COMPARE(events.count(TransferStatus::error), 1);
        const QString message = events.withStatus(TransferStatus::error).first().message;
        QVERIFY2(message.startsWith(QStringLiteral("FileSystemException: Cannot open file, path = '") + notAFolder
                                    + QStringLiteral("/a.txt' (")),
                 qPrintable(message));
        QVERIFY(!engine.isBusy());
    }

    // A second startServer on a running server resolves true but keeps the first folder and emits
    // no second serverStarted.
    void startServerIsIdempotent()
    {
        QTemporaryDir other;
        QVERIFY(QCoro::waitFor(m_engine->startServer(other.path())));
        alwaysAccept(true);
        deliver(QStringLiteral("kept.txt"), "k");
        QCOMPARE(readFile(saveDir() + QStringLiteral("/kept.txt")), QByteArray("k"));
        QCOMPARE(folderEntries(other.path()), QStringList());
        QTRY_COMPARE(m_events->count(TransferStatus::serverStarted), 1);
    }

    void portInUse()
    {
        TransferServiceConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        // The port of the engine already running from init, so this bind must fail.
        config.serverPort = port();
        config.settings = m_settings;
        TransferService second(config);
        EventRecorder events(second.transferEvents(), this);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to start desktop server: .+"));
        // A bind failure is returned as false, with one serverStopped event and a warning, and
        // serverPort stays 0.
        QVERIFY(!QCoro::waitFor(second.startServer(saveDir())));
        QTRY_COMPARE(events.events.size(), 1);
        QCOMPARE(events.events.first().status, TransferStatus::serverStopped);
        QVERIFY(events.events.first().message.startsWith(QStringLiteral("Server failed to start: ")));
        QCOMPARE(second.serverPort(), 0);
    }

    void shutdownMidTransferLeavesNothing()
    {
        alwaysAccept(true);
        RawPeer peer(port());
        // 400 of the 1000 announced bytes are sent, so the transfer stays open.
        peer.send(request(QStringLiteral("PC")) + fileHeader(QStringLiteral("half.bin"), 1000) + QByteArray(400, 'h'));
        QTRY_COMPARE(m_events->count(TransferStatus::transferring), 1);
        // While the transfer runs, its data goes to the one hidden partial file in the folder.
        QCOMPARE(folderEntries(saveDir()).size(), 1); // the hidden partial file
        m_events.reset();
        // Destroying the engine mid-transfer deletes the partial file and closes the peer's
        // connection.
        m_engine.reset();
        QCOMPARE(folderEntries(saveDir()), QStringList());
        QTRY_VERIFY(peer.isClosed());
    }

    // A file beyond 4 GiB, by hand: QUILLBAY_LARGE_TEST=1 (needs about 4.1 GB free in TMPDIR).
    void fileLargerThan4GiB()
    {
        if (qEnvironmentVariableIntValue("QUILLBAY_LARGE_TEST") != 1)
            QSKIP("set QUILLBAY_LARGE_TEST=1 to send 4 GiB + 1 MiB");
        alwaysAccept(true);
        // 4 GiB plus 1 MiB is 4296015872 bytes, past both the 32-bit limit and a whole number of
        // blocks after it.
        const qint64 size = (qint64(4) << 30) + (1 << 20);
        RawPeer peer(port());
        peer.send(request(QStringLiteral("PC")) + fileHeader(QStringLiteral("huge.bin"), size));
        const QByteArray block(1 << 20, '\x5a');
        qint64 sent = 0;
        while (sent < size) {
            // Once more than 8 MiB is queued, the loop waits and runs the event loop, so the write
            // buffer does not hold the whole file in memory.
            if (peer.socket.bytesToWrite() > 8 * block.size()) {
                peer.socket.waitForBytesWritten(5);
                QCoreApplication::processEvents();
                continue;
            }
            peer.socket.write(block);
            sent += block.size();
        }
        // Up to ten minutes are allowed for the server to take in and store the whole file.
        QTRY_VERIFY_WITH_TIMEOUT(peer.isClosed(), 600000);
        QCOMPARE(peer.received, QByteArray::fromHex("0102"));
        QCOMPARE(QFileInfo(saveDir() + QStringLiteral("/huge.bin")).size(), size);
        QTRY_COMPARE(m_events->withStatus(TransferStatus::completed).first().fileSize, size);
    }
};

QTEST_GUILESS_MAIN(ReceivingServerTest)
#include "tst_receiving_server.moc"
