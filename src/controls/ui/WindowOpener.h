#pragma once
// Whoever places working windows in the desktops (the main window). A window that opens another
// one (the music window its cue window) asks the nearest opener above it; without one the new
// window is shown on its own.

class QWidget;

namespace kelvaro::ui {

class WindowOpener
{
public:
    virtual ~WindowOpener() = default;
    // Makes w a child window of the current desktop and shows it; the opener owns it then.
    virtual void placeInCurrentDesktop(QWidget* w) = 0;
};

// Places w through the first opener among from's ancestors, or shows it as a window of its own.
void openFrom(QWidget* from, QWidget* w);

} // namespace kelvaro::ui
