#pragma once
// The on-air windows in the window catalogue: the commercial window (gated by the commercials
// permission), the music window (by the music permission), QuickPlay and the mixer. The cue window
// is opened by the music window.

namespace kelvaro::ui {

class WindowCatalogue;

void addOnAirWindows(WindowCatalogue& catalogue);

} // namespace kelvaro::ui
