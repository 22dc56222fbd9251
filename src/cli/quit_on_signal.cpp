/*
 * Turns SIGINT and SIGTERM into a call on the Qt event loop. The signal handler only writes one
 * byte into a socket pair. A QSocketNotifier on the other end reads that byte and runs the handler
 * in the main thread, where Qt calls can be made.
 */
#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 1 is written by the signal handler; index 0 is watched by the notifier.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void onTerminationSignal(std::function<void()> handler)
{
    // If the pair cannot be created, nothing is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        char byte;
        // Drains the byte so the notifier is not woken again for the same signal.
        [[maybe_unused]] const auto ignored = ::read(signalPipe[0], &byte, 1);
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by the signal are restarted instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a closed socket or pipe then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void quitOnTerminationSignals(int exitCode)
{
    onTerminationSignal([exitCode] { QCoreApplication::exit(exitCode); });
}
