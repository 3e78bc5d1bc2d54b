#pragma once
// The API's answers as JSON, from an AirSnapshot (and the as-run log): now playing, the coming
// rows, the status, the commercial schedule, the public now-playing of the widget, and the
// figures of /metrics in Prometheus' text format. Every time of day carries its UTC offset
// (2026-03-06T10:00:00.000+01:00). Pure functions; any thread.

#include "AirSnapshot.h"

#include <QByteArray>
#include <QJsonObject>

namespace kelvaro {

struct AsRunItem;

// ISO 8601 with milliseconds and the offset from UTC ("+00:00" for UTC too); null for an
// invalid time.
QJsonValue isoTime(const QDateTime& time);

// Where the item on air stands nowMs (steadyMs()) later than the snapshot was taken.
struct Progress
{
    double position = -1; // seconds; < 0 unknown
    double remaining = -1;
};
Progress progressAt(const AirSnapshot& s, qint64 nowMs);

// GET /api/v1/nowplaying: kind, artist, title, album, started, length, position, remaining,
// cue_out (when it ends), cover (a URL or null), the next rows (up to three); on_air false and
// nulls when nothing plays. album: from the file's tag when known (empty: none).
QJsonObject nowPlayingJson(const AirSnapshot& s, qint64 nowMs, const QString& album = QString());
// The widget's: artist, title, cover, next (artist and title) only.
QJsonObject publicNowPlayingJson(const AirSnapshot& s);
QJsonObject queueJson(const AirSnapshot& s);
// listeners: what the stream's server counts (< 0: not known).
QJsonObject statusJson(const AirSnapshot& s, qint64 nowMs, int listeners = -1);
QJsonObject scheduleJson(const AirSnapshot& s);
QJsonObject asRunJson(const AsRunItem& item);

// What the server itself counts, for /metrics.
struct ServerFigures
{
    int webSocketClients = 0;
    int sessions = 0;
    quint64 requests = 0;
    quint64 pushFailures = 0;
    int listeners = -1; // the stream's, when its server says
};
QByteArray metricsText(const AirSnapshot& s, qint64 nowMs, const ServerFigures& server);

} // namespace kelvaro
