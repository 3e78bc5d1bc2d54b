#pragma once
// The programming windows in the window catalogue: music formats, weekly programme, hour blocks
// (gated by the music-schedules permission) and commercial schedules (by the
// commercial-schedules permission).

namespace kelvaro::ui {

class WindowCatalogue;

void addProgrammingWindows(WindowCatalogue& catalogue);

} // namespace kelvaro::ui
