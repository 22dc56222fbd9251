#include "services/chunk_consumer.h"
#include "services/transfer_failure.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// waitFor() cannot carry an exception out of a task; this turns it into a value.
static QCoro::Task<QString> failureOf(ChunkConsumer &consumer, qint64 count)
{
    try {
        co_await consumer.readExactBytes(count);
    } catch (const TransferFailure &failure) {
        co_return failure.text();
    }
    co_return QString();
}

class ChunkConsumerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exactReadsInOrderThenEndOfStream()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket writer;
        writer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *reader = server.nextPendingConnection();
        QVERIFY(writer.waitForConnected(5000));

        ChunkConsumer consumer(reader);
        writer.write("abcdefgh");
        writer.flush();
        QCOMPARE(QCoro::waitFor(consumer.readExactBytes(3)), QByteArray("abc"));
        QCOMPARE(QCoro::waitFor(consumer.readExactBytes(0)), QByteArray());
        QCOMPARE(QCoro::waitFor(consumer.readExactBytes(-4)), QByteArray());

        // A read spanning two writes waits for the second.
        auto spanning = consumer.readExactBytes(8);
        writer.write("ijk");
        writer.flush();
        QCOMPARE(QCoro::waitFor(spanning), QByteArray("defghijk"));

        // The rest that was written before the close is still delivered, then EOF.
        writer.write("xy");
        writer.disconnectFromHost();
        QCOMPARE(QCoro::waitFor(consumer.readExactBytes(1)), QByteArray("x"));
        QCOMPARE(QCoro::waitFor(failureOf(consumer, 2)), QStringLiteral("EOFException: Unexpected EOF"));
    }
};

QTEST_GUILESS_MAIN(ChunkConsumerTest)
#include "tst_chunk_consumer.moc"
