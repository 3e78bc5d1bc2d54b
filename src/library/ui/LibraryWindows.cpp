/*
 * Registers the library's three windows in the window catalogue, each under its window name, with
 * the permission it requires (none passed for the browser) and a factory that builds the window
 * from the context's station, login and on-air parts.
 */
#include "LibraryWindows.h"

#include "BrowserWindow.h"
#include "GenreWindow.h"
#include "ImportWindow.h"

#include "audio/AudioSystem.h"
#include "controls/ui/WindowCatalogue.h"
#include "onair/AirDevices.h"
#include "onair/OnAirRuntime.h"
#include "programming/EditorSources.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "users/LoginService.h"

namespace kelvaro::ui {

void addLibraryWindows(WindowCatalogue& catalogue)
{
    catalogue.add(windowname::frmGeneros, Permission::Genres, [](const WindowContext& c) {
        Station& s = c.station;
        // Each genre window gets a database object of its own, handed over with std::move below.
        auto db = std::make_unique<LibraryDb>(s.folder(), s.config());
        db->open(); // closed: a type change is refused, everything else works on the catalogue file
        // Copied so the formats lambda keeps its own folder value instead of reaching back into
        // the station.
        const StationFolder folder = s.folder();
        return new GenreWindow(
            std::move(db), s.folder(), s.servers, s.settings.MainServerCode,
            [folder](const QString& server, const QString& name) {
                return formatsNamingGenre(folder, server, name);
            },
            c.login.actor(), s.clock(), s.texts());
    });
    catalogue.add(windowname::mp3Import, Permission::Importer, [](const WindowContext& c) {
        auto* w = new ImportWindow(c.station);
        w->setActor(c.login.actor());
        return w;
    });
    catalogue.add(windowname::frmMp3Browser, std::nullopt, [](const WindowContext& c) {
        auto* w = new BrowserWindow(c.station, &c.onAir.audio(), c.login.actor());
        const audio::AudioSystem& a = c.onAir.audio();
        // Pre-listen goes to the cue device chosen from the audio system's outputs, the air device
        // and the default output index.
        w->setPreListenOutput(
            cueDevice(c.station, a.outputNames(), c.onAir.airDevice, a.defaultOutputIndex()).device);
        return w;
    });
}

} // namespace kelvaro::ui
