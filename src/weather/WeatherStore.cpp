/*
 * Reads the two weather location tables in full through one helper, each row as a list of strings
 * taken by column position.
 */
#include "WeatherStore.h"

#include "storage/LibraryDb.h"

#include <QSqlQuery>
#include <QVariant>

namespace kelvaro {

std::optional<QList<QStringList>> WeatherStore::weatherCountries(QString* error)
{
    return wholeTable(QStringLiteral("tblWeatherCountry"), 2, error);
}

std::optional<QList<QStringList>> WeatherStore::weatherCities(QString* error)
{
    return wholeTable(QStringLiteral("tblWeatherCity"), 3, error);
}

std::optional<QList<QStringList>> WeatherStore::wholeTable(const QString& table, int columns, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q = m_db.exec(QStringLiteral("SELECT * FROM %1").arg(table), {}, error);
    if (!q)
        return std::nullopt;
    QList<QStringList> out;
    // The comma operator calls progress before every next(), so it runs once per row plus once at
    // the end.
    while ((m_db.progress(), q->next())) {
        QStringList row;
        // Only the first columns values are taken, each as text; any further columns are ignored.
        for (int c = 0; c < columns; ++c)
            row.append(q->value(c).toString());
        out.append(row);
    }
    return out;
}

} // namespace kelvaro
