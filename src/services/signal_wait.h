#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <utility>

// co_await SignalWait(timeout).on(socket, &QIODevice::readyRead).on(...):
// resumes at the first of the given signals, when one of the watched objects is
// destroyed, or when the timeout (negative: none) runs out. Yields true unless it
// timed out. Unlike a plain signal await it never hangs on a deleted object.
class SignalWait
{
public:
    explicit SignalWait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
        : m_waker(new Waker(this))
    {
        if (timeout.count() >= 0) {
            m_waker->hasTimeout = true;
            m_waker->timer.setSingleShot(true);
            m_waker->timer.setInterval(timeout);
            QObject::connect(&m_waker->timer, &QTimer::timeout, m_waker, [w = m_waker] { w->wake(false); });
        }
    }
    SignalWait(SignalWait &&other) noexcept
        : m_waker(std::exchange(other.m_waker, nullptr))
        , m_fired(other.m_fired)
    {
        if (m_waker)
            m_waker->owner = this;
    }
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;
    SignalWait &operator=(SignalWait &&) = delete;
    ~SignalWait()
    {
        if (m_waker) {
            m_waker->owner = nullptr;
            delete m_waker;
        }
    }

    template<typename Object, typename Signal>
    SignalWait &&on(Object *object, Signal signal) &&
    {
        if (!object) {
            m_waker->pendingWake = true;
            return std::move(*this);
        }
        auto wake = [w = m_waker] { w->wake(true); };
        m_waker->connections << QObject::connect(object, signal, m_waker, wake)
                             << QObject::connect(object, &QObject::destroyed, m_waker, wake);
        return std::move(*this);
    }

    bool await_ready() const noexcept { return m_waker->pendingWake; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_waker->handle = handle;
        if (m_waker->hasTimeout)
            m_waker->timer.start();
    }
    bool await_resume() const noexcept { return m_fired || (m_waker && m_waker->pendingWake); }

private:
    struct Waker : QObject
    {
        explicit Waker(SignalWait *owner)
            : owner(owner)
        {
        }

        void wake(bool fired)
        {
            if (!handle)
                return;
            for (const auto &connection : std::as_const(connections))
                QObject::disconnect(connection);
            timer.stop();
            const auto resume = std::exchange(handle, nullptr);
            if (owner) {
                owner->m_fired = fired;
                owner->m_waker = nullptr;
            }
            // Not deleted here: we may be inside one of our own timer's signals.
            deleteLater();
            resume.resume();
        }

        SignalWait *owner;
        std::coroutine_handle<> handle;
        QList<QMetaObject::Connection> connections;
        QTimer timer;
        bool hasTimeout = false;
        bool pendingWake = false;
    };

    Waker *m_waker;
    bool m_fired = false;
};
