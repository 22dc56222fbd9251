#pragma once

#include "transfer_failure.h"

#include <QAbstractSocket>

// "SocketException: Connection refused (<Qt's text>)": the condition named the way
// readable-error lookups expect it, then Qt's own words.
[[nodiscard]] TransferFailure socketFailure(const QAbstractSocket &socket);

// The phrase for a socket's error, or empty when none fits.
[[nodiscard]] QString socketFailurePhrase(QAbstractSocket::SocketError error, const QString &qtText);
