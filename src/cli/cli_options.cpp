#include "cli_options.h"

QString usageText()
{
    return QStringLiteral(
        "usage: quillbay-cli receive [--dir DIR] [--yes] [--port PORT] [--json] [--max-files N]\n"
        "\n"
        "  receive   receive files from senders on the local network\n"
        "            --dir DIR      store files in DIR (default: Downloads/ShareFiles)\n"
        "            --yes          accept every request without asking\n"
        "            --port PORT    listen on PORT (default 8888)\n"
        "            --json         print every engine event as one JSON object per line\n"
        "            --max-files N  exit after N files were stored\n");
}

QString optionValue(const QStringList &arguments, qsizetype &index)
{
    if (index + 1 >= arguments.size())
        throw UsageError{arguments[index] + QStringLiteral(" needs a value")};
    return arguments[++index];
}

quint16 parsePort(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        throw UsageError{QStringLiteral("not a port number: ") + text};
    return quint16(port);
}

int parsePositive(const QString &option, const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        throw UsageError{option + QStringLiteral(" needs a whole number of at least 1, not: ") + text};
    return value;
}

ReceiveOptions parseReceiveOptions(const QStringList &arguments)
{
    ReceiveOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QStringLiteral("--dir")) {
            options.directory = optionValue(arguments, i);
            if (options.directory.isEmpty())
                throw UsageError{QStringLiteral("--dir needs a folder")};
        } else if (argument == QStringLiteral("--yes")) {
            options.acceptAll = true;
        } else if (argument == QStringLiteral("--port")) {
            options.port = parsePort(optionValue(arguments, i));
        } else if (argument == QStringLiteral("--json")) {
            options.json = true;
        } else if (argument == QStringLiteral("--max-files")) {
            options.maxFiles = parsePositive(argument, optionValue(arguments, i));
        } else {
            throw UsageError{QStringLiteral("unknown argument: ") + argument};
        }
    }
    return options;
}
