#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failed step of a transfer. Its text, "<kind>: <message>", is what travels in
// error events and console lines.
class TransferFailure : public std::exception
{
public:
    TransferFailure(QString kind, QString message)
        : m_kind(std::move(kind))
        , m_message(std::move(message))
        , m_utf8(text().toUtf8())
    {
    }

    [[nodiscard]] const QString &kind() const { return m_kind; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] QString text() const { return m_kind + QStringLiteral(": ") + m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

    // A failure of the protocol itself: "Exception: <message>".
    static TransferFailure exception(const QString &message) { return {QStringLiteral("Exception"), message}; }

    // "FileSystemException: Cannot open file, path = '/x' (Permission denied)".
    static TransferFailure fileSystem(const QString &action, const QString &path, const QString &reason)
    {
        return {QStringLiteral("FileSystemException"),
                action + QStringLiteral(", path = '") + path + QStringLiteral("' (") + reason + QLatin1Char(')')};
    }

private:
    QString m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// The connection ended before the bytes a side expected had arrived.
class EOFException : public TransferFailure
{
public:
    EOFException()
        : TransferFailure(QStringLiteral("EOFException"), QStringLiteral("Unexpected EOF"))
    {
    }
};
