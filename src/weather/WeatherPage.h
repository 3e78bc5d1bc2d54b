#pragma once
// Reading the weather service's observation page: each value is the text between a fixed start
// marker and the next end marker after it. A value whose markers are not both there is missing
// (its label stays as it was). Values become plain text: tags dropped, entities decoded ("&deg;"
// as "º"), blanks folded, at most kMaxLabelChars. Also the request addresses, and the translation
// page's answer.

#include <QString>
#include <QUrl>

#include <optional>

namespace kelvaro::weather {

inline constexpr int kMaxLabelChars = 64;

struct Values
{
    std::optional<QString> city;
    std::optional<QString> icon; // the icon's name ("28"): [0-9A-Za-z_-]{1,16}
    std::optional<QString> temperature;
    std::optional<QString> sky;
    std::optional<QString> humidity;
    std::optional<QString> wind;

    bool any() const { return city || icon || temperature || sky || humidity || wind; }
};

// imageHost: the host whose address prefixes the icon addresses ("http://image.weather.com").
Values readPage(const QString& page, const QString& imageHost);

// A text as a label shows it: tags dropped, entities decoded, control characters and runs of
// blanks folded into one blank, trimmed, at most kMaxLabelChars.
QString plainText(const QString& html);

// The observation request: <host>/weather/oap/<location>?template=GENXH&par=null&unit=<u>&key=<key>.
QUrl observationUrl(const QString& host, const QString& locationCode, int units, const QString& key);
// The translation request: <host>/tr?lp=en_es&trtext=<text>.
QUrl translationUrl(const QString& host, const QString& text);
// The translation a translation page holds (its hidden input field q); nothing when it has none.
std::optional<QString> readTranslation(const QString& page);

// Whether a location code names a place (not blanks or NULs of a record never written).
bool hasLocation(const QString& locationCode);

} // namespace kelvaro::weather
