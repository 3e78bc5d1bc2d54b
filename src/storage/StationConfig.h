#pragma once
// data/kelvaro.conf: what the station's record files do not hold — the database connection, the
// web-service hosts and keys, the login window's initial id and the seeded first user.
// Every value has a default; the station's initialisation writes them out (writeMissingKeys) so
// an administrator can edit them.
// The file is readable by the station's user only. Its name is not "<something>.ini", which a
// user's window layout could take; a configuration found in the older data/kelvaro.ini is moved
// over once.

#include <QString>

namespace kelvaro {

class StationFolder;

struct DatabaseConfig
{
    QString driver = QStringLiteral("QSQLITE");  // or QPSQL for a library shared between studios
    QString name = QStringLiteral("kelvaro.db"); // SQLite: file in data/; PostgreSQL: database name
    QString host;
    int port = 0;
    QString user; // PostgreSQL passwords come from libpq's own sources (~/.pgpass, PGPASSWORD)
    // PostgreSQL: the longest a connection attempt or a statement may keep the caller waiting.
    int timeoutSeconds = 5;

    bool operator==(const DatabaseConfig&) const = default;
};

// On air: when the air stays below thresholdDb for seconds, the automation moves on to the next
// row. Off unless the station turns it on.
struct SilenceWatchdogConfig
{
    bool on = false;
    double thresholdDb = -50.0; // -90 ... -1 dBFS
    int seconds = 10;           // 1 ... 600

    bool operator==(const SilenceWatchdogConfig&) const = default;
};

// On air: songs, jingles and commercials play with the gain that brings each to targetLufs, its
// true peak kept under -1 dBTP. Off unless the station turns it on.
struct LoudnessConfig
{
    static constexpr double kDefaultTarget = -16.0;
    static constexpr double kMinTarget = -40.0;
    static constexpr double kMaxTarget = -5.0;

    bool on = false;
    double targetLufs = kDefaultTarget;
    // What the file gave for the target when it was refused (out of range, or no number): the
    // default applies then, and whoever puts the station on air says so (refusal()).
    QString refusedTarget;

    // Why the file's target was refused, naming the allowed range; empty when it was not.
    QString refusal() const;
    // Takes text as the target: false (error naming the range) when it is no number in range.
    static bool parseTarget(const QString& text, double* target, QString* error = nullptr);

    bool operator==(const LoudnessConfig&) const = default;
};

// The air sent to an Icecast server as the source of one mount. Off unless the station turns it
// on. The source password is never kept here: it is read from passwordFile (private to the
// station's user; relative to data/) or, when none is named, from KELVARO_STREAM_PASSWORD.
struct StreamConfig
{
    bool on = false;
    QString host = QStringLiteral("localhost");
    int port = 8000;                            // 1 ... 65535
    QString mount = QStringLiteral("/kelvaro"); // always begins with "/"
    QString user = QStringLiteral("source");
    QString format = QStringLiteral("mp3"); // the only one the encoder makes
    int bitrate = 128;                      // kbps, one of kBitrates
    QString passwordFile;

    static constexpr int kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr const char* kPasswordVariable = "KELVARO_STREAM_PASSWORD";

    bool operator==(const StreamConfig&) const = default;
};

// The operator's choices for the air kept beside the settings record: which outputs by name
// (the record keeps their numbers, which change when a card is added), how long manual dead air
// lasts before the automatic takes the air back, and how long a break waits for the song on air.
struct AirConfig
{
    static constexpr int kMaxTakeoverSeconds = 600;
    static constexpr int kMaxWaitSeconds = 120;

    QString airDevice;               // the air output's name; empty: the number in the settings record
    QString cueDevice;               // the pre-listen output's name; empty: the number in the settings record
    int deadAirTakeoverSeconds = 10; // 0: never
    int waitForSongEndSeconds = 0;   // 0: the break fades the song at its time

    bool operator==(const AirConfig&) const = default;
};

struct StationConfig
{
    DatabaseConfig database;

