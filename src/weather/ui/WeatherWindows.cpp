/*
 * Registers the weather window in the catalogue under frmWeather, built over the opening context's
 * station.
 */
#include "WeatherWindows.h"

#include "WeatherWindow.h"

#include "controls/ui/WindowCatalogue.h"
#include "station/WindowNames.h"

namespace kelvaro::ui {

void addWeatherWindows(WindowCatalogue& catalogue)
{
    catalogue.add(windowname::frmWeather, std::nullopt,
                  [](const WindowContext& c) { return new WeatherWindow(c.station); });
}

} // namespace kelvaro::ui
