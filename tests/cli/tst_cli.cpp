/*
 * Runs the built command-line program as a child process against real loopback sockets and a
 * temporary folder. startCli launches a receiver on a fresh port and waits for its ready line
 * while both output streams are collected as they arrive. RawPeer then plays a sender byte by
 * byte, using the wire-format encoders. Other tests cover argument errors (exit 2), a port already
 * in use and a real send command. cleanup kills any receiver still running and empties the shared
 * folder, so each test starts with nothing in it.
 */
#include "../engine/test_support.h"

#include "services/wire_format.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace WireFormat;

namespace {

// Listening on port 0 lets the system pick an unused port. The probe closes when it goes out of
// scope, which leaves the number free for the CLI to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_cli;
    // Both buffers are filled by the read signals while QTRY_ macros spin the event loop, and
    // startCli clears them.
    QByteArray m_stderr;
    QByteArray m_stdout;

    // Extra arguments are appended after receive --dir and --port, so tests add flags such as
    // --yes or --json. The QTRY wait spins the event loop until the ready line shows up on either
    // stream, and that loop is what lets the readyRead lambdas fill the buffers.
    void startCli(QStringList extra)
    {
        m_port = freePort();
        m_stderr.clear();
        m_stdout.clear();
        m_cli = std::make_unique<QProcess>();
        connect(m_cli.get(), &QProcess::readyReadStandardError, this, [this] { m_stderr += m_cli->readAllStandardError(); });
        connect(m_cli.get(), &QProcess::readyReadStandardOutput, this, [this] { m_stdout += m_cli->readAllStandardOutput(); });
        m_cli->start(QStringLiteral(QUILLBAY_CLI), QStringList{QStringLiteral("receive"), QStringLiteral("--dir"),
                                                               m_dir.path(), QStringLiteral("--port"),
                                                               QString::number(m_port)}
                                                       + extra);
        QVERIFY(m_cli->waitForStarted());
        QTRY_VERIFY(m_stderr.contains("Press Ctrl-C to stop.") || m_stdout.contains("Press Ctrl-C to stop."));
    }

