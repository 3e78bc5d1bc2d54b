#include "StationConfig.h"

#include "StationFolder.h"

#include <QSettings>

#include <functional>
#include <vector>

namespace kelvaro {
namespace {

struct Key
{
    const char* name;
    std::function<QString&(StationConfig&)> text;
};

std::vector<Key> textKeys()
{
    return {
        {"database/driver", [](StationConfig& c) -> QString& { return c.database.driver; }},
        {"database/name", [](StationConfig& c) -> QString& { return c.database.name; }},
        {"database/host", [](StationConfig& c) -> QString& { return c.database.host; }},
        {"database/user", [](StationConfig& c) -> QString& { return c.database.user; }},
        {"hosts/weather", [](StationConfig& c) -> QString& { return c.weatherHost; }},
        {"hosts/weatherImages", [](StationConfig& c) -> QString& { return c.weatherImageHost; }},
        {"hosts/translation", [](StationConfig& c) -> QString& { return c.translationHost; }},
        {"hosts/connectivityCheck", [](StationConfig& c) -> QString& { return c.connectivityCheckUrl; }},
        {"hosts/coverSearch", [](StationConfig& c) -> QString& { return c.coverSearchHost; }},
        {"services/weatherKey", [](StationConfig& c) -> QString& { return c.weatherKey; }},
        {"services/coverSearchSubscriptionId",
         [](StationConfig& c) -> QString& { return c.coverSearchSubscriptionId; }},
        {"login/defaultId", [](StationConfig& c) -> QString& { return c.loginDefaultId; }},
        {"login/defaultPassword", [](StationConfig& c) -> QString& { return c.loginDefaultPassword; }},
        {"login/seedUserId", [](StationConfig& c) -> QString& { return c.seedUserId; }},
        {"login/seedUserPassword", [](StationConfig& c) -> QString& { return c.seedUserPassword; }},
    };
}

} // namespace

QString StationConfig::filePath(const StationFolder& station)
{
    return station.dataFile(QStringLiteral("kelvaro.ini"));
}

StationConfig StationConfig::load(const StationFolder& station)
{
    StationConfig c;
    QSettings ini(filePath(station), QSettings::IniFormat);
    for (const Key& k : textKeys()) {
        QString& field = k.text(c);
        field = ini.value(QLatin1String(k.name), field).toString();
    }
    c.database.port = ini.value(QStringLiteral("database/port"), c.database.port).toInt();
    return c;
}

bool StationConfig::writeMissingKeys(const StationFolder& station) const
{
    StationConfig copy = *this;
    QSettings ini(filePath(station), QSettings::IniFormat);
    for (const Key& k : textKeys())
        if (!ini.contains(QLatin1String(k.name)))
            ini.setValue(QLatin1String(k.name), k.text(copy));
    if (!ini.contains(QStringLiteral("database/port")))
        ini.setValue(QStringLiteral("database/port"), database.port);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace kelvaro
