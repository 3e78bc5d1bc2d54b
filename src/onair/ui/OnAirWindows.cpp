#include "OnAirWindows.h"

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
    catalogue.add(windowname::frmAire1, Permission::Commercials, [](const WindowContext& c) {
        return new CommercialWindow(c.station, c.onAir, c.login.currentUser().trimmedId(),
                                    c.login.flags().granted(Permission::AutoManual));
    });
    catalogue.add(windowname::frmAire2, Permission::Music, [](const WindowContext& c) {
        return new MusicWindow(c.station, c.onAir, c.login.currentUser().trimmedId(),
                               c.login.flags().granted(Permission::AutoManual));
    });
    catalogue.add(windowname::frmQuickPlay, std::nullopt, [](const WindowContext& c) {
        auto* window = new QuickPlayWindow(c.station, c.onAir.audio());
        // The desk offers the open window's slots to the web server.
        OnAirDesk& desk = c.onAir.desk();
        QuickPlay* quick = &window->quickPlay();
        desk.setQuickPlay(quick);
        QObject::connect(window, &QObject::destroyed, &desk, [&desk, quick] {
            if (desk.quickPlay() == quick)
                desk.setQuickPlay(nullptr);
        });
        return window;
    });
    catalogue.add(windowname::frmMixer, std::nullopt,
                  [](const WindowContext& c) { return new MixerWindow(c.station, c.onAir); });
}

} // namespace kelvaro::ui
