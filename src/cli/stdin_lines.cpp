/*
 * Splits standard input into lines without blocking, signalling lineRead per line and endOfInput
 * at the end.
 */
#include "stdin_lines.h"

#include <QSocketNotifier>

#include <unistd.h>

StdinLines::StdinLines(QObject *parent)
    : QObject(parent)
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinLines::readAvailable);
}

void StdinLines::readAvailable()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input or a read error: the notifier is turned off so it stops firing, and an
    // unterminated last line is still sent, untrimmed.
    if (got <= 0) {
        m_notifier->setEnabled(false);
        m_atEnd = true;
        if (!m_pending.isEmpty())
            Q_EMIT lineRead(QString::fromUtf8(std::exchange(m_pending, {})));
        Q_EMIT endOfInput();
        return;
    }
    m_pending.append(buffer, got);
    qsizetype newline;
    // Decoding per complete line keeps characters that were split across reads whole.
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline);
        m_pending.remove(0, newline + 1);
        Q_EMIT lineRead(QString::fromUtf8(line).trimmed());
    }
}