    // Each non-empty stdout line is parsed as one JSON object. A line that is not valid JSON gives
    // an empty object rather than failing.
    [[nodiscard]] QList<QJsonObject> jsonLines() const
    {
        QList<QJsonObject> objects;
        const QList<QByteArray> lines = m_stdout.split('\n');
        for (const QByteArray &line : lines) {
            if (!line.isEmpty())
                objects.append(QJsonDocument::fromJson(line).object());
        }
        return objects;
    }

private Q_SLOTS:
    // Runs after every test function. The process is killed and waited for before its QProcess is
    // destroyed. The folder is removed and recreated because m_dir is shared by all tests.
    void cleanup()
    {
        if (m_cli && m_cli->state() != QProcess::NotRunning) {
            m_cli->kill();
            m_cli->waitForFinished();
        }
        m_cli.reset();
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Each row is an invocation that the CLI must reject before doing any work.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"fly"};
        QTest::newRow("unknown option") << QStringList{"receive", "--fast"};
        QTest::newRow("port too big") << QStringList{"receive", "--port", "65536"};
        QTest::newRow("port not a number") << QStringList{"receive", "--port", "http"};
        QTest::newRow("missing value") << QStringList{"receive", "--dir"};
        QTest::newRow("zero files") << QStringList{"receive", "--max-files", "0"};
        // The test binary itself serves as an existing file to send, so in each send row only the
        // other argument is wrong.
        const QString file = QCoreApplication::applicationFilePath();
        QTest::newRow("send without files") << QStringList{"send", "--to", "127.0.0.1"};
        QTest::newRow("send without targets") << QStringList{"send", file};
        QTest::newRow("send to a name") << QStringList{"send", "--to", "printer.local", file};
        QTest::newRow("send to a bad address") << QStringList{"send", "--to", "10.0.0.1,10.0.0.256", file};
        QTest::newRow("send a missing file") << QStringList{"send", "--to", "127.0.0.1", file + ".missing"};
        QTest::newRow("send a folder") << QStringList{"send", "--to", "127.0.0.1", QDir::tempPath()};
        QTest::newRow("discover for no time") << QStringList{"discover", "--seconds", "0"};
        QTest::newRow("addresses with an argument") << QStringList{"addresses", "--all"};
    }

    // Every bad invocation, including ones for other commands, must end with exit code 2 and the
    // receive usage text on stderr.
    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QProcess cli;
        cli.start(QStringLiteral(QUILLBAY_CLI), arguments);
        QVERIFY(cli.waitForFinished());
        QCOMPARE(cli.exitCode(), 2);
        const QByteArray error = cli.readAllStandardError();
        QVERIFY2(error.contains("usage: quillbay-cli receive"), error.constData());
        QCOMPARE(cli.readAllStandardOutput(), QByteArray()); // nothing was sent or started
    }

    // --yes accepts without asking, and --max-files 2 makes the receiver exit by itself after the
    // second file. The test therefore waits for a normal exit with code 0.
    void jsonEventsAndMaxFiles()
    {
        startCli({QStringLiteral("--yes"), QStringLiteral("--json"), QStringLiteral("--max-files"), QStringLiteral("2")});
        for (int i = 1; i <= 2; ++i) {
            RawPeer peer(m_port);
            peer.send(encodeRequest(QStringLiteral("PC|B:b1|C:2|I:%1").arg(i))
                      + encodeFileHeader(QStringLiteral("f%1.txt").arg(i), 3) + "abc");
            QTRY_VERIFY(peer.isClosed());
            // Each peer sees byte 1, the accept, and then byte 2, the save confirmation, before
            // the receiver closes the connection.
            QCOMPARE(peer.received, QByteArray::fromHex("0102"));
        }
        QTRY_COMPARE(m_cli->state(), QProcess::NotRunning);
        QCOMPARE(m_cli->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_cli->exitCode(), 0);

        const QList<QJsonObject> events = jsonLines();
        QCOMPARE(events.first().value(QStringLiteral("status")).toString(), QStringLiteral("serverStarted"));
        QList<QJsonObject> completed;
        for (const QJsonObject &event : events) {
            QCOMPARE(event.value(QStringLiteral("direction")).toString(), QStringLiteral("receive"));
            if (event.value(QStringLiteral("status")).toString() == QStringLiteral("completed"))
                completed.append(event);
        }
        QCOMPARE(completed.size(), 2);
        QCOMPARE(completed[1].value(QStringLiteral("fileName")).toString(), QStringLiteral("f2.txt"));
        QCOMPARE(completed[1].value(QStringLiteral("currentIndex")).toInteger(), 2);
        // For a completed receive, the message field holds the stored file's full path.
        QCOMPARE(completed[1].value(QStringLiteral("message")).toString(), m_dir.filePath(QStringLiteral("f2.txt")));
        QCOMPARE(folderEntries(m_dir.path()), QStringList({"f1.txt", "f2.txt"}));
    }

    // Without --yes, the receiver prompts on stderr and reads the answer from stdin. "y" accepts,
    // and a bare newline declines, which the peer sees as the single byte 2.
    void asksOnTheTerminal()
    {
        startCli({});
        RawPeer accepted(m_port);
        accepted.send(encodeRequest(QStringLiteral("Laptop")));
        QTRY_VERIFY(m_stderr.contains("Laptop wants to send files to you. Do you want to accept? [y/N] "));
        m_cli->write("y\n");
        QTRY_COMPARE(accepted.received, QByteArray::fromHex("01"));
        accepted.send(encodeFileHeader(QStringLiteral("yes.txt"), 2) + "ok");
        QTRY_VERIFY(accepted.isClosed());
        QCOMPARE(accepted.received, QByteArray::fromHex("0102"));

        // Cleared so that the second prompt is not matched against text from the first one.
        m_stderr.clear();
        RawPeer declined(m_port);
        declined.send(encodeRequest(QStringLiteral("Phone")));
        QTRY_VERIFY(m_stderr.contains("Phone wants to send files"));
        m_cli->write("\n"); // the default is no
        QTRY_VERIFY(declined.isClosed());
        QCOMPARE(declined.received, QByteArray::fromHex("02"));

        QTRY_VERIFY(m_stdout.contains("Received yes.txt"));
        QCOMPARE(folderEntries(m_dir.path()), QStringList{"yes.txt"});
    }

    // A 100-byte file is announced but only 3 bytes are sent, so the receiver stays mid-file.
    // SIGINT, sent with POSIX kill because QProcess only offers terminate and kill, must then end
    // the process normally with code 0 and remove the partial file.
    void ctrlCMidTransferLeavesNothing()
    {
        startCli({QStringLiteral("--yes")});
        RawPeer peer(m_port);
        peer.send(encodeRequest(QStringLiteral("PC")) + encodeFileHeader(QStringLiteral("half.bin"), 100) + "abc");
        QTRY_COMPARE(folderEntries(m_dir.path()).size(), 1); // the hidden partial file
        ::kill(pid_t(m_cli->processId()), SIGINT);
        QTRY_COMPARE(m_cli->state(), QProcess::NotRunning);
        QCOMPARE(m_cli->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_cli->exitCode(), 0);
        QCOMPARE(folderEntries(m_dir.path()), QStringList());
    }

    // Sends a 5-byte file and an empty file through the send command to a receiver limited to two
    // files, so the receiver exits after both arrive.
    void sendToAReceiver()
    {
        startCli({QStringLiteral("--yes"), QStringLiteral("--max-files"), QStringLiteral("2")});
        QTemporaryDir outbox;
        QFile a(outbox.filePath(QStringLiteral("a.txt")));
        QVERIFY(a.open(QIODevice::WriteOnly));
        a.write("alpha");
        a.close();
        QFile b(outbox.filePath(QStringLiteral("b.bin")));
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.close();
        QProcess send;
        send.start(QStringLiteral(QUILLBAY_CLI), {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("127.0.0.1"),
                                                  QStringLiteral("--port"), QString::number(m_port), a.fileName(),
                                                  b.fileName()});
        // Uses a 15-second limit instead of the default QTRY timeout, because the send process has
        // to connect, transfer and exit on its own.
        QTRY_COMPARE_WITH_TIMEOUT(send.state(), QProcess::NotRunning, 15000);
        QCOMPARE(send.exitCode(), 0);
        QVERIFY(send.readAllStandardOutput().contains("All 2 file(s) sent to 1 receiver(s)."));
        QTRY_COMPARE(m_cli->state(), QProcess::NotRunning);
        QCOMPARE(folderEntries(m_dir.path()), QStringList({"a.txt", "b.bin"}));

        // Nobody listens any more: exit 1 with the readable reason.
        QProcess refused;
        refused.start(QStringLiteral(QUILLBAY_CLI), {QStringLiteral("send"), QStringLiteral("--to"),
                                                     QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                                     QString::number(m_port), a.fileName()});
        QTRY_COMPARE_WITH_TIMEOUT(refused.state(), QProcess::NotRunning, 15000);
        // Exit code 1 separates a failed transfer from the code 2 used for argument errors.
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY(refused.readAllStandardError().contains("Connection refused. Make sure the receiver is ready"));
    }

    // holder keeps the port bound for the whole test, so the receiver cannot listen and exits with
    // code 1 and the start error.
    void portTaken()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        QProcess cli;
        cli.start(QStringLiteral(QUILLBAY_CLI), {QStringLiteral("receive"), QStringLiteral("--dir"), m_dir.path(),
                                                 QStringLiteral("--port"), QString::number(holder.serverPort())});
        QVERIFY(cli.waitForFinished());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY(cli.readAllStandardError().contains("Server failed to start: "));
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
