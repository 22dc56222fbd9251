#include "engine_log.h"

// Both categories print Info messages and above unless configured otherwise.
Q_LOGGING_CATEGORY(lcEngine, "quillbay.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAddresses, "quillbay.engine.addresses", QtInfoMsg)
