#pragma once
// The air as the web server sees it: what the players published last, copied whole from the UI
// thread (AirBridge) to the server's thread, where requests and pushes read it. Plain values; no
// pointer into the players crosses.

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace kelvaro {

// The item on air.
struct AirItem
{
    QString kind; // "song", "jingle", "playover", "time", "commercial"
    QString artist;
    QString title;
    QString server, genre, id;
    QString block; // commercials: the block's "HH:MM"
    QDateTime started;
    double length = -1; // seconds; < 0 unknown
    // Never sent to clients: where the sound and its cover lie.
    QString file;
    QString cover;
    quint64 serial = 0; // one per item started
};

// A row of the music list.
struct QueueRow
{
    quint64 uid = 0; // the row, wherever it moves; gone once it has aired or was removed
    int position = 0;
    QString kind; // "song", "playover", "jingle", "time"
    QString artist;
    QString title;
    QString salida; // "HH:MM", when it goes on air
    int seconds = -1;
    bool onAir = false;
};

struct ScheduleBlock
{
    QString time; // "HH:MM"
    QDateTime due;
    QString status; // "past", "next", "on-air", "coming"
    struct Spot
    {
        QString name;
        int seconds = 0;
    };
    QList<Spot> commercials;
};

struct AirSnapshot
{
    // What plays.
    bool hasItem = false;
    AirItem item;
    // Where the item on air stands: position and length in seconds (< 0 unknown), sampled at
    // sampledMs (steadyMs()); playing: the position moves on.
    double position = -1;
    bool playing = false;
    qint64 sampledMs = 0;
    QList<QueueRow> queue;

    // The players.
    bool musicOpen = false;
    bool musicOnAir = false;
    bool musicManual = false;
    bool talkOver = false;
    bool commercialsOpen = false;
    bool commercialsOnAir = false;
    bool commercialsManual = false;
    QString commercialsState; // "idle", "waiting-for-music", "playing"
    bool quickPlayOpen = false;

    // The commercial schedule in force.
    QString scheduleName;
    QList<ScheduleBlock> blocks;
    QString nextBlock; // "HH:MM", empty when none is left today
    QDateTime nextBlockDue;
    QString runningBlock;

    // The stream to listeners.
    bool streamOn = false;
    bool streamConnected = false;
    QString streamWhere;
    quint64 streamConnections = 0;
    quint64 streamOutages = 0;

    // Counted since the process started.
    quint64 songs = 0, jingles = 0, playOvers = 0, times = 0, commercials = 0;
    quint64 breaksAired = 0, breaksMissed = 0;
    double deadAirSeconds = 0;
    quint64 underruns = 0;
    QDateTime lastItemStart;
    qint64 lastItemStartMs = -1; // steadyMs() then
    qint64 libraryMusic = 0, libraryCommercials = 0, libraryJingles = 0, libraryOther = 0;

    int languageBase = 1000; // the station's language: 1000 Spanish, 2000 English
    QDateTime at;            // the station's time when it was taken
};

// What a new snapshot brings, for the pushes (a bit mask).
namespace AirChange {
enum : int
{
    Item = 1,     // an item started, or the air went quiet
    Queue = 2,    // the music list
    Mode = 4,     // manual/automatic, on air or not, talk-over, players open or closed
    Break = 8,    // a break started or ended
    Schedule = 16 // the schedule loaded, or where it stands
};
} // namespace AirChange

// Milliseconds of a clock that only moves forward, the same for every thread.
qint64 steadyMs();

} // namespace kelvaro

Q_DECLARE_METATYPE(kelvaro::AirSnapshot)
