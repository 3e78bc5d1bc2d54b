/*
 * Maps a station location code to coordinates, builds an Open-Meteo forecast request for the
 * current conditions, and turns the JSON answer into display strings. placeOf looks the code up in
 * a fixed table. openMeteoUrl asks for temperature, humidity, weather code, wind and day or night,
 * in the units chosen by units. readOpenMeteo reads the "current" object, rounds numbers half to
 * even, maps the WMO code through skyOf to a text and an icon for day or night, and names the wind
 * direction on a 16-point compass in English or Spanish. A units value of 0 means Fahrenheit and
 * mph, in both the request and the labels.
 */
#include "OpenMeteo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace kelvaro::weather {

namespace {
struct KnownPlace
{
    const char* code;
    const char* name;
    double latitude;
    double longitude;
};

// The cities a new station's list holds (LibraryDb's seed), by location code.
constexpr KnownPlace kPlaces[] = {
    {"ARBA0009", "Buenos Aires", -34.61, -58.38}, {"ARCB0035", "Cordoba", -31.42, -64.18},
    {"CIXX0020", "Santiago", -33.45, -70.67},     {"COXX0004", "Bogota", 4.71, -74.07},
    {"COXX0026", "Medellin", 6.25, -75.56},       {"SPXX0050", "Madrid", 40.42, -3.70},
    {"SPXX0015", "Barcelona", 41.39, 2.17},       {"MXDF0132", "Mexico DF", 19.43, -99.13},
    {"MXJO0043", "Guadalajara", 20.67, -103.35},  {"PEXX0011", "Lima", -12.05, -77.04},
    {"UKXX0085", "London", 51.51, -0.13},         {"USNY0996", "New York", 40.71, -74.01},
    {"USCA0638", "Los Angeles", 34.05, -118.24},  {"USFL0316", "Miami", 25.76, -80.19},
    {"VEXX0008", "Caracas", 10.49, -66.88},       {"VEXX0018", "Maracaibo", 10.65, -71.64},
};

struct Sky
{
    OwnText text;
    const char* dayIcon;
    const char* nightIcon;
};

// WMO weather codes as the service gives them, with the icons of the page service's set.
std::optional<Sky> skyOf(int code)
{
    switch (code) {
    case 0:
        return Sky{OwnText::SkyClear, "32", "31"};
    case 1:
        return Sky{OwnText::SkyMainlyClear, "34", "33"};
    case 2:
        return Sky{OwnText::SkyPartlyCloudy, "30", "29"};
    case 3:
        return Sky{OwnText::SkyOvercast, "26", "26"};
    case 45:
    case 48:
        return Sky{OwnText::SkyFog, "20", "20"};
    case 51:
    case 53:
    case 55:
        return Sky{OwnText::SkyDrizzle, "9", "9"};
    case 56:
    case 57:
        return Sky{OwnText::SkyFreezingDrizzle, "8", "8"};
    case 61:
    case 63:
        return Sky{OwnText::SkyRain, "11", "11"};
    case 65:
        return Sky{OwnText::SkyHeavyRain, "12", "12"};
    case 66:
    case 67:
        return Sky{OwnText::SkyFreezingRain, "10", "10"};
    case 71:
    case 73:
        return Sky{OwnText::SkySnow, "16", "16"};
    case 75:
        return Sky{OwnText::SkyHeavySnow, "42", "42"};
    case 77:
        return Sky{OwnText::SkySnowGrains, "13", "13"};
    case 80:
    case 81:
        return Sky{OwnText::SkyShowers, "39", "45"};
    case 82:
        return Sky{OwnText::SkyHeavyShowers, "40", "40"};
    case 85:
    case 86:
        return Sky{OwnText::SkySnowShowers, "41", "46"};
    case 95:
        return Sky{OwnText::SkyThunderstorm, "4", "4"};
    case 96:
    case 99:
        return Sky{OwnText::SkyHail, "17", "17"};
    default:
        return std::nullopt;
    }
}

// A whole number as the station rounds: half to even.
QString whole(double v)
{
    // The default rounding mode makes ties go to even: 2.5 gives "2", 3.5 gives "4", and -0.4
    // gives "0".
    return QString::number(qint64(std::nearbyint(v)));
}

QString compassPoint(double degrees, const Texts& texts)
{
    static const char* const english[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    static const char* const spanish[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSO", "SO", "OSO", "O", "ONO", "NO", "NNO"};
    // Folds any angle into [0, 360): -10 gives 350.
    const double d = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    // Each point covers 22.5 degrees centred on itself. 350 gives floor(15.56 + 0.5) = 16, and 16
    // % 16 = 0, which is "N"; 11.25 gives 1, which is "NNE".
    const int point = int(std::floor(d / 22.5 + 0.5)) % 16;
    return QLatin1String(texts.english() ? english[point] : spanish[point]);
}

// A finite number at key of o.
std::optional<double> number(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent key gives a non-number value, so missing fields and non-numeric or infinite values
    // all come back as nothing.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}
} // namespace

std::optional<Place> placeOf(const QString& locationCode)
{
    const QString code = locationCode.trimmed();
    // Trimmed and matched case-insensitively, so " arba0009" finds Buenos Aires; an unknown code
    // gives nothing.
    for (const KnownPlace& p : kPlaces)
        if (code.compare(QLatin1String(p.code), Qt::CaseInsensitive) == 0)
            return Place{QString::fromLatin1(p.name), p.latitude, p.longitude};
    return std::nullopt;
}

QUrl openMeteoUrl(const QString& host, const Place& place, int units)
{
    QString base = host.trimmed();
    // Every trailing slash is dropped, so a host with or without one yields a single
    // "/v1/forecast".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/v1/forecast"));
    QUrlQuery q;
    // Coordinates go out with two decimals, -34.61 as "-34.61".
    q.addQueryItem(QStringLiteral("latitude"), QString::number(place.latitude, 'f', 2));
    q.addQueryItem(QStringLiteral("longitude"), QString::number(place.longitude, 'f', 2));
    q.addQueryItem(QStringLiteral("current"),
                   QStringLiteral("temperature_2m,relative_humidity_2m,weather_code,"
                                  "wind_speed_10m,wind_direction_10m,is_day"));
    // Only 0 selects Fahrenheit and mph; any other value gives Celsius and km/h.
    const bool imperial = units == 0;
    q.addQueryItem(QStringLiteral("temperature_unit"),
                   imperial ? QStringLiteral("fahrenheit") : QStringLiteral("celsius"));
    q.addQueryItem(QStringLiteral("wind_speed_unit"),
                   imperial ? QStringLiteral("mph") : QStringLiteral("kmh"));
    url.setQuery(q);
    return url;
}

QString skyText(int wmoCode, const Texts& texts)
{
    const std::optional<Sky> sky = skyOf(wmoCode);
    return sky ? texts(sky->text) : QString();
}

QString skyIcon(int wmoCode, bool day)
{
    const std::optional<Sky> sky = skyOf(wmoCode);
    return sky ? QLatin1String(day ? sky->dayIcon : sky->nightIcon) : QString();
}

std::optional<Values> readOpenMeteo(const QByteArray& json, const Place& place, int units, const Texts& texts)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    // A missing or non-object "current" becomes an empty object and is rejected here just as an
    // empty one is.
    const QJsonObject current = doc.object().value(QLatin1String("current")).toObject();
    if (current.isEmpty())
        return std::nullopt;
    const bool imperial = units == 0;
    Values v;
    v.city = place.name;
    if (const auto t = number(current, "temperature_2m"))
        v.temperature = whole(*t) + (imperial ? QStringLiteral("ºF") : QStringLiteral("ºC"));
    if (const auto h = number(current, "relative_humidity_2m"))
        v.humidity = whole(*h) + QLatin1Char('%');
    if (const auto code = number(current, "weather_code")) {
        // A missing is_day counts as day.
        const bool day = number(current, "is_day").value_or(1) != 0;
        // The code is truncated to int; an unknown code leaves both the sky text and the icon
        // unset.
        const QString sky = skyText(int(*code), texts);
        if (!sky.isEmpty()) {
            v.sky = sky;
            v.icon = skyIcon(int(*code), day);
        }
    }
    const auto speed = number(current, "wind_speed_10m");
    const auto direction = number(current, "wind_direction_10m");
    // Calm is judged on the rounded speed, with or without a direction: 0.4 is calm, 0.6 rounds to
    // 1 and is not. At 1 or more, a missing direction leaves the wind unset.
    if (speed && std::nearbyint(*speed) < 1)
        v.wind = texts(OwnText::WindCalm);
    else if (speed && direction)
        v.wind = texts(OwnText::WindFrom)
                     .arg(compassPoint(*direction, texts),
                          whole(*speed) + (imperial ? QStringLiteral(" mph") : QStringLiteral(" km/h")));
    // An answer in which none of the four values could be read counts as no reading at all.
    if (!v.temperature && !v.humidity && !v.sky && !v.wind)
        return std::nullopt;
    return v;
}

} // namespace kelvaro::weather
