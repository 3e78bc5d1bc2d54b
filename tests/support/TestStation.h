#pragma once
// Test fixtures: a station on a temporary folder (with QSettings redirected into it), and small
// builders for the station's record files and MP3 files.

#include "library/LibraryStore.h"
#include "onair/OnAirRuntime.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kelvaro::test {

class TestStation
{
public:
    TestStation();
    // A station whose library is that database (kelvaro.conf says so).
    explicit TestStation(const DatabaseConfig& database);
    QString root() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    // The station's configuration as kelvaro.conf holds it now: its library on SQLite, or (when the
    // tests run on PostgreSQL) in a database of its own on the test process's server.
    StationConfig config() const;
    bool onPostgres() const;
    // A fresh Station over the folder (reads kelvaro.ini as it is now).
    std::unique_ptr<Station> station(const Clock* clock = nullptr) const;
    // Writes data/dtsrv.dat with the given servers.
    void writeServers(const QList<ServerRecord>& servers) const;
    // Writes data/<code>.dat with (name, type) genres.
    void writeCatalogue(const QString& serverCode, const QList<QPair<QString, int>>& genres) const;
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    // Runs the statements in turn on one connection of the test's own to the station's database
    // (SQLite or PostgreSQL): rows the station never writes itself (Nulls), pragmas. False (with a
    // warning naming the statement) at the first that fails.
    bool sql(const QStringList& statements) const;
    // The tables of the station's database.
    QStringList databaseTables() const;
    // Opens a connection of the caller's own, called name, to the station's database; the caller
    // closes it and removes the name (QSqlDatabase::removeDatabase).
    QSqlDatabase openConnection(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// A station on a test folder with its on-air runtime, the sound on the hand-pumped null output
// (engine(-1)->pump(frames) plays it).
struct OnAirStation
{
    explicit OnAirStation(const TestStation& t, const Clock* clock = nullptr);
    ~OnAirStation();
    std::unique_ptr<Station> station;
    std::unique_ptr<OnAirRuntime> onAir;
};

// Root may open any file whatever its permissions. While a guard lives, this thread has that
// right dropped, so tests of read-only files mean the same for root as for a station's user.
class WithoutFileOverride
{
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    bool m_dropped = false;
};

// A Musik row of 180 s at 128 kbit/s, 44100 Hz, titled "Song <id>", file "<id>.mp3".
NewMusicRow musicRow(const QString& id, const QString& genre, const QString& server, const QString& artist);

// A 4-byte MPEG audio header: version 1 or 2, layer 1..3, bit-rate index, frequency index,
// padding, channel mode.
QByteArray mpegHeader(int version, int layer, int bitrateIndex, int freqIndex, bool padding, int mode);

// An ID3v1 tag (128 bytes) from its fields, each padded with padByte to its width.
QByteArray id3v1Tag(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                    const QByteArray& year, const QByteArray& comment, quint8 track, quint8 genre,
                    char padByte = ' ');

} // namespace kelvaro::test
