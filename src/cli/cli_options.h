#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct ReceiveOptions
{
    QString directory;     // empty: the platform's save folder
    bool acceptAll = false;
    quint16 port = 8888;
    bool json = false;
    int maxFiles = 0;      // 0: no limit
};

// What went wrong with the arguments, for the usage message.
struct UsageError
{
    QString text;
};

[[nodiscard]] QString usageText();

// Throws UsageError.
[[nodiscard]] ReceiveOptions parseReceiveOptions(const QStringList &arguments);

// Shared by the commands: a port number 0..65535, a count 1..max.
[[nodiscard]] quint16 parsePort(const QString &text);
[[nodiscard]] int parsePositive(const QString &option, const QString &text);

// Takes the value after an option (advancing index), or throws UsageError.
[[nodiscard]] QString optionValue(const QStringList &arguments, qsizetype &index);
