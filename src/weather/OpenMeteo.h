#pragma once
// The keyless weather service (Open-Meteo): the request for the current weather at a city of the
// station's city list, and the values its JSON answer gives, worded in the interface's language:
// the sky from the WMO weather code, temperature and wind in the station's units, and the icon of
// the station's icon set (Imgs/WeatherImgs, named as the page service names them) for that sky.

#include "WeatherPage.h"

#include "station/Texts.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvaro::weather {

struct Place
{
    QString name;
    double latitude = 0;
    double longitude = 0;
};

// The place a location code of the station's city list stands for; nothing for a code the list
// does not hold.
std::optional<Place> placeOf(const QString& locationCode);

// <host>/v1/forecast?latitude=…&longitude=…&current=…, in Fahrenheit and mph for units 0, in
// Celsius and km/h otherwise.
QUrl openMeteoUrl(const QString& host, const Place& place, int units);

// The values of an answer; nothing when it holds no current weather.
std::optional<Values> readOpenMeteo(const QByteArray& json, const Place& place, int units,
                                    const Texts& texts);

// The sky of a WMO weather code in the interface's language; empty for a code that is none.
QString skyText(int wmoCode, const Texts& texts);
// The icon's name ("28") of the station's icon set for a WMO code by day or night; empty for a
// code that is none.
QString skyIcon(int wmoCode, bool day);

} // namespace kelvaro::weather
