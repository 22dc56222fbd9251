/*
 * Tests the transfer event value and the stream that delivers it. The first test checks the field
 * defaults and the text that textOf builds, with one event and with a bare status. The other two
 * tests show how delivery works. Events given to emitEvent reach listeners only after control
 * returns to the event loop, which QTRY_COMPARE spins. They arrive in emission order, only to
 * listeners registered before the emission, and stop once a subscription is cancelled or
 * destroyed.
 */
#include "services/event_stream.h"

#include <QSignalSpy>
#include <QTest>

// Only status is set and every other field keeps its default, so the delivered events differ from
// each other by status alone.
static TransferEvent eventOf(TransferStatus status)
{
    TransferEvent event;
    event.status = status;
    return event;
}

class TransferEventTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAndTextualForm()
    {
        TransferEvent event;
        event.status = TransferStatus::completed;
        event.direction = TransferDirection::send;
        // Defaults are checked before any assignment to these fields: progress and size start at
        // 0, while batchCount and currentIndex start at 1, not 0.
        QCOMPARE(event.progress, 0.0);
        QCOMPARE(event.fileSize, 0);
        QCOMPARE(event.batchCount, 1);
        QCOMPARE(event.currentIndex, 1);
        event.progress = 1.0;
        // Empty strings print as nothing after their colon, and progress 1.0 keeps its decimal.
        QCOMPARE(textOf(event),
                 QStringLiteral("TransferEvent(status: TransferStatus.completed, direction: TransferDirection.send, "
                                "progress: 1.0, speed: 0.0, fileName: , fileSize: 0, message: , batchId: , "
                                "batchCount: 1, currentIndex: 1)"));

        event.status = TransferStatus::transferring;
        event.direction = TransferDirection::receive;
        event.progress = 0.25;
        event.speed = 1536.5;
        event.fileName = QStringLiteral("100%1.txt"); // placeholders in names are plain text
        // 5'000'000'000 is above the 32-bit range, so the expected text shows fileSize is carried
        // and printed in full.
        event.fileSize = 5'000'000'000;
        QCOMPARE(textOf(event),
                 QStringLiteral("TransferEvent(status: TransferStatus.transferring, direction: "
                                "TransferDirection.receive, progress: 0.25, speed: 1536.5, fileName: 100%1.txt, "
                                "fileSize: 5000000000, message: , batchId: , batchCount: 1, currentIndex: 1)"));
        // Given a status alone, textOf prefixes the type name, while valueName gives just the
        // enumerator.
        QCOMPARE(textOf(TransferStatus::deviceLost), QStringLiteral("TransferStatus.deviceLost"));
        QCOMPARE(valueName(TransferStatus::discoveryStopped), QStringLiteral("discoveryStopped"));
    }

    void deliveryFollowsTheStreamRules()
    {
        EventStream stream;
        QList<TransferStatus> first, second, late;
        // The returned subscriptions are kept in variables because destroying one stops delivery,
        // as the last test shows.
        auto a = stream.listen(this, [&](const TransferEvent &e) { first << e.status; });
        auto b = stream.listen(this, [&](const TransferEvent &e) { second << e.status; });

        stream.emitEvent(eventOf(TransferStatus::connecting));
        stream.emitEvent(eventOf(TransferStatus::transferring));
        // Nothing is delivered inside the emitting step.
        QVERIFY(first.isEmpty());

        // A listener that joins after an emission sees only later events.
        auto c = stream.listen(this, [&](const TransferEvent &e) { late << e.status; });
        stream.emitEvent(eventOf(TransferStatus::completed));

        const QList<TransferStatus> all{TransferStatus::connecting, TransferStatus::transferring,
                                        TransferStatus::completed};
        // QTRY_COMPARE runs the event loop until the queued events arrive. The plain checks after
        // it assume the other listeners were served in the same pass.
        QTRY_COMPARE(first, all);
        QCOMPARE(second, all);
        QCOMPARE(late, QList<TransferStatus>{TransferStatus::completed});

        // A cancelled listener gets nothing more, not even what was already queued.
        stream.emitEvent(eventOf(TransferStatus::error));
        // Both error events are emitted around this cancel. The first error was queued before it,
        // yet neither reaches the second listener.
        b.cancel();
        stream.emitEvent(eventOf(TransferStatus::error));
        // 3 earlier events plus the 2 errors make 5 for the listener still subscribed.
        QTRY_COMPARE(first.size(), 5);
        QCOMPARE(second, all);
        QVERIFY(!b.isActive());
    }

    void droppedSubscriptionStopsDelivery()
    {
        EventStream stream;
        int calls = 0;
        {
            // The subscription is destroyed at the end of this block, before the event loop runs,
            // so the event it would have received is never delivered.
            auto subscription = stream.listen(this, [&](const TransferEvent &) { ++calls; });
            stream.emitEvent(eventOf(TransferStatus::connecting));
        }
        int witness = 0;
        // This witness joined after the first emission, so it counts only the second. Once it
        // reaches 1, the loop has run long enough that a still-live first listener would also have
        // fired.
        auto keep = stream.listen(this, [&](const TransferEvent &) { ++witness; });
        stream.emitEvent(eventOf(TransferStatus::connecting));
        QTRY_COMPARE(witness, 1);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(TransferEventTest)
#include "tst_transfer_event.moc"
