// The weather service's observation page and the translation page from any bytes.
#include "FuzzInput.h"

#include "weather/WeatherPage.h"

#include <QRegularExpression>

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Invalid UTF-8 in the input becomes replacement characters, so the readers always get a
    // QString.
    const QString page = QString::fromUtf8(fuzz::bytes(data, size));
    const weather::Values v = weather::readPage(page, QStringLiteral("http://image.example"));
    // Each label readPage found must be no longer than kMaxLabelChars; an absent label passes.
    for (const std::optional<QString>& text : {v.city, v.temperature, v.sky, v.humidity, v.wind})
        fuzz::expect(!text || text->size() <= weather::kMaxLabelChars, "labels of at most their length");
    if (v.icon) {
        // Static so the pattern is built once per process; an icon name is 1 to 16 letters,
        // digits, '_' or '-'.
        static const QRegularExpression icon(QStringLiteral("^[0-9A-Za-z_-]{1,16}$"));
        fuzz::expect(icon.match(*v.icon).hasMatch(), "an icon name of letters and digits");
    }
    fuzz::expect(weather::plainText(page).size() <= weather::kMaxLabelChars, "plain text of at most a label");
    // readTranslation runs only to show it survives any page.
    weather::readTranslation(page);
    return 0;
}
