#pragma once
// kelvaroctl's commands: each takes its arguments (after the command word), writes its answer
// to out and problems to err, and returns the process exit code.

#include "base/ReadDamage.h"
#include "users/Permissions.h"

#include <QStringList>
#include <QTextStream>

namespace kelvaro::cli {

struct Context
{
    QString stationRoot;
    QTextStream& out;
    QTextStream& err;
    // Who the changes are made for: the station user --user names (kelvaroctl acts with every
    // permission: it is the administrator's tool) and the Unix user running it.
    Actor actor;

    // The audit trail of a change made now.
    AuditTrail trail(const QDateTime& now) const;
    // The same for a change of the library.
    LibraryEditor libraryEditor(const QDateTime& now) const
    {
        return actor.libraryEditor(StationFolder(stationRoot), now);
    }
};

int init(Context& c, const QStringList& args);
int inspect(Context& c, const QStringList& args);
int settings(Context& c, const QStringList& args);
int library(Context& c, const QStringList& args);
int text(Context& c, const QStringList& args);
int devices(Context& c, const QStringList& args);
int play(Context& c, const QStringList& args);
int formats(Context& c, const QStringList& args);
int blocks(Context& c, const QStringList& args);
int weekly(Context& c, const QStringList& args);
int schedule(Context& c, const QStringList& args);
int programme(Context& c, const QStringList& args);
int onair(Context& c, const QStringList& args);
int simulate(Context& c, const QStringList& args);
int asrun(Context& c, const QStringList& args);
// kelvaroctl break (BreakCommand.cpp)
int musicBreak(Context& c, const QStringList& args);
// kelvaroctl db check | db copy --to CONNECTION (DbCommands.cpp)
int db(Context& c, const QStringList& args);
// Points the station at a library on PostgreSQL: creates the schema in an empty database, or
// joins the library another station made there; refuses a database holding other tables, and a
// station whose library is elsewhere. Writes kelvaro.conf only once the database is usable.
bool usePostgres(Context& c, const QString& connection, QString* error);
// The library's commands (LibraryCommands.cpp)
int genres(Context& c, const QStringList& args);
int genre(Context& c, const QStringList& args);
int import(Context& c, const QStringList& args);
int audios(Context& c, const QStringList& args);
int audio(Context& c, const QStringList& args);
int cover(Context& c, const QStringList& args);
// kelvaroctl library verify [--fix]: stored lengths against the files (LibraryCommands.cpp)
int libraryVerify(Context& c, const QStringList& args);
// kelvaroctl loudness scan | show (LoudnessCommand.cpp)
int loudness(Context& c, const QStringList& args);

// Names what the readers of a command passed over or brought into range: each note on err
// ("kelvaroctl <command>: …") and in the station log. 1 when anything was passed over (or, with
// correctedCounts, brought into range): a listing that is not the whole of what is stored.
int nameDamage(Context& c, const QString& command, const ReadDamage& damage, bool correctedCounts = false);
// kelvaroctl token add | list | revoke (TokenCommand.cpp)
int token(Context& c, const QStringList& args);

// The help of the commands with more to say than their lines of `kelvaroctl --help`.
extern const char* const kPlayUsage;
extern const char* const kOnAirUsage;
extern const char* const kSimulateUsage;
extern const char* const kAsRunUsage;
extern const char* const kTokenUsage;

// kelvaroctl onair's exit code when another process holds the station's air.
constexpr int kAirHeldElsewhere = 3;

// Dispatches argv (program name excluded); prints usage for an unknown command.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace kelvaro::cli
