#pragma once

#include <QString>

// What a received file is stored as, from the name its sender gave: the last path
// piece, with characters that are unsafe in a file name or that could disguise it
// (controls, bidirectional overrides) replaced by "_", and at most 255 bytes long.
// A name that is empty, blank, "." or ".." becomes "received_file"; with
// windowsRules, a reserved device name (CON, COM1, ...) gets a leading "_".
[[nodiscard]] QString storedFileName(const QString &rawName, bool windowsRules = false);

// "name (n).ext" for the n-th alternative to a taken name (n >= 1), "name" for n = 0.
[[nodiscard]] QString numberedFileName(const QString &storedName, int n);

// Received bytes wait under a hidden ".quillbay-*.part" name until the file is complete.
[[nodiscard]] bool isPartialReceiveFileName(const QString &fileName);
[[nodiscard]] QString newPartialReceiveFileName();
