#pragma once
// The weather locations of the library database (tblWeatherCountry, tblWeatherCity), read whole
// for the options' weather page. The connection's thread.

#include <QList>
#include <QStringList>

#include <optional>

namespace kelvaro {

class LibraryDb;

class WeatherStore
{
public:
    explicit WeatherStore(LibraryDb& db) : m_db(db) {}

    // The rows by column position: country key and name; location code, country key and city
    // name. Nothing (error set) when the statement fails.
    std::optional<QList<QStringList>> weatherCountries(QString* error = nullptr);
    std::optional<QList<QStringList>> weatherCities(QString* error = nullptr);

private:
    std::optional<QList<QStringList>> wholeTable(const QString& table, int columns, QString* error);

    LibraryDb& m_db;
};

} // namespace kelvaro
