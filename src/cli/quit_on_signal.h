#pragma once

#include <functional>

// Ctrl-C (SIGINT) and SIGTERM run handler on the event loop instead of killing the
// process, so the engine's destructors run and no partial file stays behind.
void onTerminationSignal(std::function<void()> handler);

// The common case: end the event loop with exitCode.
void quitOnTerminationSignals(int exitCode);
