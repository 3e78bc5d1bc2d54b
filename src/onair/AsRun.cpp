/*
 * Turns as-run items into tab-separated lines and JSON and parses the lines back. AsRunLog
 * collects items as the players report them: started() appends an open item and counts it, and
 * ended() closes the open item that has the same kind, start and file. takeFinished() hands out
 * the closed items at the front in start order, and takeAll() closes and hands out everything. An
 * item must be started before ended() can find it.
 */
#include "AsRun.h"

#include <QJsonValue>

namespace kelvaro {

QString AsRunItem::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Song:
        return QStringLiteral("song");
    case Kind::Jingle:
        return QStringLiteral("jingle");
    case Kind::PlayOver:
        return QStringLiteral("playover");
    case Kind::Time:
        return QStringLiteral("time");
    case Kind::Commercial:
        return QStringLiteral("commercial");
    case Kind::Silence:
        return QStringLiteral("silence");
    }
    // An out-of-range kind gets an empty name, which fromLine() does not accept.
    return {};
}

QString isoWithOffset(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    // An offset of -12600 s gives 210 minutes, written "-03:30"; +3600 s is written "+01:00".
    const int offset = t.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime fromIsoWithOffset(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

namespace {
QString iso(const QDateTime& t)
{
    return isoWithOffset(t);
}
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}
} // namespace

QString AsRunItem::line() const
{
    QStringList fields{iso(start),      iso(end),       kindName(kind), oneLine(artist), oneLine(title),
                       oneLine(server), oneLine(genre), oneLine(id),    oneLine(file)};
    // The block field is written for commercials, and as a placeholder whenever there is a note so
    // that the note stays eleventh: a plain song has 9 fields, a commercial 10, and anything with
    // a note 11.
    if (kind == Kind::Commercial || !note.isEmpty())
        fields << oneLine(block);
    if (!note.isEmpty())
        fields << oneLine(note);
    return fields.join(QLatin1Char('\t'));
}

std::optional<AsRunItem> AsRunItem::fromLine(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() < 9 || f.size() > 11)
        return std::nullopt;
    AsRunItem item;
    item.start = fromIsoWithOffset(f[0]);
    item.end = fromIsoWithOffset(f[1]);
    // An end equal to the start is accepted; only an end before it is refused.
    if (!item.start.isValid() || !item.end.isValid() || item.end < item.start)
        return std::nullopt;
    bool known = false;
    for (Kind k : {Kind::Song, Kind::Jingle, Kind::PlayOver, Kind::Time, Kind::Commercial, Kind::Silence})
        if (kindName(k) == f[2]) {
            item.kind = k;
            known = true;
        }
    if (!known)
        return std::nullopt;
    item.artist = f[3];
    item.title = f[4];
    item.server = f[5];
    item.genre = f[6];
    item.id = f[7];
    item.file = f[8];
    // A non-commercial line with 10 fields keeps its block as read.
    if (f.size() > 9)
        item.block = f[9];
    if (f.size() > 10)
        item.note = f[10];
    return item;
}

QJsonObject AsRunItem::json() const
{
    QJsonObject o{{QStringLiteral("start"), iso(start)},
                  {QStringLiteral("end"), iso(end)},
                  {QStringLiteral("kind"), kindName(kind)},
                  {QStringLiteral("artist"), artist},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("server"), server},
                  {QStringLiteral("genre"), genre},
                  {QStringLiteral("id"), id},
                  {QStringLiteral("file"), file}};
    // Unlike line(), the JSON has named keys, so block is left out for non-commercials instead of
    // being kept as a placeholder.
    if (kind == Kind::Commercial)
        o.insert(QStringLiteral("block"), block);
    if (!note.isEmpty())
        o.insert(QStringLiteral("note"), note);
    return o;
}

QJsonObject AsRunLog::Summary::json() const
{
    return QJsonObject{
        {QStringLiteral("summary"), QJsonObject{{QStringLiteral("songs"), songs},
                                                {QStringLiteral("jingles"), jingles},
                                                {QStringLiteral("commercials"), commercials},
                                                {QStringLiteral("missed_commercials"), missedCommercials},
                                                {QStringLiteral("dead_air_ms"), deadAirMs},
                                                {QStringLiteral("longest_gap_ms"), longestGapMs},
                                                {QStringLiteral("repeat_violations"), repeatViolations},
                                                {QStringLiteral("relaxed_draws"), relaxedDraws}}}};
}

QString AsRunLog::keyOf(const AsRunItem& item)
{
    // Two items of the same kind starting at the same millisecond with the same file share a key;
    // ended() then closes the earliest one still open.
    return AsRunItem::kindName(item.kind) + QLatin1Char('|') + iso(item.start) + QLatin1Char('|') + item.file;
}

void AsRunLog::started(const AsRunItem& item)
{
    AsRunItem held = item;
    // The end is cleared so that takeFinished() treats the item as on air until ended() gives its
    // end.
    held.end = QDateTime();
    m_items.append(held);
    switch (item.kind) {
    case AsRunItem::Kind::Song: {
        ++m_summary.songs;
        const QString artist = item.artist.trimmed().toLower();
        if (artist.isEmpty()) // no artist to keep apart
            break;
        const auto last = m_lastSong.constFind(artist);
        // With m_repeatMinutes 60, a previous start at 10:00 and this one at 10:45 is 45 minutes
        // apart and counts as a violation; an earlier start (negative difference) counts too. The
        // last start is updated either way.
        if (last != m_lastSong.cend() && last->msecsTo(item.start) < qint64(m_repeatMinutes) * 60 * 1000)
            ++m_summary.repeatViolations;
        m_lastSong.insert(artist, item.start);
        break;
    }
    case AsRunItem::Kind::Jingle:
        ++m_summary.jingles;
        break;
    case AsRunItem::Kind::Commercial:
        ++m_summary.commercials;
        break;
    case AsRunItem::Kind::PlayOver:
    case AsRunItem::Kind::Time:
    case AsRunItem::Kind::Silence:
        break;
    }
}

void AsRunLog::ended(const AsRunItem& item)
{
    const QString key = keyOf(item);
    for (AsRunItem& held : m_items) {
        // Only open items match, so a second ended() for the same item, or one for an unknown
        // item, changes nothing.
        if (!held.end.isValid() && keyOf(held) == key) {
            held.end = item.end;
            held.note = item.note;
            return;
        }
    }
}

QList<AsRunItem> AsRunLog::takeFinished()
{
    qsizetype n = 0;
    // Stops at the first open item even when later ones are closed, to keep start order: [closed,
    // open, closed] hands out one item.
    while (n < m_items.size() && m_items[n].end.isValid())
        ++n;
    QList<AsRunItem> out = m_items.mid(0, n);
    m_items.remove(0, n);
    return out;
}

QList<AsRunItem> AsRunLog::takeAll(const QDateTime& end)
{
    // Items still on air all get the same end.
    for (AsRunItem& held : m_items)
        if (!held.end.isValid())
            held.end = end;
    QList<AsRunItem> out;
    out.swap(m_items);
    return out;
}

} // namespace kelvaro
