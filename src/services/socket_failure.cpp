/*
 * Turns a socket's error into a TransferFailure of kind "SocketException". Its message is a fixed
 * phrase chosen from the error code or from words in Qt's lowercased text, followed by Qt's own
 * text in parentheses. When no phrase fits, the message is Qt's text alone.
 */
#include "socket_failure.h"

namespace {

// The phrase for a socket's error, or empty when none fits.
QString socketFailurePhrase(QAbstractSocket::SocketError error, const QString &qtText)
{
    // Checks run in this order and the first hit wins, so a text containing both "refused" and
    // "reset" reads as a refused connection.
    const QString text = qtText.toLower();
    if (error == QAbstractSocket::ConnectionRefusedError || text.contains(QLatin1String("refused")))
        return QStringLiteral("Connection refused");
    if (error == QAbstractSocket::SocketTimeoutError || text.contains(QLatin1String("timed out")))
        return QStringLiteral("Connection timed out");
    if (text.contains(QLatin1String("network unreachable")) || text.contains(QLatin1String("network is unreachable")))
        return QStringLiteral("Network is unreachable");
    if (text.contains(QLatin1String("host unreachable")) || text.contains(QLatin1String("host is down")))
        return QStringLiteral("Host is down");
    if (text.contains(QLatin1String("broken pipe")))
        return QStringLiteral("Broken pipe");
    if (error == QAbstractSocket::RemoteHostClosedError || text.contains(QLatin1String("reset")))
        return QStringLiteral("Connection reset by peer");
    return {};
}

} // namespace

TransferFailure socketFailure(const QAbstractSocket &socket)
{
    const QString qtText = socket.errorString();
    const QString phrase = socketFailurePhrase(socket.error(), qtText);
    // With no phrase the message is Qt's text unchanged; otherwise it is the phrase, then " (",
    // Qt's text and ")".
    return {QStringLiteral("SocketException"), phrase.isEmpty() ? qtText : phrase + QStringLiteral(" (") + qtText + QLatin1Char(')')};
}
