#include "StationWindows.h"

#include "GuideWindow.h"

#include "library/ui/LibraryWindows.h"
#include "onair/ui/OnAirWindows.h"
#include "options/ui/OptionsWindows.h"
#include "programming/ui/ProgrammingWindows.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "users/ui/UsersWindows.h"
#include "weather/ui/WeatherWindows.h"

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
    addOptionsWindows(catalogue);
    addUsersWindows(catalogue);
    addWeatherWindows(catalogue);
    return catalogue;
}

} // namespace kelvaro::ui
