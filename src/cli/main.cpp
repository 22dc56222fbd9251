/*
 * Entry point of quillbay-cli. The first argument picks the command; the rest are parsed into its
 * options, and the command runs on the Qt event loop. With no arguments the usage goes to stderr
 * with exit 2; --help or -h sends it to stdout with 0. Any UsageError, including an unknown
 * command, prints the reason and then the usage, and exits 2. Each command object lives on main's
 * stack until the loop returns.
 */
#include "cli_options.h"
#include "discover_command.h"
#include "quit_on_signal.h"
#include "receive_command.h"
#include "send_command.h"
#include "terminal.h"

#include "services/local_machine.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillbay"));
    // Log lines carry the bare message, with no category or level prefix.
    qSetMessagePattern(QStringLiteral("%{message}"));
    // The address the server announces is chosen every second; not worth a line each time here.
    QLoggingCategory::setFilterRules(QStringLiteral("quillbay.engine.addresses.info=false"));

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QStringLiteral("--help") || arguments.first() == QStringLiteral("-h")) {
        Terminal::write(arguments.isEmpty() ? stderr : stdout, usageText());
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString command = arguments.takeFirst();
    try {
        if (command == QStringLiteral("receive")) {
            ReceiveCommand receive(parseReceiveOptions(arguments));
            // start returns a code only on failure; otherwise the loop runs until a signal or
            // --max-files ends it.
            if (const std::optional<int> failed = receive.start())
                return *failed;
            quitOnTerminationSignals(0);
            return QCoreApplication::exec();
        }
        if (command == QStringLiteral("send")) {
            SendCommand send(parseSendOptions(arguments));
            // Ctrl-C and SIGTERM cancel the transfer instead of ending the loop directly.
            onTerminationSignal([&send] { send.cancel(); });
            send.start();
            return QCoreApplication::exec();
        }
        if (command == QStringLiteral("discover")) {
            DiscoverCommand discover(parseDiscoverOptions(arguments));
            if (const std::optional<int> failed = discover.start())
                return *failed;
            quitOnTerminationSignals(0);
            return QCoreApplication::exec();
        }
        if (command == QStringLiteral("addresses")) {
            parseAddressesOptions(arguments);
            const QStringList addresses =
                LocalMachine::getIpAddresses(LocalMachine::systemInterfaceAddresses());
            for (const QString &address : addresses)
                Terminal::write(stdout, address + QLatin1Char('\n'));
            return 0;
        }
        // Caught just below, like a parsing error.
        throw UsageError{QStringLiteral("unknown command: ") + command};
    } catch (const UsageError &error) {
        Terminal::write(stderr, QStringLiteral("quillbay-cli: %1\n\n").arg(error.text) + usageText());
        return 2;
    }
}
