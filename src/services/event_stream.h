#pragma once

#include "transfer_event.h"

#include <QObject>

#include <functional>
#include <memory>

// A listener's hold on the event stream; dropping it (or cancel()) unsubscribes,
// and nothing more reaches the handler from then on, not even events already queued.
class Subscription
{
public:
    Subscription() = default;
    Subscription(QMetaObject::Connection connection, std::shared_ptr<bool> active);
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void cancel();
    [[nodiscard]] bool isActive() const { return m_active && *m_active; }

private:
    QMetaObject::Connection m_connection;
    std::shared_ptr<bool> m_active;
};

// The engine's one broadcast stream. An event reaches the listeners subscribed when it
// was emitted, after the emitting step has yielded to the event loop, in emission order.
// Nothing is kept for listeners that subscribe later.
class EventStream : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const TransferEvent &)>;

    explicit EventStream(QObject *parent = nullptr);

    void emitEvent(const TransferEvent &event);

    // The handler runs on the thread of context and stops when context is destroyed.
    [[nodiscard]] Subscription listen(QObject *context, Handler handler);

Q_SIGNALS:
    void transferEvent(const TransferEvent &event);
};
