#pragma once
// The options dialog in the window catalogue: opened by whoever may change the general options
// (every page but users) or manage users (the users page).

namespace kelvaro::ui {

class WindowCatalogue;

void addOptionsWindows(WindowCatalogue& catalogue);

} // namespace kelvaro::ui
