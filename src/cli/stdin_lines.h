#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Reads standard input without blocking the event loop and hands it over line by line.
class StdinLines : public QObject
{
    Q_OBJECT

public:
    explicit StdinLines(QObject *parent = nullptr);

    [[nodiscard]] bool atEnd() const { return m_atEnd; }

Q_SIGNALS:
    void lineRead(const QString &line);
    void endOfInput();

private:
    void readAvailable();

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
    bool m_atEnd = false;
};
