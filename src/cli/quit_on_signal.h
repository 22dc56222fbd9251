#pragma once

// Ctrl-C (SIGINT) and SIGTERM end the event loop with exitCode instead of killing the
// process, so the engine's destructors run and no partial file stays behind.
void quitOnTerminationSignals(int exitCode);
