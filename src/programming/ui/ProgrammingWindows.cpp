/*
 * Registers the programming windows with the window catalogue. Each window sits behind a
 * permission and is built by a factory that receives the WindowContext. The three music windows
 * get an audit callback from auditor, which records each successful save in the station's audit
 * log under the logged-in actor. The commercial schedule window gets the library's commercials and
 * the current user's id, but no audit callback.
 */
#include "ProgrammingWindows.h"

#include "FormatEditorWindow.h"
#include "HourBlockWindow.h"
#include "ScheduleWindow.h"
#include "WeeklyWindow.h"

#include "base/Helpers.h"
#include "base/Logging.h"
#include "controls/ui/WindowCatalogue.h"
#include "programming/EditorSources.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "storage/AuditLog.h"
#include "users/LoginService.h"

namespace kelvaro::ui {

namespace {
// What a programme window saved goes into the audit trail under who saved it.
std::function<void(const QString&)> auditor(const WindowContext& c, const char* what)
{
    // The folder and actor are copied into the callback, but the clock is captured by reference,
    // so the station's clock must outlive every window holding the callback.
    const StationFolder folder = c.station.folder();
    const Clock& clock = c.station.clock();
    const Actor actor = c.login.actor();
    return [folder, &clock, actor, what](const QString& name) {
        // A failed audit write is only logged as a warning; the save it records has already
        // happened and stays.
        QString error;
        if (!AuditLog(folder).write(
                actor.audited(), clock.now(), auditmodule::Programming, QStringLiteral("programme.save"),
                {{QStringLiteral("what"), QLatin1String(what)}, {QStringLiteral("name"), name}}, &error))
            qCWarning(lcProgramming) << "the audit log was not written:" << error;
    };
}
} // namespace

void addProgrammingWindows(WindowCatalogue& catalogue)
{
    // The music programme (formats, weekly programme, hour blocks) is for those who make it.
    catalogue.add(windowname::frmFmtMusik, Permission::MusicSchedules, [](const WindowContext& c) {
        const Station& s = c.station;
        // The formats are those of the main server, found by its code in the station settings.
        auto* w = new FormatEditorWindow(s.folder().formatFile(s.settings.MainServerCode), genreNames(s),
                                         s.texts());
        w->setAuditor(auditor(c, "formats"));
        return w;
    });
    catalogue.add(windowname::frmPrgDiaria, Permission::MusicSchedules, [](const WindowContext& c) {
        auto* w =
            new WeeklyWindow(c.station.folder().weeklyFile(), formatNames(c.station), c.station.texts());
        w->setAuditor(auditor(c, "weekly"));
        return w;
    });
    catalogue.add(windowname::frmPrgMus, Permission::MusicSchedules, [](const WindowContext& c) {
        const Station& s = c.station;
        // The block length and the longest break come from the settings, made whole by toWhole,
        // and set the steps of the editor's times.
        auto* w = new HourBlockWindow(s.folder().blocksFile(), jingleGenres(s), formatNames(s),
                                      toWhole(s.settings.BlockMinutes), toWhole(s.settings.MaxBreakMinutes),
                                      s.texts());
        w->setAuditor(auditor(c, "blocks"));
        return w;
    });
    catalogue.add(windowname::frmPrgComercial, Permission::CommercialSchedules, [](const WindowContext& c) {
        // A library that cannot be read leaves the list of commercials empty.
        QString error;
        // The commercials come back as an optional that is empty when the library cannot be read;
        // value_or then gives the window an empty list, which it disables.
        const auto commercials = libraryCommercials(c.station, &error);
        if (!commercials)
            qCWarning(lcProgramming) << "the library's commercials could not be read:" << error;
        // The trimmed id of the current user is handed to the window, which passes it to each
        // save.
        return new ScheduleWindow(c.station.folder(), c.station.clock(), c.station.texts(),
                                  commercials.value_or(QList<QPair<QString, int>>()),
                                  c.login.currentUser().trimmedId());
    });
}

} // namespace kelvaro::ui
