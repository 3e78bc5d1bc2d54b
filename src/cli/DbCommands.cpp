// kelvaroctl's commands on the library database: a station's library on a PostgreSQL server
// (init --postgres), what the library is and holds (db check), moving it there (db copy --to).
#include "Commands.h"

#include "station/Station.h"
#include "storage/LibraryDb.h"
#include "storage/SqlDialect.h"

#include <QFileInfo>

namespace kelvaro::cli {
namespace {

// The same database, whatever the time it may take.
bool sameDatabase(DatabaseConfig a, DatabaseConfig b)
{
    // Both configs are copies, so aligning the timeout here makes the comparison ignore it without
    // touching the caller's values.
    a.timeoutSeconds = b.timeoutSeconds;
    return a == b;
}

// Where the station's library is now, when it has one that another database would leave behind.
std::optional<QString> libraryInUse(const Station& station)
{
    const DatabaseConfig& db = station.config().database;
    // A SQLite library only counts as in use when its data file exists; a station that never
    // created one has nothing to leave behind and gets nullopt.
    if (backendOf(db) == SqlBackend::SQLite) {
        const QString path = station.folder().dataFile(db.name);
        return QFileInfo::exists(path) ? std::optional<QString>(describeConnection(db, path)) : std::nullopt;
    }
    // Any non-SQLite backend is always reported as in use, without checking that the server holds
    // anything.
    return describeConnection(db);
}

void printCounts(QTextStream& out, const QList<QPair<QString, qint64>>& counts)
{
    for (const auto& [table, rows] : counts)
        out << "  " << table << ": " << rows << "\n";
}

} // namespace

bool usePostgres(Context& c, const QString& connection, QString* error)
{
    // Sets *error only when the caller passed somewhere to put it, and returns false so each
    // failure can be a single `return fail(...)`.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString why;
    const std::optional<DatabaseConfig> db = parsePostgresConnection(connection, &why);
    if (!db)
        return fail(why);
    Station station(c.stationRoot);
    // The library in use is only checked when the target differs from it; naming the same database
    // again (even with another timeout) goes on to create, which also covers joining or
    // re-running.
    if (!sameDatabase(station.config().database, *db))
        if (const std::optional<QString> current = libraryInUse(station))
            return fail(QStringLiteral("the station's library is in %1; \"kelvaroctl db copy --to\" moves it")
                            .arg(*current));
    StationConfig config = station.config();
    config.database = *db;
    // The station keeps its own timeout rather than whatever the connection text gave.
    config.database.timeoutSeconds = station.config().database.timeoutSeconds;
    {
        // The schema first (or the library another station made there): nothing is written to
        // the station's folder for a database that cannot be used.
        LibraryDb library(station.folder(), config);
        // The inner scope closes this connection before kelvaro.conf is written.
        if (!library.create(&why))
            return fail(why);
    }
    // Short-circuits: the folder must exist before the configuration can be written into it.
    if (!station.folder().ensureExists() || !config.writeDatabase(station.folder()))
        return fail(QStringLiteral("cannot write %1").arg(StationConfig::filePath(station.folder())));
    return true;
}

int db(Context& c, const QStringList& argsIn)
{
    // A copy, because takeFirst below consumes the command word.
    QStringList args = argsIn;
    const QString usage =
        QStringLiteral("usage: kelvaroctl db check | db copy --to \"host=… port=… dbname=… user=…\"\n");
    // With no arguments `what` is empty, matches neither branch and ends at the usage text with
    // exit code 2.
    const QString what = args.isEmpty() ? QString() : args.takeFirst();
    if (what == QLatin1String("check") && args.isEmpty()) {
        Station station(c.stationRoot);
        // The folder and its configuration; what is wrong with the database is told below.
        std::optional<OpenFailure> failure;
        // Only the folder and its configuration are checked here, not the full station check, so
        // the connection text is still printed before any database failure.
        if (!QFileInfo(station.folder().root()).isDir())
            failure = OpenFailure{OpenFailure::Kind::NoStation, station.folder().root(), {}};
        else if (!StationConfig::readable(station.folder()))
            failure = OpenFailure{
                OpenFailure::Kind::ConfigUnreadable, StationConfig::filePath(station.folder()), {}};
        if (failure) {
            c.err << "kelvaroctl db check: " << failure->toString() << "\n";
            return 1;
        }
        LibraryDb library(station.folder(), station.config());
        c.out << "database: " << library.connectionText() << "\n";
        OpenFailure notOpened;
        if (!library.open(notOpened)) {
            c.out << "reachable: no\n";
            c.err << "kelvaroctl db check: " << notOpened.toString() << "\n";
            return 1;
        }
        c.out << "reachable: yes\n";
        QString error;
        const std::optional<int> version = library.schemaVersion(&error);
        // Row counts are asked for only once the version was read; otherwise counts stays empty
        // and error keeps schemaVersion's message, so *version below is always set when counts is.
        const auto counts = version ? library.rowCounts(&error) : std::nullopt;
        if (!counts) {
            c.err << "kelvaroctl db check: " << error << "\n";
            return 1;
        }
        c.out << "schema version: " << *version << "\n"
              << "rows:\n";
        printCounts(c.out, *counts);
        return 0;
    }
    // Exactly "copy --to CONNECTION"; any other shape falls through to the usage text.
    if (what == QLatin1String("copy") && args.size() == 2 && args[0] == QLatin1String("--to")) {
        Station station(c.stationRoot);
        if (const std::optional<OpenFailure> failure = station.check()) {
            c.err << "kelvaroctl db copy: " << failure->toString() << "\n";
            return 1;
        }
        QString error;
        const std::optional<DatabaseConfig> to = parsePostgresConnection(args[1], &error);
        if (!to) {
            c.err << "kelvaroctl db copy: " << error << "\n";
            // A malformed connection is an argument error, exit code 2 like the usage text; the
            // other failures return 1.
            return 2;
        }
        if (sameDatabase(station.config().database, *to)) {
            c.err << "kelvaroctl db copy: the station's library is already there\n";
            return 1;
        }
        StationConfig config = station.config();
        config.database = *to;
        config.database.timeoutSeconds = station.config().database.timeoutSeconds;
        LibraryDb source(station.folder(), station.config());
        LibraryDb target(station.folder(), config);
        // Short-circuits in order: open the source, require the target to be empty, copy; error
        // holds the message of the first step that failed.
        if (!source.open(&error) || !target.openEmpty(&error) || !source.copyTo(target, &error)) {
            c.err << "kelvaroctl db copy: " << error << "\n";
            return 1;
        }
        const auto counts = target.rowCounts(&error);
        // The configuration is switched only after the target's rows could be counted; the message
        // names whichever of the two failed, and the copy stays on the target either way.
        if (!counts || !config.writeDatabase(station.folder())) {
            c.err << "kelvaroctl db copy: the library was copied to " << target.connectionText()
                  << ", but the station could not be switched to it: "
                  << (counts
                          ? QStringLiteral("cannot write %1").arg(StationConfig::filePath(station.folder()))
                          : error)
                  << "\n";
            return 1;
        }
        c.out << "copied " << source.connectionText() << " to " << target.connectionText() << ":\n";
        printCounts(c.out, *counts);
        // The source library is never deleted; only the configuration now points at the target.
        c.out << "the station now uses " << target.connectionText() << "; "
              << (source.backend() == SqlBackend::SQLite ? "the SQLite file is left as it was"
                                                         : "the old library is left as it was")
              << "\n";
        return 0;
    }
    // Unknown subcommands, extra arguments or a missing --to all end here.
    c.err << usage;
    return 2;
}

} // namespace kelvaro::cli
