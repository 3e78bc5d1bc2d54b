/*
 * Turns an AirSnapshot into the JSON bodies of the API and the text of /metrics. Small helpers
 * turn unknown values into null: negative or non-finite seconds, empty strings and invalid times,
 * and every time goes out through isoTime with its UTC offset. Answers that depend on the moment
 * of the request take nowMs on the steadyMs() clock and move the snapshot forward by nowMs minus
 * sampledMs, clamped at zero so a sample taken after nowMs never moves anything backward. No
 * function keeps state between calls, so each request or push can build its answer afresh from the
 * latest snapshot.
 */
#include "ApiJson.h"

#include "onair/AsRun.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace kelvaro {

namespace {

// Unknown (negative) or non-finite seconds become null; everything else is rounded to a tenth, so
// 75.26 gives 752.6, rounds to 753, and goes out as 75.3.
QJsonValue seconds(double s)
{
    if (s < 0 || !std::isfinite(s))
        return QJsonValue::Null;
    return std::round(s * 10.0) / 10.0;
}

// An empty string becomes JSON null, so a field with no value reads as null rather than "".
QJsonValue text(const QString& s)
{
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

// The uid goes out under "row" as a JSON number, which is a double. A negative seconds count gives
// a null length, and an empty salida gives a null "out".
QJsonObject rowJson(const QueueRow& r)
{
    return QJsonObject{{QStringLiteral("row"), double(r.uid)},
                       {QStringLiteral("position"), r.position},
                       {QStringLiteral("kind"), r.kind},
                       {QStringLiteral("artist"), r.artist},
                       {QStringLiteral("title"), r.title},
                       {QStringLiteral("out"), text(r.salida)},
                       {QStringLiteral("length"), r.seconds >= 0 ? QJsonValue(r.seconds) : QJsonValue()},
                       {QStringLiteral("on_air"), r.onAir}};
}

// The rows after the one on air (from the top when none is), at most n.
QList<const QueueRow*> comingRows(const AirSnapshot& s, int n)
{
    // The last row flagged onAir wins. With none flagged, onAir stays -1 and the scan below starts
    // at row 0. Example: five rows, row 1 on air, n = 3 gives rows 2, 3 and 4.
    int onAir = -1;
    for (int i = 0; i < s.queue.size(); ++i)
        if (s.queue[i].onAir)
            onAir = i;
    QList<const QueueRow*> rows;
    // Stops at n rows or at the end of the list, whichever comes first, so fewer than n rows come
    // back near the end.
    for (int i = onAir + 1; i < s.queue.size() && rows.size() < n; ++i)
        rows.append(&s.queue[i]);
    return rows;
}

// The URL names the item by its serial and never by the cover's path, which stays on the server.
// The empty string for no item or no cover becomes null through text().
QString coverUrl(const AirSnapshot& s)
{
    if (!s.hasItem || s.item.cover.isEmpty())
        return QString();
    return QStringLiteral("/api/v1/public/cover?item=") + QString::number(s.item.serial);
}

} // namespace

// The string is built by hand so the offset is always written as ±HH:MM, "+00:00" included. Offset
// 3600 s gives 60 minutes and "+01:00"; offset -16200 s gives 270 minutes and "-04:30".
QJsonValue isoTime(const QDateTime& time)
{
    if (!time.isValid())
        return QJsonValue::Null;
    const int offset = time.offsetFromUtc();
    // The time is re-expressed at its own offset, so the clock digits printed are the ones that
    // belong with the suffix added below.
    const QDateTime local = time.toOffsetFromUtc(offset);
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The position moves on only while playing, by the milliseconds since sampledMs. Example: position
// 30.0, sampled 2500 ms ago, playing, length 31 gives 32.5, clamped to 31, with remaining 0. With
// an unknown length, remaining stays -1.
Progress progressAt(const AirSnapshot& s, qint64 nowMs)
{
    Progress p;
    // Nothing on air, or no known position: both fields stay -1, which seconds() turns into null.
    if (!s.hasItem || s.position < 0)
        return p;
    const double elapsed = s.playing ? qMax<qint64>(0, nowMs - s.sampledMs) / 1000.0 : 0.0;
    p.position = s.position + elapsed;
    if (s.item.length >= 0) {
        p.position = qMin(p.position, s.item.length);
        p.remaining = qMax(0.0, s.item.length - p.position);
    }
    return p;
}

// With no item every item field is null, on_air and playing are false, and position and remaining
// are null through progressAt's defaults. artist and title go out as strings even when empty,
// while the other texts go through text() and become null.
QJsonObject nowPlayingJson(const AirSnapshot& s, qint64 nowMs, const QString& album)
{
    QJsonObject o;
    o.insert(QStringLiteral("on_air"), s.hasItem);
    const Progress p = progressAt(s, nowMs);
    const AirItem& i = s.item;
    o.insert(QStringLiteral("item"), s.hasItem ? QJsonValue(double(i.serial)) : QJsonValue());
    o.insert(QStringLiteral("kind"), s.hasItem ? text(i.kind) : QJsonValue());
    o.insert(QStringLiteral("artist"), s.hasItem ? QJsonValue(i.artist) : QJsonValue());
    o.insert(QStringLiteral("title"), s.hasItem ? QJsonValue(i.title) : QJsonValue());
    o.insert(QStringLiteral("album"), s.hasItem ? text(album) : QJsonValue());
    o.insert(QStringLiteral("server"), s.hasItem ? text(i.server) : QJsonValue());
    o.insert(QStringLiteral("genre"), s.hasItem ? text(i.genre) : QJsonValue());
    o.insert(QStringLiteral("id"), s.hasItem ? text(i.id) : QJsonValue());
    o.insert(QStringLiteral("block"), s.hasItem ? text(i.block) : QJsonValue());
    o.insert(QStringLiteral("started"), s.hasItem ? isoTime(i.started) : QJsonValue());
    o.insert(QStringLiteral("length"), s.hasItem ? seconds(i.length) : QJsonValue());
    o.insert(QStringLiteral("position"), seconds(p.position));
    o.insert(QStringLiteral("remaining"), seconds(p.remaining));
    o.insert(QStringLiteral("playing"), s.hasItem && s.playing);
    // When it ends: the station's time of the snapshot moved on as the air did since.
    if (p.remaining >= 0 && s.at.isValid()) {
        const qint64 since = qMax<qint64>(0, nowMs - s.sampledMs);
        o.insert(QStringLiteral("cue_out"),
                 isoTime(s.at.addMSecs(since + qint64(std::llround(p.remaining * 1000.0)))));
    } else {
        o.insert(QStringLiteral("cue_out"), QJsonValue());
    }
    o.insert(QStringLiteral("cover"), text(coverUrl(s)));
    QJsonArray next;
    // At most three rows after the one on air.
    for (const QueueRow* r : comingRows(s, 3))
        next.append(rowJson(*r));
    o.insert(QStringLiteral("next"), next);
    return o;
}

// The widget gets no serial, times or position. An item of kind "time" leaves on_air true but
// hides kind, artist, title and cover. next is the first "song" among the eight rows after the one
// on air; it is null when none of them is a song.
QJsonObject publicNowPlayingJson(const AirSnapshot& s)
{
    const bool show = s.hasItem && s.item.kind != QLatin1String("time");
    QJsonObject o{{QStringLiteral("on_air"), s.hasItem},
                  {QStringLiteral("kind"), show ? QJsonValue(s.item.kind) : QJsonValue()},
                  {QStringLiteral("artist"), show ? QJsonValue(s.item.artist) : QJsonValue()},
                  {QStringLiteral("title"), show ? QJsonValue(s.item.title) : QJsonValue()},
                  {QStringLiteral("cover"), show ? text(coverUrl(s)) : QJsonValue()}};
    QJsonValue next;
    for (const QueueRow* r : comingRows(s, 8)) {
        if (r->kind == QLatin1String("song")) {
            next = QJsonObject{{QStringLiteral("artist"), r->artist}, {QStringLiteral("title"), r->title}};
            break;
        }
    }
    o.insert(QStringLiteral("next"), next);
    return o;
}

// Every row, including the one on air and those before it, plus whether the music player is in
// manual mode.
QJsonObject queueJson(const AirSnapshot& s)
{
    QJsonArray rows;
    for (const QueueRow& r : s.queue)
        rows.append(rowJson(r));
    return QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("manual"), s.musicManual}};
}

