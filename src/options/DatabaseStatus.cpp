/*
 * Describes where the station's library database is and whether it answers. The driver name,
 * compared without case, chooses between a PostgreSQL description and a file path in the station's
 * data folder. Then the database is opened and its rows counted; a failure at either step leaves
 * answers false, audios at -1 and the reason in why.
 */
#include "DatabaseStatus.h"

#include "storage/LibraryDb.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

namespace kelvaro {

DatabaseStatus DatabaseStatus::check(const StationFolder& station, const StationConfig& config)
{
    DatabaseStatus s;
    const DatabaseConfig& d = config.database;
    s.postgres = d.driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0;
    // With name radio, an empty host, port 5432 and an empty user this gives "radio @
    // localhost:5432".
    if (s.postgres)
        s.where = QStringLiteral("%1 @ %2%3%4")
                      .arg(d.name, d.host.isEmpty() ? QStringLiteral("localhost") : d.host,
                           d.port > 0 ? QStringLiteral(":%1").arg(d.port) : QString(),
                           d.user.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(d.user));
    else
        s.where = station.dataDir() + QLatin1Char('/') + d.name;
    LibraryDb db(station, config);
    if (!db.open(&s.why))
        return s;
    const auto counts = db.rowCounts(&s.why);
    if (!counts)
        return s;
    s.answers = true;
    s.audios = 0;
    // Only these four tables count as audio; the rows of any other table are left out.
    for (const auto& [table, rows] : *counts)
        if (table == QLatin1String("Musik") || table == QLatin1String("Comercial") ||
            table == QLatin1String("Jingles") || table == QLatin1String("Otros"))
            s.audios += rows;
    return s;
}

} // namespace kelvaro
