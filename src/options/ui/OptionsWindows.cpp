/*
 * Registers the options dialog in the window catalogue, building each window from the station, the
 * names of the audio output devices and the logged-in user's permissions.
 */
#include "OptionsWindows.h"

#include "OptionsWindow.h"

#include "audio/AudioSystem.h"
#include "controls/ui/WindowCatalogue.h"
#include "onair/OnAirRuntime.h"
#include "station/WindowNames.h"
#include "users/LoginService.h"

namespace kelvaro::ui {

void addOptionsWindows(WindowCatalogue& catalogue)
{
    // Holding either permission opens the window; each granted flag then decides which pages the
    // dialog shows.
    catalogue.add(windowname::OpcGenerales,
                  QList<Permission>{Permission::GeneralOptions, Permission::ManageUsers},
                  [](const WindowContext& c) {
                      // The session gets only the output devices' names.
                      QStringList outputs;
                      for (const audio::OutputDevice& d : c.onAir.audio().outputDevices())
                          outputs.append(d.name);
                      const PermissionFlags& flags = c.login.flags();
                      const bool manageUsers = flags.granted(Permission::ManageUsers);
                      auto session = std::make_unique<OptionsSession>(c.station, outputs, c.login.actor());
                      return new OptionsWindow(std::move(session), flags.granted(Permission::GeneralOptions),
                                               manageUsers);
                  });
}

} // namespace kelvaro::ui
