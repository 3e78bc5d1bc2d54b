#pragma once
// The users' windows in the window catalogue: the audit viewer.

namespace kelvaro::ui {

class WindowCatalogue;

void addUsersWindows(WindowCatalogue& catalogue);

} // namespace kelvaro::ui
