/*
 * Keeps the weather page's choice in a WeatherSettings record held by reference. It works over
 * country rows (key, name) and city rows (location code, country key, name). m_shownCountry is the
 * country whose cities the page lists. m_pending records whether the operator changed anything
 * since opening or since the last successful save. Reading never touches the record; the choose
 * methods write it at once, and save writes it out.
 */
#include "WeatherChoice.h"

namespace kelvaro {

namespace {
QString column(const QStringList& row, int c)
{
    // A short row gives an empty column instead of indexing out of range.
    return c < row.size() ? row[c] : QString();
}
} // namespace

WeatherChoice::WeatherChoice(WeatherSettings& weather, QList<QStringList> countries,
                             QList<QStringList> cities)
    : m_weather(weather), m_countries(std::move(countries)), m_cities(std::move(cities))
{
    // -1 when nothing is stored, so the city list starts empty.
    m_shownCountry = country();
}

QStringList WeatherChoice::countryNames() const
{
    QStringList names;
    for (const QStringList& c : m_countries)
        names.append(column(c, 1));
    return names;
}

bool WeatherChoice::chosen() const
{
    QString code = m_weather.LocationCode;
    // Embedded NUL characters and blanks are removed first, so a record of zeros counts as no
    // location.
    return !code.remove(QChar(0)).trimmed().isEmpty();
}

QString WeatherChoice::storedText() const
{
    QString code = m_weather.LocationCode;
    return code.remove(QChar(0)).trimmed() + QStringLiteral(" units=") + QString::number(m_weather.Units);
}

int WeatherChoice::country() const
{
    // The pending test keeps the country shown after a country without cities was chosen: its
    // blank location makes chosen() false.
    if (!chosen() && !m_pending)
        return -1;
    return m_weather.CountryIndex >= 0 && m_weather.CountryIndex < m_countries.size() ? m_weather.CountryIndex
                                                                                      : -1;
}

QList<QStringList> WeatherChoice::citiesOf(int country) const
{
    QList<QStringList> out;
    if (country < 0 || country >= m_countries.size())
        return out;
    const QString key = column(m_countries[country], 0);
    for (const QStringList& c : m_cities)
        if (column(c, 1) == key)
            out.append(c);
    return out;
}

QStringList WeatherChoice::cityNames() const
{
    QStringList names;
    for (const QStringList& c : citiesOf(m_shownCountry))
        names.append(column(c, 2));
    return names;
}

int WeatherChoice::city() const
{
    // Only the stored country's cities can hold the stored city. The location code is tried first;
    // CityIndex is the fallback when no row matches it, and -1 when CityIndex is out of range.
    if (m_shownCountry < 0 || m_shownCountry != country())
        return -1;
    const QList<QStringList> cities = citiesOf(m_shownCountry);
    const QString code = m_weather.LocationCode.trimmed();
    for (int i = 0; i < cities.size(); ++i)
        if (!code.isEmpty() && column(cities[i], 0).trimmed() == code)
            return i;
    const int n = int(cities.size());
    return m_weather.CityIndex >= 0 && m_weather.CityIndex < n ? m_weather.CityIndex : -1;
}

void WeatherChoice::chooseCountry(int position)
{
    if (position < 0 || position >= m_countries.size())
        return;
    m_shownCountry = position;
    m_weather.CountryIndex = position;
    m_pending = true;
    // With no cities the location becomes nine blanks, so chosen() reports no location while
    // CountryIndex keeps the country.
    if (citiesOf(position).isEmpty()) {
        m_weather.CityIndex = 0;
        m_weather.LocationCode = QString(9, QLatin1Char(' ')); // no city, no location
        return;
    }
    chooseCity(0);
}

void WeatherChoice::chooseCity(int position)
{
    const QList<QStringList> cities = citiesOf(m_shownCountry);
    if (position < 0 || position >= cities.size())
        return;
    m_weather.CityIndex = position;
    // A nine-character field: "12345" gains four trailing blanks, and a longer code is cut to nine
    // characters.
    m_weather.LocationCode = column(cities[position], 0).left(9).leftJustified(9, QLatin1Char(' '));
    m_pending = true;
}

void WeatherChoice::chooseUnits(int units)
{
    if (units != 0 && units != 1)
        return;
    m_weather.Units = units;
    m_pending = true;
}

bool WeatherChoice::save(const QString& path, SaveError* error)
{
    // m_pending is cleared only after a successful write, so after a failure closing will try
    // again.
    if (!SaveWeather(m_weather, path, error))
        return false;
    m_pending = false;
    return true;
}

} // namespace kelvaro
