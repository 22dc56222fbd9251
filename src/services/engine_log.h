#pragma once

#include <QLoggingCategory>

// The engine's console lines: English, one per step that failed or matters.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)

// The address chosen for announcing, printed at every announcement.
Q_DECLARE_LOGGING_CATEGORY(lcAddresses)
