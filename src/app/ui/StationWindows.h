#pragma once
// Every working window the program has, in one catalogue: the shell's own (the guide) and those
// each subsystem adds. A subsystem with windows adds its add…Windows call here.

#include "controls/ui/WindowCatalogue.h"

namespace kelvaro::ui {

WindowCatalogue stationWindows();

} // namespace kelvaro::ui