    // The weather monitor's service: "open-meteo" (keyless, the default) or "page" (an observation
    // page service with its own host, image host, translation host and key, none built in).
    QString weatherProvider = QStringLiteral("open-meteo");
    QString openMeteoHost = QStringLiteral("https://api.open-meteo.com");
    QString weatherHost;
    QString weatherImageHost;
    QString translationHost; // none: the sky stays as the page words it
    QString connectivityCheckUrl = QStringLiteral("http://www.debian.org/");
    // The weather service's key: the station's own, set by its administrator (none is built in).
    QString weatherKey;
    // The cover search's service: "musicbrainz" (keyless, the default) or "itemsearch" (an
    // item-search XML service at coverSearchHost with the station's subscription id).
    QString coverProvider = QStringLiteral("musicbrainz");
    QString musicBrainzHost = QStringLiteral("https://musicbrainz.org");
    QString coverArtHost = QStringLiteral("https://coverartarchive.org");
    QString coverSearchHost;
    QString coverSearchSubscriptionId;
    int coverSearchTimeoutSeconds = 15; // 1 … 600

    // onair/silenceWatchdog, onair/silenceThresholdDb, onair/silenceSeconds: read when present
    // (a value out of range keeps the default), never written out.
    SilenceWatchdogConfig silenceWatchdog;
    // library/silenceThresholdDb (-90 … -20): what is at or under it at a song's start and end is
    // silence, passed over by the cue-in and cue-out the import measures. Read when present (a
    // value out of range keeps the default), never written out.
    double cueSilenceDb = -60.0;
    // onair/nowPlaying: data/nowplaying.json replaced on every start on air (read, never written).
    bool nowPlaying = false;
    // onair/loudness, onair/loudnessTarget (LUFS): read when present, never written out.
    LoudnessConfig loudness;
    // stream/on, stream/host, stream/port, stream/mount, stream/user, stream/format,
    // stream/bitrate, stream/passwordFile: read when present (a value out of range keeps the
    // default), never written out. A stream/password key is ignored, with a warning.
    StreamConfig stream;
    // audio/airDevice, audio/cueDevice, onair/deadAirTakeoverSeconds, onair/waitForSongEndSeconds:
    // read when present (a value out of range keeps the default); written by writeAir().
    AirConfig air;

    // The id the login window starts with; no password is ever filled in.
    QString loginDefaultId = QStringLiteral("user");
    // The first user of a new station; its password must be replaced at the first login.
    QString seedUserId = QStringLiteral("user");
    QString seedUserPassword = QStringLiteral("40917263");

    // The most a configuration file may hold: far more than one ever does.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    static QString filePath(const StationFolder& station);
    // Whether the configuration can be read: missing (the defaults apply), or a regular file of
    // at most kMaxFileBytes. Anything else (a FIFO, a folder, a huge file) is never opened.
    static bool readable(const StationFolder& station);
    // Where older stations kept the configuration (now the name of user kelvaro's layout).
    static QString legacyFilePath(const StationFolder& station);
    // Reads the file, first moving a configuration out of the legacy file when kelvaro.conf does
    // not exist yet. The defaults when the file is not readable.
    static StationConfig load(const StationFolder& station);
    // Moves the configuration's keys from the legacy file into kelvaro.conf, unless kelvaro.conf
    // exists. The legacy file goes when nothing else is left in it. False (error set) when a
    // configuration was found but could not be moved.
    static bool migrateLegacyFile(const StationFolder& station, QString* error = nullptr);
    // Writes every key that the file does not hold yet, with its current value; false when the
    // file is not readable or cannot be written.
    bool writeMissingKeys(const StationFolder& station) const;
    // Writes the database keys with the values of database, replacing those the file holds: the
    // station then uses that database. False when the file is not readable or cannot be written.
    bool writeDatabase(const StationFolder& station) const;
    // Writes the keys of air, replacing those the file holds. False as for writeDatabase.
    bool writeAir(const StationFolder& station) const;
};

} // namespace kelvaro
