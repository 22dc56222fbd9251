#pragma once

#include "transfer_failure.h"

#include <QAbstractSocket>

// "SocketException: Connection refused (<Qt's text>)": the condition named the way
// readable-error lookups expect it, then Qt's own words.
[[nodiscard]] TransferFailure socketFailure(const QAbstractSocket &socket);
