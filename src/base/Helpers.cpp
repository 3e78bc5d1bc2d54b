/*
 * Implements the shared helpers: a file test with a case-insensitive fallback, duration texts,
 * cleaning of tag texts and file names, escaping of control characters, and the real-to-whole
 * rounding. Each function stands alone; MinSec and MinSecTenths share tenthsOf, so both truncate
 * the same way.
 */
#include "Helpers.h"

#include "PathResolver.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kelvaro {

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFileInfo fi(path);
    // Falls back to the case-insensitive resolution, so a recorded "Radio/x.mp3" finds
    // "radio/X.mp3" on a case-sensitive disk.
    if (!fi.exists())
        fi = QFileInfo(resolveCaseInsensitive(path));
    return fi.exists() && fi.isFile();
}

QString CutAtNul(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

namespace {
// Tenths of a second, rounded down; a hair of tolerance keeps 75.4 from reading as 75.39999.
qint64 tenthsOf(double seconds)
{
    // NaN, infinite and negative seconds all count as zero, so MinSec shows "00:00".
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return qint64(std::floor(seconds * 10.0 + 1e-7));
}
} // namespace

QString MinSec(double seconds)
{
    // 75.9 s gives 759 tenths and 75 whole seconds, so "01:15". Minutes are padded to two digits
    // but not capped: 6000 s gives "100:00".
    const qint64 whole = tenthsOf(seconds) / 10;
    return QStringLiteral("%1:%2")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString MinSecTenths(double seconds)
{
    const qint64 t = tenthsOf(seconds);
    const qint64 whole = t / 10;
    // Minutes are not padded here: 75.4 s gives 754 tenths, so "1:15.4".
    return QStringLiteral("%1:%2.%3").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0')).arg(t % 10);
}

QString CleanTagText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 20)
            out.append(c);
    // Returns out unchanged, blanks included, as soon as one character is not a space; only an
    // empty or all-space result becomes empty.
    for (QChar c : out)
        if (c != QLatin1Char(' '))
            return out;
    return QString();
}

QString SqlQuote(const QString& text)
{
    QString out = text;
    return out.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString BaseName(const QString& path)
{
    // With no separator both searches return -1, so sep + 1 is 0 and the whole path is kept. A
    // name shorter than four characters becomes empty: "a.b" gives "".
    const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(sep + 1);
    return name.left(qMax<qsizetype>(0, name.size() - 4));
}

QString SafeFileName(const QString& text)
{
    static const QStringList unsafe =
        QStringLiteral("/ \\ : ; ¿ ? ¨ = ^ % $ · @ ! º < > ´ ç ,").split(QLatin1Char(' '));
    QString out = text;
    for (const QString& s : unsafe)
        out.replace(s, QStringLiteral("-"));
    return out;
}

QString printableText(const QString& text)
{
    const auto control = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0);
    };
    // Returns the text unchanged when nothing needs escaping.
    if (std::none_of(text.begin(), text.end(), control))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text)
        out += control(c) ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return out;
}

int toWhole(double value)
{
    if (!std::isfinite(value))
        return 0;
    // 2.5 gives 2 and 3.5 gives 4. Values beyond the int range are clamped to its ends, and NaN or
    // infinity gives 0.
    const double r = std::nearbyint(value); // default rounding mode: half to even
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483648.0)
        return -2147483647 - 1;
    return int(r);
}

} // namespace kelvaro
