#pragma once
// The as-run log of a station on air: every item as it went on air (a song, a clip, the spoken
// time, a commercial) with when it started and when it left the air, in the order the items
// started, and the day's figures. The players say when an item starts and when it has left the
// air; `kelvaroctl onair` and `simulate` print what this collects. UI thread.

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

// A moment as the as-run and now-playing files write it: ISO 8601 with milliseconds and the UTC
// offset in force then ("2026-10-25T02:30:00.000+01:00"), so a day with a change of clock reads
// in order; empty for an invalid time.
QString isoWithOffset(const QDateTime& t);
// Reads isoWithOffset() and the older form without an offset (local time).
QDateTime fromIsoWithOffset(const QString& text);

struct AsRunItem
{
    enum class Kind
    {
        Song,
        Jingle,
        PlayOver,
        Time,
        Commercial,
        Silence, // dead air nobody asked for, from its start to when the air came back
    };
    Kind kind = Kind::Song;
    QDateTime start;
    QDateTime end; // invalid while on air
    QString artist;
    QString title;
    QString server;
    QString genre;
    QString id;
    QString file;
    QString block; // commercials: the block's "HH:MM"
    QString note;  // "dead air" when the silence watchdog left it; "cut" when cut short

    // "song", "jingle", "playover", "time", "commercial", "silence"
    static QString kindName(Kind kind);
    // start, end (isoWithOffset), kind, artist, title, server, genre, id, file and, for
    // commercials, block (then note, when there is one): as tab-separated text, and as a JSON
    // object.
    QString line() const;
    QJsonObject json() const;
    // An item from its line(); nothing when the line is not one (too few or too many fields, an
    // unknown kind, a start or end that is no date-time, an end before the start).
    static std::optional<AsRunItem> fromLine(const QString& line);
};

class AsRunLog
{
public:
    struct Summary
    {
        int songs = 0;
        int jingles = 0;
        int commercials = 0;
        int missedCommercials = 0;
        qint64 deadAirMs = 0;
        qint64 longestGapMs = 0;
        int repeatViolations = 0;
        int relaxedDraws = 0;

        // {"summary": {...}}
        QJsonObject json() const;
    };

    // A song whose artist started less than this many minutes before counts as a repeat.
    explicit AsRunLog(int repeatAfterMinutes = 60) : m_repeatMinutes(repeatAfterMinutes) {}

    void started(const AsRunItem& item);
    // The item that started with the same kind, start and file has left the air at item.end
    // (with item.note).
    void ended(const AsRunItem& item);
    // The items that have left the air, in the order they started, up to the first still on
    // air; they are handed out once.
    QList<AsRunItem> takeFinished();
    // Everything still held, the items still on air ending at end.
    QList<AsRunItem> takeAll(const QDateTime& end);

    // songs, jingles, commercials and repeatViolations as counted here; the rest is the caller's.
    const Summary& counts() const { return m_summary; }

private:
    static QString keyOf(const AsRunItem& item);

    int m_repeatMinutes;
    QList<AsRunItem> m_items;             // not yet handed out, in start order
    QHash<QString, QDateTime> m_lastSong; // lower-case artist -> last start
    Summary m_summary;
};

} // namespace kelvaro
