#pragma once
// The console look: dark, calm, high-contrast text readable from a metre away. The palette and
// font, and the station's style sheet (controls/ui/Style.h) over every window.

class QApplication;

namespace kelvaro::ui {
void applyConsoleTheme(QApplication& app);
}
