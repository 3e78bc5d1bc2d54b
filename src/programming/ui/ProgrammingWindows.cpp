#include "ProgrammingWindows.h"

#include "FormatEditorWindow.h"
#include "HourBlockWindow.h"
#include "ScheduleWindow.h"
#include "WeeklyWindow.h"

#include "controls/ui/WindowCatalogue.h"
#include "programming/EditorSources.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "base/Helpers.h"
#include "base/Logging.h"
#include "users/LoginService.h"

namespace kelvaro::ui {

void addProgrammingWindows(WindowCatalogue& catalogue)
{
    catalogue.add(windowname::frmFmtMusik, std::nullopt, [](const WindowContext& c) {
        const Station& s = c.station;
        return new FormatEditorWindow(s.folder().formatFile(s.settings.MainServerCode), genreNames(s),
                                      s.texts());
    });
    catalogue.add(windowname::frmPrgDiaria, std::nullopt, [](const WindowContext& c) {
        return new WeeklyWindow(c.station.folder().weeklyFile(), formatNames(c.station), c.station.texts());
    });
    catalogue.add(windowname::frmPrgMus, Permission::MusicSchedules, [](const WindowContext& c) {
        const Station& s = c.station;
        return new HourBlockWindow(s.folder().blocksFile(), jingleGenres(s), formatNames(s),
                                   toWhole(s.settings.BlockMinutes), toWhole(s.settings.MaxBreakMinutes),
                                   s.texts());
    });
    catalogue.add(windowname::frmPrgComercial, Permission::CommercialSchedules, [](const WindowContext& c) {
        // A library that cannot be read leaves the list of commercials empty.
        QString error;
        const auto commercials = libraryCommercials(c.station, &error);
        if (!commercials)
            qCWarning(lcProgramming) << "the library's commercials could not be read:" << error;
        return new ScheduleWindow(c.station.folder(), c.station.clock(), c.station.texts(),
                                  commercials.value_or(QList<QPair<QString, int>>()),
                                  c.login.currentUser().trimmedId());
    });
}

} // namespace kelvaro::ui
