#pragma once
// The weather page's logic: the countries and cities of the weather tables, the chosen city's
// location code and the units, kept in the station's weather record. Showing the stored choice
// changes nothing; the page's button or the dialog's closing writes weather.dat when the
// operator changed something. UI thread.

#include "base/Failures.h"
#include "storage/SettingsFiles.h"

#include <QList>
#include <QStringList>

namespace kelvaro {

class WeatherChoice
{
public:
    // countries: (key, name) rows; cities: (location code, country key, name) rows.
    WeatherChoice(WeatherSettings& weather, QList<QStringList> countries, QList<QStringList> cities);

    QStringList countryNames() const;
    // The stored choice when it names a row; -1 otherwise (also while no city was ever stored: a
    // record of zeros chooses nothing).
    int country() const;
    QStringList cityNames() const; // of the country shown
    int city() const;
    int units() const { return m_weather.Units; }

    // Choosing a country selects its first city at once (a country without cities: no location).
    void chooseCountry(int position);
    void chooseCity(int position);
    void chooseUnits(int units); // 0 imperial, 1 metric

    // Whether a location is stored.
    bool chosen() const;
    // What is stored, for the audit trail: the location code and the units.
    QString storedText() const;

    bool pending() const { return m_pending; }
    bool save(const QString& path, SaveError* error = nullptr);

private:
    QList<QStringList> citiesOf(int country) const;

    WeatherSettings& m_weather;
    QList<QStringList> m_countries;
    QList<QStringList> m_cities;
    int m_shownCountry = -1;
    bool m_pending = false;
};

} // namespace kelvaro