// The status moves the snapshot's time on by the time since sampledMs, and a negative listeners
// count becomes null. on_air is true when either player is on air, and dead air goes out rounded
// to a tenth of a second.
QJsonObject statusJson(const AirSnapshot& s, qint64 nowMs, int listeners)
{
    QJsonObject music{
        {QStringLiteral("open"), s.musicOpen},
        {QStringLiteral("on_air"), s.musicOnAir},
        {QStringLiteral("mode"), s.musicManual ? QStringLiteral("manual") : QStringLiteral("automatic")},
        {QStringLiteral("talk_over"), s.talkOver}};
    QJsonObject commercials{{QStringLiteral("open"), s.commercialsOpen},
                            {QStringLiteral("on_air"), s.commercialsOnAir},
                            {QStringLiteral("mode"),
                             s.commercialsManual ? QStringLiteral("manual") : QStringLiteral("automatic")},
                            {QStringLiteral("state"), text(s.commercialsState)}};
    // reconnects counts the connections after the first, and gives 0 when there has been none
    // rather than wrapping below zero.
    QJsonObject stream{
        {QStringLiteral("on"), s.streamOn},
        {QStringLiteral("connected"), s.streamConnected},
        {QStringLiteral("reconnects"), double(s.streamConnections > 0 ? s.streamConnections - 1 : 0)},
        {QStringLiteral("outages"), double(s.streamOutages)}};
    // An invalid at is passed through unchanged, so isoTime makes "time" null.
    return QJsonObject{{QStringLiteral("time"),
                        isoTime(s.at.isValid() ? s.at.addMSecs(qMax<qint64>(0, nowMs - s.sampledMs)) : s.at)},
                       {QStringLiteral("on_air"), s.musicOnAir || s.commercialsOnAir},
                       {QStringLiteral("music"), music},
                       {QStringLiteral("commercials"), commercials},
                       {QStringLiteral("quickplay"), s.quickPlayOpen},
                       {QStringLiteral("dead_air_seconds"), std::round(s.deadAirSeconds * 10.0) / 10.0},
                       {QStringLiteral("underruns"), double(s.underruns)},
                       {QStringLiteral("stream"), stream},
                       {QStringLiteral("listeners"), listeners >= 0 ? QJsonValue(listeners) : QJsonValue()}};
}

