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

struct SendOptions
{
    QStringList targets;   // IPv4 addresses
    quint16 port = 8888;   // where the receivers listen
    bool json = false;
    QStringList files;
};

struct DiscoverOptions
{
    int seconds = 0;       // 0: until interrupted
    bool json = false;
};

// What went wrong with the arguments, for the usage message.
struct UsageError
{
    QString text;
};

[[nodiscard]] QString usageText();

// Throws UsageError.
[[nodiscard]] ReceiveOptions parseReceiveOptions(const QStringList &arguments);
[[nodiscard]] SendOptions parseSendOptions(const QStringList &arguments);
[[nodiscard]] DiscoverOptions parseDiscoverOptions(const QStringList &arguments);
void parseAddressesOptions(const QStringList &arguments);

// Shared by the commands: a port number 0..65535, a count 1..max.
[[nodiscard]] quint16 parsePort(const QString &text);
[[nodiscard]] int parsePositive(const QString &option, const QString &text);

// Takes the value after an option (advancing index), or throws UsageError.
[[nodiscard]] QString optionValue(const QStringList &arguments, qsizetype &index);
