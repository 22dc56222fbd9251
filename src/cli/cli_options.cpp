/*
 * Turns each quillbay-cli command's arguments into its options struct and throws UsageError with a
 * one-line reason at the first bad argument. Each parser walks the list once. An option that takes
 * a value calls optionValue, which moves the shared index past that value. send also checks that
 * its targets are dotted IPv4 text and that each file exists as a regular file, before any
 * transfer can begin.
 */
#include "cli_options.h"

#include <QFileInfo>

QString usageText()
{
    return QStringLiteral(
        "usage: quillbay-cli receive [--dir DIR] [--yes] [--port PORT] [--json] [--max-files N]\n"
        "       quillbay-cli send --to IP[,IP...] [--port PORT] [--json] FILE...\n"
        "       quillbay-cli discover [--seconds N] [--json]\n"
        "       quillbay-cli addresses\n"
        "\n"
        "  receive    receive files from senders on the local network, announcing this device\n"
        "             --dir DIR      store files in DIR (default: Downloads/ShareFiles)\n"
        "             --yes          accept every request without asking\n"
        "             --port PORT    listen on PORT (default 8888)\n"
        "             --json         print every engine event as one JSON object per line\n"
        "             --max-files N  exit after N files were stored\n"
        "  send       send the files, in order, to every receiver at once\n"
        "             --to IP,...    the receivers' IPv4 addresses\n"
        "             --port PORT    the receivers' port (default 8888)\n"
        "             --json         print every engine event as one JSON object per line\n"
        "  discover   list receivers as they appear and disappear\n"
        "             --seconds N    stop after N seconds (default: until Ctrl-C)\n"
        "             --json         print every engine event as one JSON object per line\n"
        "  addresses  print this machine's IPv4 addresses, best first\n"
        "\n"
        "Exit codes: 0 success, 1 failure (a file did not arrive, a port is taken), 2 bad arguments.\n");
}

QString optionValue(const QStringList &arguments, qsizetype &index)
{
    // With the option last, as in ["--port"], 0 + 1 >= 1 and the error is "--port needs a value".
    if (index + 1 >= arguments.size())
        throw UsageError{arguments[index] + QStringLiteral(" needs a value")};
    // Pre-increment: the caller's loop then steps past the value, so the value is never read as an
    // option.
    return arguments[++index];
}

quint16 parsePort(const QString &text)
{
    bool ok = false;
    // Text that is not a number, or a number above 65535 such as "70000", throws; 0 passes here.
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        throw UsageError{QStringLiteral("not a port number: ") + text};
    return quint16(port);
}

int parsePositive(const QString &option, const QString &text)
{
    bool ok = false;
    // Zero, negatives and non-numbers throw, which leaves 0 in the option structs free to mean
    // "not given".
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        throw UsageError{option + QStringLiteral(" needs a whole number of at least 1, not: ") + text};
    return value;
}

ReceiveOptions parseReceiveOptions(const QStringList &arguments)
{
    ReceiveOptions options;
    // A repeated option is accepted, and the last value wins.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QStringLiteral("--dir")) {
            options.directory = optionValue(arguments, i);
            // An empty --dir is rejected, so an empty directory always means the platform's save
            // folder.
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

namespace {

bool isIpv4Address(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || piece.size() > 3)
            return false;
        for (QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        // Three digits at most, so toInt cannot fail here.
        if (piece.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

SendOptions parseSendOptions(const QStringList &arguments)
{
    SendOptions options;
    bool onlyFiles = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Anything not starting with "--" is a file, and after a bare "--" every argument is one.
        // A file named --json is therefore sent as "-- --json".
        if (onlyFiles || !argument.startsWith(QLatin1String("--"))) {
            options.files.append(argument);
        } else if (argument == QStringLiteral("--")) {
            onlyFiles = true;
        } else if (argument == QStringLiteral("--to")) {
            const QStringList targets = optionValue(arguments, i).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &target : targets) {
                const QString ip = target.trimmed();
                if (!isIpv4Address(ip))
                    throw UsageError{QStringLiteral("not an IPv4 address: ") + target};
                if (!options.targets.contains(ip))
                    options.targets.append(ip);
            }
        } else if (argument == QStringLiteral("--port")) {
            options.port = parsePort(optionValue(arguments, i));
            // parsePort accepts 0, so send rejects it here as a destination port.
            if (options.port == 0)
                throw UsageError{QStringLiteral("not a port number: 0")};
        } else if (argument == QStringLiteral("--json")) {
            options.json = true;
        } else {
            throw UsageError{QStringLiteral("unknown argument: ") + argument};
        }
    }
    // Checked after the loop, so options and files may come in any order.
    if (options.targets.isEmpty())
        throw UsageError{QStringLiteral("send needs --to with at least one IPv4 address")};
    if (options.files.isEmpty())
        throw UsageError{QStringLiteral("send needs at least one file")};
    // Every file is checked before the command starts. A path to a folder exists but fails isFile.
    for (const QString &file : std::as_const(options.files)) {
        const QFileInfo info(file);
        if (!info.exists())
            throw UsageError{QStringLiteral("no such file: ") + file};
        if (!info.isFile())
            throw UsageError{QStringLiteral("not a regular file: ") + file};
    }
    return options;
}

DiscoverOptions parseDiscoverOptions(const QStringList &arguments)
{
    DiscoverOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QStringLiteral("--seconds"))
            options.seconds = parsePositive(argument, optionValue(arguments, i));
        else if (argument == QStringLiteral("--json"))
            options.json = true;
        else
            throw UsageError{QStringLiteral("unknown argument: ") + argument};
    }
    return options;
}

// addresses takes no arguments, and the first extra one is named in the error.
void parseAddressesOptions(const QStringList &arguments)
{
    if (!arguments.isEmpty())
        throw UsageError{QStringLiteral("unknown argument: ") + arguments.first()};
}
