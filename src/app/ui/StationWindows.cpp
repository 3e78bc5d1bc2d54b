/*
 * Builds the one catalogue of working windows: the guide, made from the station's folder and
 * texts, then whatever the library, programming and on-air subsystems add.
 */
#include "StationWindows.h"

#include "GuideWindow.h"

#include "library/ui/LibraryWindows.h"
#include "onair/ui/OnAirWindows.h"
#include "programming/ui/ProgrammingWindows.h"
#include "station/Station.h"
#include "station/WindowNames.h"

namespace kelvaro::ui {

WindowCatalogue stationWindows()
{
    WindowCatalogue catalogue;
    catalogue.add(windowname::frmGuide, std::nullopt, [](const WindowContext& c) {
        return new GuideWindow(c.station.folder(), c.station.texts());
    });
    addLibraryWindows(catalogue);
    addProgrammingWindows(catalogue);
    addOnAirWindows(catalogue);
    return catalogue;
}

} // namespace kelvaro::ui
