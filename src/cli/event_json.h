#pragma once

#include "services/transfer_event.h"

#include <QByteArray>

// One engine event as a compact JSON object on one line (no newline), fields named
// as in TransferEvent and enumerations by value name: {"status":"completed",...}.
[[nodiscard]] QByteArray eventJsonLine(const TransferEvent &event);

// Prints that line, and a newline, on standard output at once.
void printEventJson(const TransferEvent &event);