// Each block goes out with its spots. next is null when no block is left today.
QJsonObject scheduleJson(const AirSnapshot& s)
{
    QJsonArray blocks;
    for (const ScheduleBlock& b : s.blocks) {
        QJsonArray spots;
        for (const ScheduleBlock::Spot& c : b.commercials)
            spots.append(
                QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("length"), c.seconds}});
        blocks.append(QJsonObject{{QStringLiteral("time"), b.time},
                                  {QStringLiteral("due"), isoTime(b.due)},
                                  {QStringLiteral("status"), b.status},
                                  {QStringLiteral("commercials"), spots}});
    }
    QJsonValue next;
    if (!s.nextBlock.isEmpty())
        next = QJsonObject{{QStringLiteral("time"), s.nextBlock},
                           {QStringLiteral("due"), isoTime(s.nextBlockDue)}};
    return QJsonObject{{QStringLiteral("open"), s.commercialsOpen},
                       {QStringLiteral("name"), text(s.scheduleName)},
                       {QStringLiteral("state"), text(s.commercialsState)},
                       {QStringLiteral("running"), text(s.runningBlock)},
                       {QStringLiteral("next"), next},
                       {QStringLiteral("blocks"), blocks}};
}

// The kind goes out by name through AsRunItem::kindName. artist and title stay strings even when
// empty, while the other texts become null when empty.
QJsonObject asRunJson(const AsRunItem& item)
{
    QJsonObject o{{QStringLiteral("start"), isoTime(item.start)},
                  {QStringLiteral("end"), isoTime(item.end)},
                  {QStringLiteral("kind"), AsRunItem::kindName(item.kind)},
                  {QStringLiteral("artist"), item.artist},
                  {QStringLiteral("title"), item.title},
                  {QStringLiteral("server"), text(item.server)},
                  {QStringLiteral("genre"), text(item.genre)},
                  {QStringLiteral("id"), text(item.id)},
                  {QStringLiteral("block"), text(item.block)},
                  {QStringLiteral("note"), text(item.note)}};
    return o;
}

