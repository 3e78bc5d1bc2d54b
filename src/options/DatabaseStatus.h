#pragma once
// What the options dialog's database page shows: which database the station's library is in
// (an SQLite file, or a PostgreSQL database on a server) and whether it answers now.

#include <QString>

namespace kelvaro {

class StationConfig;
class StationFolder;

struct DatabaseStatus
{
    bool postgres = false;
    QString where; // the SQLite file, or "database on host:port as user"
    bool answers = false;
    QString why;        // the database's words when it does not answer
    qint64 audios = -1; // rows of the audio tables, when it answers

    // Asks the database (it may take up to the configured time-out).
    static DatabaseStatus check(const StationFolder& station, const StationConfig& config);
};

} // namespace kelvaro
