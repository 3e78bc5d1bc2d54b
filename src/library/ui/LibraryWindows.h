#pragma once
// The library's windows in the window catalogue: the genre administrator, the importer and the
// audio browser.

namespace kelvaro::ui {

class WindowCatalogue;

void addLibraryWindows(WindowCatalogue& catalogue);

} // namespace kelvaro::ui