// Prometheus text format: each family gets its HELP and TYPE lines, then one value line per
// series. Values are written with up to 15 significant digits, and the snapshot's counters run
// from the start of the process.
QByteArray metricsText(const AirSnapshot& s, qint64 nowMs, const ServerFigures& server)
{
    QByteArray out;
    // Writes a family's HELP and TYPE header lines.
    const auto metric = [&out](const char* name, const char* type, const char* help) {
        out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    };
    // Writes one sample line, the name (labels included) followed by the value.
    const auto value = [&out](const QByteArray& name, double v) {
        out += name + ' ' + QByteArray::number(v, 'g', 15) + '\n';
    };
    metric("kelvaro_items_aired_total", "counter", "Items that went on air, by kind.");
    // One series per kind, labelled kind="…".
    const std::pair<const char*, quint64> kinds[] = {{"song", s.songs},
                                                     {"jingle", s.jingles},
                                                     {"playover", s.playOvers},
                                                     {"time", s.times},
                                                     {"commercial", s.commercials}};
    for (const auto& [kind, n] : kinds)
        value(QByteArray("kelvaro_items_aired_total{kind=\"") + kind + "\"}", double(n));
    metric("kelvaro_breaks_aired_total", "counter", "Commercial breaks that went on air.");
    value("kelvaro_breaks_aired_total", double(s.breaksAired));
    metric("kelvaro_breaks_missed_total", "counter",
           "Commercial breaks whose time had passed too long ago to air.");
    value("kelvaro_breaks_missed_total", double(s.breaksMissed));
    metric("kelvaro_dead_air_seconds_total", "counter", "Seconds on air with no voice sounding.");
    // Dead air is rounded to the millisecond here, finer than the tenth that statusJson sends.
    value("kelvaro_dead_air_seconds_total", std::round(s.deadAirSeconds * 1000.0) / 1000.0);
    metric("kelvaro_underruns_total", "counter", "Output blocks in which a playing voice ran dry.");
    value("kelvaro_underruns_total", double(s.underruns));
    metric("kelvaro_on_air", "gauge", "Whether a player is on air (1) or not (0).");
    value("kelvaro_on_air", s.musicOnAir || s.commercialsOnAir ? 1 : 0);
    metric("kelvaro_stream_enabled", "gauge", "Whether the station streams to an Icecast server.");
    value("kelvaro_stream_enabled", s.streamOn ? 1 : 0);
    metric("kelvaro_stream_connected", "gauge", "Whether the stream is connected to its server.");
    value("kelvaro_stream_connected", s.streamConnected ? 1 : 0);
    metric("kelvaro_stream_reconnects_total", "counter", "Connections to the stream server after the first.");
    value("kelvaro_stream_reconnects_total", double(s.streamConnections > 0 ? s.streamConnections - 1 : 0));
    metric("kelvaro_seconds_since_last_item_start", "gauge",
           "Seconds since the last item went on air (-1: none yet).");
    // Milliseconds are divided by 100, rounded and divided by 10, giving tenths of a second: 12345
    // ms gives 123.45, rounds to 123, and goes out as 12.3. It is -1 before any item has started.
    value("kelvaro_seconds_since_last_item_start",
          s.lastItemStartMs >= 0 ? std::round(qMax<qint64>(0, nowMs - s.lastItemStartMs) / 100.0) / 10.0
                                 : -1.0);
    metric("kelvaro_library_audios", "gauge", "Audios in the library, by kind.");
    const std::pair<const char*, qint64> library[] = {{"music", s.libraryMusic},
                                                      {"commercial", s.libraryCommercials},
                                                      {"jingle", s.libraryJingles},
                                                      {"other", s.libraryOther}};
    for (const auto& [kind, n] : library)
        value(QByteArray("kelvaro_library_audios{kind=\"") + kind + "\"}", double(n));
    // These figures come from the web server itself, not from the snapshot. An unknown listener
    // count goes out as -1.
    metric("kelvaro_web_socket_clients", "gauge", "WebSocket clients connected.");
    value("kelvaro_web_socket_clients", server.webSocketClients);
    metric("kelvaro_web_sessions", "gauge", "Web logins open.");
    value("kelvaro_web_sessions", server.sessions);
    metric("kelvaro_http_requests_total", "counter", "HTTP requests answered.");
    value("kelvaro_http_requests_total", double(server.requests));
    metric("kelvaro_metadata_push_failures_total", "counter",
           "Metadata pushes that did not reach their receiver.");
    value("kelvaro_metadata_push_failures_total", double(server.pushFailures));
    metric("kelvaro_stream_listeners", "gauge", "Listeners the stream server counts (-1: unknown).");
    value("kelvaro_stream_listeners", server.listeners);
    return out;
}

} // namespace kelvaro
