#pragma once
// The console look: dark, calm, high-contrast text readable from a metre away.

class QApplication;

namespace kelvaro::ui {
void applyConsoleTheme(QApplication& app);
}
