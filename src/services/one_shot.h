#pragma once

#include <QObject>

#include <optional>

// A result that is set once and can be awaited: check result(), and if there is
// none yet, wait for completed() (for example with SignalWait).
class OneShot : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Later calls are ignored: the first result stands.
    void complete(int value)
    {
        if (m_result)
            return;
        m_result = value;
        Q_EMIT completed();
    }
    [[nodiscard]] std::optional<int> result() const { return m_result; }

Q_SIGNALS:
    void completed();

private:
    std::optional<int> m_result;
};
