/*
 * Extracts the observation page's values by plain string search instead of HTML parsing. between
 * returns the text from a start marker to the next end marker, and label passes it through
 * plainText, which strips tags, decodes a short list of entities and folds blanks. The rest of the
 * file builds the observation and translation addresses, reads a translation answer and tells
 * whether a location code is set.
 */
#include "WeatherPage.h"

#include <QRegularExpression>

namespace kelvaro::weather {

namespace {
// The text from start (just after the start marker, plus skip) to the next end marker after it.
std::optional<QString> between(const QString& page, const QString& startMarker, qsizetype skip,
                               const QString& endMarker)
{
    // Only the first occurrence of the start marker is used.
    const qsizetype at = page.indexOf(startMarker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + startMarker.size() + skip;
    // skip passes extra characters after the marker; a start exactly at the end is allowed, and
    // the end-marker search then fails.
    if (start > page.size())
        return std::nullopt;
    const qsizetype end = page.indexOf(endMarker, start);
    if (end < 0)
        return std::nullopt;
    return page.mid(start, end - start);
}

std::optional<QString> label(const std::optional<QString>& raw)
{
    if (!raw)
        return std::nullopt;
    return plainText(*raw);
}

// Returns a null string for anything unknown, so plainText keeps the '&' as written. "#233" is
// read as decimal and "#xE9" as hex; zero, values past 0x10FFFF and surrogates are refused.
QString decodeEntity(const QString& name)
{
    static const struct
    {
        const char* name;
        char16_t ch;
    } named[] = {{"deg", u'º'},    {"amp", u'&'},    {"lt", u'<'},     {"gt", u'>'},     {"quot", u'"'},
                 {"apos", u'\''},  {"nbsp", u' '},   {"ordm", u'º'},   {"aacute", u'á'}, {"eacute", u'é'},
                 {"iacute", u'í'}, {"oacute", u'ó'}, {"uacute", u'ú'}, {"ntilde", u'ñ'}};
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString();
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    }
    for (const auto& e : named)
        if (name == QLatin1String(e.name))
            return QString(QChar(e.ch));
    return QString();
}
} // namespace

QString plainText(const QString& html)
{
    QString text;
    // Collection stops at 4 × kMaxLabelChars = 256 characters, which bounds the work on a long
    // value before folding and truncation.
    text.reserve(std::min<qsizetype>(html.size(), 4 * kMaxLabelChars));
    for (qsizetype i = 0; i < html.size() && text.size() < 4 * kMaxLabelChars; ++i) {
        const QChar c = html[i];
        if (c == QLatin1Char('<')) {
            const qsizetype close = html.indexOf(QLatin1Char('>'), i);
            // A tag with no closing '>' ends the text there.
            if (close < 0)
                break;
            i = close;
            // Each tag becomes a blank so the words on either side stay apart.
            text += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype semi = html.indexOf(QLatin1Char(';'), i);
            // The ';' must lie within 10 characters: for "&nbsp;", semi - i is 5.
            if (semi > i && semi - i <= 10) {
                const QString decoded = decodeEntity(html.mid(i + 1, semi - i - 1));
                if (!decoded.isNull()) {
                    text += decoded;
                    i = semi;
                    continue;
                }
            }
        }
        text += c;
    }
    // Control characters and runs of blanks become one blank.
    QString folded;
    for (QChar c : text) {
        const bool blank = c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f ||
                           c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        if (blank) {
            // A blank is added only after some text and never twice in a row.
            if (!folded.isEmpty() && !folded.endsWith(QLatin1Char(' ')))
                folded += QLatin1Char(' ');
        } else {
            folded += c;
        }
    }
    folded = folded.trimmed();
    if (folded.size() > kMaxLabelChars)
        folded.truncate(kMaxLabelChars);
    return folded;
}

Values readPage(const QString& page, const QString& imageHost)
{
    Values v;
    // Each value is searched independently, so one missing marker leaves only that value missing.
    v.city = label(between(page, QStringLiteral("CLASS='GENXHcityInfo'"), 4, QStringLiteral("</B>")));
    const QString iconPrefix = imageHost + QStringLiteral("/web/common/wxicons/31/");
    if (const auto icon = between(page, iconPrefix, 0, QStringLiteral("gif"))) {
        // "28." before "gif": the icon's name is what comes before the dot.
        static const QRegularExpression name(QStringLiteral("^[0-9A-Za-z_-]{1,16}\\.$"));
        // For ".../31/28.gif" the text before "gif" is "28.", which becomes "28"; a longer path or
        // other characters leave the icon missing.
        if (name.match(*icon).hasMatch())
            v.icon = icon->chopped(1);
    }
    v.temperature = label(between(page, QStringLiteral("CLASS='GENXHobs1'"), 1, QStringLiteral("</FONT>")));
    v.sky = label(between(page, QStringLiteral("CLASS='GENXHobs2'"), 1, QStringLiteral("</FONT>")));
    v.humidity = label(between(page, QStringLiteral("Humidity:"), 1, QStringLiteral("<BR>")));
    v.wind = label(between(page, QStringLiteral("Wind:"), 2, QStringLiteral("</TD></TR>")));
    return v;
}

QUrl observationUrl(const QString& host, const QString& locationCode, int units, const QString& key)
{
    QUrl url(host);
    QString path = url.path();
    // Trailing slashes are stripped so that a host given with or without one gives the same path.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/weather/oap/") +
                QString::fromLatin1(QUrl::toPercentEncoding(locationCode.trimmed())));
    url.setQuery(QStringLiteral("template=GENXH&par=null&unit=") + QString::number(units) +
                 QStringLiteral("&key=") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    return url;
}

QUrl translationUrl(const QString& host, const QString& text)
{
    QUrl url(host);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/tr"));
    url.setQuery(QStringLiteral("lp=en_es&trtext=") + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    return url;
}

std::optional<QString> readTranslation(const QString& page)
{
    // The marker must match exactly, quotes and all; the value runs up to the next '">'.
    const QString marker = QStringLiteral("<input type=hidden name=\"q\" value=\"");
    const qsizetype at = page.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    const qsizetype end = page.indexOf(QStringLiteral("\">"), start);
    if (end < 0)
        return std::nullopt;
    const QString t = plainText(page.mid(start, end - start));
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

bool hasLocation(const QString& locationCode)
{
    // True at the first character that is neither NUL nor whitespace; an empty code gives false.
    for (QChar c : locationCode)
        if (c != QChar(0) && !c.isSpace())
            return true;
    return false;
}

} // namespace kelvaro::weather
