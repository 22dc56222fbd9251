#pragma once

#include "services/language_service.h"

#include <QString>

// The readable, translated sentence for a raw failure text (an exception's text or
// an error event's message). Known network failures map to their own message; any
// other text comes back unchanged.
[[nodiscard]] QString getCleanErrorMessage(AppLanguage language, const QString &error);
