#pragma once
// kelvaroctl's commands: each takes its arguments (after the command word), writes its answer
// to out and problems to err, and returns the process exit code.

#include <QStringList>
#include <QTextStream>

namespace kelvaro::cli {

struct Context
{
    QString stationRoot;
    QTextStream& out;
    QTextStream& err;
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
// kelvaroctl loudness scan | show (LoudnessCommand.cpp)
int loudness(Context& c, const QStringList& args);

// kelvaroctl token add | list | revoke (TokenCommand.cpp)
int token(Context& c, const QStringList& args);

// Dispatches argv (program name excluded); prints usage for an unknown command.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace kelvaro::cli
