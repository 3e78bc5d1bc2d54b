/*
 * Registers four on-air windows in the window catalogue, each with the permission it requires and
 * a factory that builds it from the window context. The commercial and music factories first ask
 * the desk whether another process holds the air; if so, they build only a watching window for
 * their part. Otherwise they pass the current user's trimmed id and whether AutoManual is granted,
 * which decides if that user may switch between automatic and manual operation.
 */
#include "OnAirWindows.h"

#include "AirWatchWindow.h"
#include "CommercialWindow.h"
#include "MixerWindow.h"
#include "MusicWindow.h"
#include "QuickPlayWindow.h"

#include "controls/ui/WindowCatalogue.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "station/WindowNames.h"
#include "users/LoginService.h"

namespace kelvaro::ui {

void addOnAirWindows(WindowCatalogue& catalogue)
{
    // While another process holds the station's air, the on-air windows only watch it.
    catalogue.add(windowname::frmAire1, Permission::Commercials, [](const WindowContext& c) -> QWidget* {
        if (c.onAir.desk().holdAir())
            return new AirWatchWindow(c.station, AirWatchWindow::Part::Commercials);
        return new CommercialWindow(c.station, c.onAir, c.login.currentUser().trimmedId(),
                                    c.login.flags().granted(Permission::AutoManual));
    });
    catalogue.add(windowname::frmAire2, Permission::Music, [](const WindowContext& c) -> QWidget* {
        if (c.onAir.desk().holdAir())
            return new AirWatchWindow(c.station, AirWatchWindow::Part::Music);
        auto* w = new MusicWindow(c.station, c.onAir, c.login.currentUser().trimmedId(),
                                  c.login.flags().granted(Permission::AutoManual));
        w->setActor(c.login.actor()); // what the property sheet it opens may change
        return w;
    });
    // Quick play and the mixer are registered with std::nullopt rather than a permission; quick
    // play is handed the desk's own quick-play object.
    catalogue.add(windowname::frmQuickPlay, std::nullopt, [](const WindowContext& c) {
        return new QuickPlayWindow(c.station, c.onAir.desk().quickPlay());
    });
    catalogue.add(windowname::frmMixer, std::nullopt,
                  [](const WindowContext& c) { return new MixerWindow(c.station, c.onAir); });
}

} // namespace kelvaro::ui
