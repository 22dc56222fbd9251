/*
 * Exercises the sending side of TransferService in two ways: against a receiver socket whose
 * answers the test writes by hand, and against a second, real service that accepts everything.
 * makeSender builds a fresh sender and its EventRecorder for one peer port. Tests then call
 * sendFile, drive the receiver's answers byte by byte and use QTRY_ to wait for the recorded
 * events. Both makeSender and cleanup release the recorder before the service whose event stream
 * it listens to.
 */
#include "test_support.h"

#include "services/settings_store.h"
#include "services/transfer_service.h"
#include "services/wire_format.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A receiver whose every byte the test writes by hand; it records what the sender sent.
class ScriptedReceiver
{
public:
    // Listens on loopback port 0. Each new connection replaces connection and feeds received and
    // closedByPeer, so one instance serves one sender at a time.
    ScriptedReceiver()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            connection = server.nextPendingConnection();
            QObject::connect(connection, &QIODevice::readyRead, connection, [this] { received += connection->readAll(); });
            QObject::connect(connection, &QAbstractSocket::disconnected, connection, [this] { closedByPeer = true; });
        });
    }
    // Writes one handshake or confirmation byte. It needs a connection to have arrived first,
    // which the tests ensure by waiting for the request bytes.
    void answer(char byte) { connection->write(QByteArray(1, byte)); connection->flush(); }

    QTcpServer server;
    // QPointer becomes null if the server-owned socket is deleted.
    QPointer<QTcpSocket> connection;
    QByteArray received;
    bool closedByPeer = false;
};

} // namespace

class FileSenderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TransferService> m_sender;
    std::unique_ptr<EventRecorder> m_events;

    // Giving the sender's own server port 0 and an in-memory settings store keeps the tests apart.
    // confirmationTimeout bounds the wait for the save confirmation, and one test shortens it to
    // 150 ms.
    void makeSender(quint16 peerPort, std::chrono::milliseconds confirmationTimeout = 60s)
    {
        TransferServiceConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        config.serverPort = 0;
        config.peerPort = peerPort;
        config.settings = std::make_shared<MemorySettingsStore>();
        config.deviceName = QStringLiteral("PC");
        config.confirmationTimeout = confirmationTimeout;
        m_events.reset();
        m_sender = std::make_unique<TransferService>(config);
        m_events = std::make_unique<EventRecorder>(m_sender->transferEvents(), this);
    }

    QString writeFile(const QString &name, const QByteArray &contents)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        // The QFile closes when it leaves scope, which writes the contents out before the returned
        // path is used.
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }

    // A real receiving engine that accepts every request.
    static std::unique_ptr<TransferService> acceptingReceiver(const QString &inbox)
    {
        // With alwaysAcceptTransfers set, the receiving service accepts requests without a prompt.
        auto settings = std::make_shared<MemorySettingsStore>();
        settings->writeBool(SettingsKeys::alwaysAcceptTransfers, true);
        TransferServiceConfig config;
        config.listenAddress = QHostAddress::LocalHost;
        config.serverPort = 0;
        config.settings = settings;
        auto receiver = std::make_unique<TransferService>(config);
        // Blocks until the server listens, so serverPort is valid by the time the sender is made.
        QCoro::waitFor(receiver->startServer(inbox));
        return receiver;
    }

    [[nodiscard]] TransferEvent lastEvent() const { return m_events->events.last(); }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        m_events.reset();
        m_sender.reset();
    }

    // Checks the exact bytes on the wire for a batched send of "hello" as a.txt. First comes the
    // request. After answer 1, 22 more bytes follow. After answer 2, the send completes.
    void workedExampleBytes()
    {
        ScriptedReceiver receiver;
        makeSender(receiver.server.serverPort());
        const QString path = writeFile(QStringLiteral("a.txt"), "hello");
        // waitFor returns before the receiver has answered anything. So sendFile's true only
        // reports that the send began, and the transfer continues while the test drives the
        // receiver.
        QVERIFY(QCoro::waitFor(m_sender->sendFile(path, QStringLiteral("127.0.0.1"), 2, QStringLiteral("b1"), 1)));

        const QByteArray request = QByteArray::fromHex("7FFFFFFF000000010000000F50437C423A62317C433A327C493A31");
        QTRY_COMPARE(receiver.received, request);
        receiver.answer(1);
        QTRY_COMPARE(receiver.received.size(), request.size() + 22);
        QCOMPARE(receiver.received.mid(request.size()),
                 QByteArray::fromHex("00000005612E74787400000000000000056865 6C6C6F"));
        receiver.answer(2);
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 1);
        QTRY_VERIFY(receiver.closedByPeer);

        // There are exactly four events: connecting, one transferring at progress 0 and one at 1
        // for the 5 bytes, then completed.
        QCOMPARE(m_events->statuses(),
                 (QList<TransferStatus>{TransferStatus::connecting, TransferStatus::transferring,
                                        TransferStatus::transferring, TransferStatus::completed}));
        for (const TransferEvent &event : m_events->events) {
            QCOMPARE(event.direction, TransferDirection::send);
            QCOMPARE(event.fileName, QStringLiteral("a.txt"));
            QCOMPARE(event.batchId, QStringLiteral("b1"));
            QCOMPARE(event.batchCount, 2);
            QCOMPARE(event.currentIndex, 1);
        }
        // The connecting event reports size 0, while the completed event reports the 5 bytes.
        QCOMPARE(m_events->events[0].fileSize, 0);
        QCOMPARE(m_events->events[1].progress, 0.0);
        QCOMPARE(m_events->events[2].progress, 1.0);
        QCOMPARE(lastEvent().fileSize, 5);
        QCOMPARE(lastEvent().progress, 1.0);
    }

    void withoutBatchTheNameIsBare()
    {
        ScriptedReceiver receiver;
        makeSender(receiver.server.serverPort());
        QCoro::waitFor(m_sender->sendFile(writeFile(QStringLiteral("a.txt"), "hello"), QStringLiteral("127.0.0.1")));
        QTRY_COMPARE(receiver.received, QByteArray::fromHex("7FFFFFFF00000001000000025043"));
    }

    void answersOtherThanAccept_data()
    {
        QTest::addColumn<char>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("rejected") << char(2) << "Exception: Connection request was rejected by the target device.";
        QTest::newRow("busy") << char(3) << "Exception: Target device is busy connected to another device.";
        QTest::newRow("unknown") << char(7) << "Exception: Unknown handshake response: 7";
        // char(-1) is not a byte the receiver sends. It tells the test to close the connection
        // without answering.
        QTest::newRow("closed without answer") << char(-1) << "EOFException: Unexpected EOF";
    }

    void answersOtherThanAccept()
    {
        QFETCH(char, answer);
        QFETCH(QString, message);
        ScriptedReceiver receiver;
        makeSender(receiver.server.serverPort());
        QCoro::waitFor(m_sender->sendFile(writeFile(QStringLiteral("a.txt"), "hello"), QStringLiteral("127.0.0.1"), 1,
                                          QStringLiteral("x"), 1));
        // Waits for the whole batched request before acting, so the answer is read as the
        // handshake reply.
        QTRY_COMPARE(receiver.received.size(), 12 + 14);
        if (answer == char(-1))
            receiver.connection->disconnectFromHost();
        else
            receiver.answer(answer);
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        QCOMPARE(lastEvent().status, TransferStatus::error);
        QCOMPARE(lastEvent().message, message);
        QCOMPARE(lastEvent().fileName, QStringLiteral("a.txt"));
        QCOMPARE(lastEvent().batchId, QStringLiteral("x"));
        // Nothing after the request is written.
        QTRY_VERIFY(receiver.closedByPeer);
        QCOMPARE(receiver.received.size(), 12 + 14);
    }

    // Tests two failures after the body: silence past the 150 ms limit, and a confirmation byte
    // other than 2. The second part calls makeSender again, so the error count restarts at zero.
    void confirmationProblems()
    {
        ScriptedReceiver receiver;
        makeSender(receiver.server.serverPort(), 150ms);
        const QString path = writeFile(QStringLiteral("a.txt"), "hello");
        QCoro::waitFor(m_sender->sendFile(path, QStringLiteral("127.0.0.1")));
        QTRY_COMPARE(receiver.received.size(), 12 + 2);
        receiver.answer(1);
        // Stored but never confirmed: a time-out after the limit.
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        // The expected text contains the configured 150 ms limit written as hours:minutes:seconds.
        QCOMPARE(lastEvent().message, QStringLiteral("TimeoutException after 0:00:00.150000: Future not completed"));

        ScriptedReceiver wrong;
        makeSender(wrong.server.serverPort());
        QCoro::waitFor(m_sender->sendFile(path, QStringLiteral("127.0.0.1")));
        QTRY_COMPARE(wrong.received.size(), 12 + 2);
        wrong.answer(1);
        QTRY_COMPARE(wrong.received.size(), 12 + 2 + 22);
        wrong.answer(5);
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        QCOMPARE(lastEvent().message, QStringLiteral("SocketException: Receiver did not confirm file save."));
    }

    void unreachableAndUnreadable()
    {
        // A port where nobody listens.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closedPort = probe.serverPort();
        probe.close();
        makeSender(closedPort);
        // sendFile still returns true, and the refusal arrives later as an error event.
        QVERIFY(QCoro::waitFor(m_sender->sendFile(writeFile(QStringLiteral("a.txt"), "x"), QStringLiteral("127.0.0.1"))));
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        QVERIFY2(lastEvent().message.startsWith(QStringLiteral("SocketException: Connection refused")),
                 qPrintable(lastEvent().message));

        // A file that does not exist fails once connected, before any byte is written.
        ScriptedReceiver receiver;
        makeSender(receiver.server.serverPort());
        const QString missing = m_dir->filePath(QStringLiteral("missing.bin"));
        QCoro::waitFor(m_sender->sendFile(missing, QStringLiteral("127.0.0.1")));
        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        QCOMPARE(lastEvent().message,
                 QStringLiteral("FileSystemException: Cannot open file, path = '%1' (No such file or directory)").arg(missing));
        QTRY_VERIFY(receiver.closedByPeer);
        QCOMPARE(receiver.received, QByteArray());
    }

    // A file of 3 MiB plus 5 bytes with a position-dependent pattern goes to a real accepting
    // receiver, followed by an empty file, as one two-file batch. The stored copy is then compared
    // byte for byte.
    void engineToEngine()
    {
        QTemporaryDir inbox;
        const auto receiver = acceptingReceiver(inbox.path());
        EventRecorder received(receiver->transferEvents(), this);
        makeSender(receiver->serverPort());

        QByteArray body(3 * 1024 * 1024 + 5, Qt::Uninitialized);
        // The term i * 7 alone would repeat every 256 bytes. Adding i / 251 breaks that period, so
        // equal bytes at different offsets are rare.
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7 + i / 251);
        const QString big = writeFile(QStringLiteral("big.bin"), body);
        const QString empty = writeFile(QStringLiteral("empty.txt"), {});
        QCoro::waitFor(m_sender->sendFile(big, QStringLiteral("127.0.0.1"), 2, QStringLiteral("t"), 1));
        // Waiting for the first completion before the second send keeps the two sends on the one
        // sender from overlapping.
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 1);
        QCoro::waitFor(m_sender->sendFile(empty, QStringLiteral("127.0.0.1"), 2, QStringLiteral("t"), 2));
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 2);

        QFile stored(inbox.filePath(QStringLiteral("big.bin")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll() == body);
        QVERIFY(QFileInfo(inbox.filePath(QStringLiteral("empty.txt"))).exists());
        QTRY_COMPARE(received.count(TransferStatus::completed), 2);
        // The receiver reports the second file with the index the sender gave it, 2.
        QCOMPARE(received.withStatus(TransferStatus::completed)[1].currentIndex, 2);

        // The empty file: connecting, transferring at 0, completed, nothing between.
        const QList<TransferStatus> statuses = m_events->statuses();
        QCOMPARE(statuses.mid(statuses.size() - 3),
                 (QList<TransferStatus>{TransferStatus::connecting, TransferStatus::transferring,
                                        TransferStatus::completed}));
        QCOMPARE(m_events->count(TransferStatus::error), 0);
    }

    // Cancelling with nothing in flight returns true and emits no event. The short wait lets any
    // queued event arrive before the count is checked.
    void cancelling()
    {
        makeSender(1);
        QVERIFY(QCoro::waitFor(m_sender->cancelTransfer()));
        QTest::qWait(20);
        QCOMPARE(m_events->events.size(), 0);

        // While waiting for the confirmation, with the body handed over: still completes.
        ScriptedReceiver receiver;
        makeSender(receiver.server.serverPort());
        QCoro::waitFor(m_sender->sendFile(writeFile(QStringLiteral("a.txt"), "hello"), QStringLiteral("127.0.0.1")));
        QTRY_COMPARE(receiver.received.size(), 12 + 2);
        receiver.answer(1);
        QTRY_COMPARE(receiver.received.size(), 12 + 2 + 22);
        // The cancel returns true here even though this send goes on to complete.
        QVERIFY(QCoro::waitFor(m_sender->cancelTransfer()));
        receiver.answer(2);
        QTRY_COMPARE(m_events->count(TransferStatus::completed), 1);
        QCOMPARE(m_events->count(TransferStatus::error), 0);
    }

    void cancelMidBodyLeavesNothingOnTheReceiver()
    {
        QTemporaryDir inbox;
        const auto receiver = acceptingReceiver(inbox.path());
        EventRecorder received(receiver->transferEvents(), this);
        makeSender(receiver->serverPort());

        // Large enough that it is still moving when the cancel comes.
        const QString path = m_dir->filePath(QStringLiteral("large.bin"));
        QFile large(path);
        QVERIFY(large.open(QIODevice::WriteOnly));
        // 2 << 30 is 2 GiB. resize makes the file that long, filled with zeros, so no write loop
        // is needed.
        QVERIFY(large.resize(qint64(2) << 30));
        large.close();
        QCoro::waitFor(m_sender->sendFile(path, QStringLiteral("127.0.0.1")));
        // A second transferring event means body bytes have started moving, so the cancel lands
        // mid-body.
        QTRY_VERIFY(m_events->count(TransferStatus::transferring) >= 2);
        QVERIFY(QCoro::waitFor(m_sender->cancelTransfer()));

        QTRY_COMPARE(m_events->count(TransferStatus::error), 1);
        QCOMPARE(lastEvent().message, QStringLiteral("Bad state: StreamSink is closed"));
        QTRY_COMPARE(received.count(TransferStatus::error), 1);
        // The receiver sees its socket end early and reports error_unexpected_eof. It leaves no
        // partial file behind and is no longer busy.
        QCOMPARE(received.withStatus(TransferStatus::error).first().message, QStringLiteral("error_unexpected_eof"));
        QCOMPARE(folderEntries(inbox.path()), QStringList());
        QVERIFY(!receiver->isBusy());
    }

    // deleteFile reports true for a file it removed and false once the path no longer exists.
    void deletingFiles()
    {
        makeSender(1);
        const QString path = writeFile(QStringLiteral("gone.txt"), "x");
        QVERIFY(QCoro::waitFor(m_sender->deleteFile(path)));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QCoro::waitFor(m_sender->deleteFile(path)));
    }
};

QTEST_GUILESS_MAIN(FileSenderTest)
#include "tst_file_sender.moc"
