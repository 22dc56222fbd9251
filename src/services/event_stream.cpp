/*
 * Connects handlers to the stream through queued connections gated by a shared flag; the
 * Subscription owns both the connection and the flag.
 */
#include "event_stream.h"

Subscription::Subscription(QMetaObject::Connection connection, std::shared_ptr<bool> active)
    : m_connection(std::move(connection))
    , m_active(std::move(active))
{
}

// The moved-from object keeps an empty connection and no flag, so its destructor leaves the
// listener alone.
Subscription::Subscription(Subscription &&other) noexcept
    : m_connection(std::exchange(other.m_connection, {}))
    , m_active(std::move(other.m_active))
{
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // The old listener is dropped before this object takes over the other's.
        cancel();
        m_connection = std::exchange(other.m_connection, {});
        m_active = std::move(other.m_active);
    }
    return *this;
}

Subscription::~Subscription()
{
    cancel();
}

void Subscription::cancel()
{
    // Clearing the flag first stops calls that are already queued, which disconnecting alone would
    // not.
    if (m_active)
        *m_active = false;
    QObject::disconnect(m_connection);
    m_active.reset();
}

EventStream::EventStream(QObject *parent)
    : QObject(parent)
{
    // Registration lets queued connections copy TransferEvent.
    qRegisterMetaType<TransferEvent>();
}

void EventStream::emitEvent(const TransferEvent &event)
{
    Q_EMIT transferEvent(event);
}

Subscription EventStream::listen(QObject *context, Handler handler)
{
    auto active = std::make_shared<bool>(true);
    // Queued even on the emitter's own thread: a listener never runs inside the emitting step.
    auto connection = connect(
        this, &EventStream::transferEvent, context,
        [active, handler = std::move(handler)](const TransferEvent &event) {
            if (*active)
                handler(event);
        },
        Qt::QueuedConnection);
    return Subscription(std::move(connection), std::move(active));
}
