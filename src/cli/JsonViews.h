#pragma once
// JSON views of core records, as kelvaroctl prints them.

#include <QJsonObject>

namespace kelvaro {

struct Settings;
struct ServerRecord;
struct WeatherSettings;
class cls_IdTag;
struct clsAudio;
struct AudioTags;

QJsonObject toJson(const Settings& s);
QJsonObject toJson(const ServerRecord& r);
QJsonObject toJson(const WeatherSettings& w);
QJsonObject toJson(const cls_IdTag& tag);
QJsonObject toJson(const clsAudio& a);
QJsonObject toJson(const AudioTags& tags);

} // namespace kelvaro
