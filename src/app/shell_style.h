#pragma once

// The process-wide look of the interface: the Material style, which must be chosen
// before any QML imports the controls, and Inter as the application font, which
// plain text items use too.
void applyShellStyle();
