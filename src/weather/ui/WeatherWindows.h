#pragma once
// The weather monitor in the window catalogue (everyone may open it).

namespace kelvaro::ui {

class WindowCatalogue;

void addWeatherWindows(WindowCatalogue& catalogue);

} // namespace kelvaro::ui
