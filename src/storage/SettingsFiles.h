#pragma once
// The station's settings records: ops.dat (the 178-byte settings record), dtsrv.dat (the music
// servers, one 128-byte slot each) and weather.dat (the weather monitor's 21-byte record).

#include "base/Failures.h"
#include "base/ReadDamage.h"

#include <QByteArray>
#include <QString>

#include <QList>

#include <array>
#include <optional>

namespace kelvaro {

// The settings record, field by field in file order. Single fields keep their stored value so the
// record round-trips exactly; toWhole() turns them into the whole numbers they stand for.
struct Settings
{
    static constexpr int kRecordSize = 178;

    float QuickInfo = 0;
    float AuditCommercials = 0;
    float AuditMusic = 0;
    QString MainServerCode = QString(6, QLatin1Char(' '));
    QString IdentGenre = QString(6, QLatin1Char(' '));
    QString PlayOverGenre = QString(6, QLatin1Char(' '));
    QString Reserved1 = QString(20, QLatin1Char(' '));
    QString Reserved2 = QString(20, QLatin1Char(' '));
    QString Reserved3 = QString(36, QLatin1Char(' '));
    QString Reserved4 = QString(20, QLatin1Char(' '));
    float AirDevice = 0;
    float CueDevice = 0;
    float BlockMinutes = 0;
    float MusicProgramType = 0;
    float MaxBreakMinutes = 0;
    float TimeAnnounceMinutes = 0;
    float IdentEverySongs = 0;
    quint8 CrossFadeSeconds = 0;
    quint8 JinglesPerIdent = 0;
    quint8 PlayOverOnSong = 0;
    quint8 RepeatAfterMinutes = 0;
    float CommercialScheduleType = 0;
    QString WeekdaySchedule = QString(8, QLatin1Char(' '));
    QString WeekendSchedule = QString(8, QLatin1Char(' '));

    // The 178 bytes; empty (error names the field) when a text cannot be stored.
    QByteArray toBytes(SaveError* error = nullptr) const;
    // Reads a record; missing bytes of a short record read as zeros.
    static Settings fromBytes(const QByteArray& bytes);
};

// The range a whole-number setting is used in (the options dialog's), and what takes the place of
// a value that is no number at all.
struct SettingRange
{
    const char* name;
    int minimum, maximum;
    int fallback;
    // A choice (a list's position, a check box): a value outside is no choice and the fallback is
    // used; a count (a spinner's) is brought to the nearer end of the range.
    bool choice;
};
const QList<SettingRange>& settingRanges();

// Fills settings from the file when it exists (otherwise it keeps what it held, with blank text
// fields), cuts the three genre/server codes at a NUL and applies the defaults of zero fields.
// A value outside its range (settingRanges) is brought into it, never used as stored, and a file
// of another length than the record's is named: both in damage.
void LoadOps(Settings& settings, const QString& path, ReadDamage* damage = nullptr);
// Brings every whole-number field of settings into its range; each change named in damage
// (source: the file the settings came from).
void bringIntoRange(Settings& settings, const QString& source, ReadDamage* damage);
bool SaveOps(const Settings& settings, const QString& path, SaveError* error = nullptr);

// The output a player uses for a stored device value (AirDevice, CueDevice: the position in the
// options dialog's list + 1, whose first entry is the default output): 0 (or anything that is not
// a whole number from 1 on) none; 1 the default output (-1); k the output device k - 2.
std::optional<int> playerDevice(float stored);

struct ServerRecord
{
    static constexpr int kMaxTextBytes = 116; // four 2-byte lengths and a Long fill the rest
    static inline const QString kDeletedName = QStringLiteral("$#$#$#$#$#");

    QString Code;
    QString Name;
    QString Description;
    QString Path;
    qint32 MaxAudios = 0;

    bool isUnused() const { return Name.isEmpty(); }
    bool isDeleted() const { return Name == kDeletedName; }
    // Whether the four texts fit the 128-byte slot.
    bool fits() const;
    int textBytes() const;
    // The record's data; empty (error names the field) when a text cannot be stored.
    QByteArray toBytes(SaveError* error = nullptr) const;
    // Reads a record; complete is false when its data runs past the slot.
    static ServerRecord fromBytes(const QByteArray& slot, bool* complete = nullptr);
};

// The server list: at most ten records, the first ServerCount in use, and a copy of the main one.
struct ServerTable
{
    static constexpr int kMaxServers = 10;

    std::array<ServerRecord, kMaxServers> records;
    int ServerCount = 0;
    ServerRecord MainServer;

    // Record i, counted from 1.
    ServerRecord& at(int i) { return records[size_t(i - 1)]; }
    const ServerRecord& at(int i) const { return records[size_t(i - 1)]; }
};

// Reads the records of the file. A record that cannot be read (its data runs past its slot, its
// texts hold control characters, it has no code) is passed over and named in damage, as are a
// code given before and records beyond the tenth server; the records around it are kept.
void LoadServers(ServerTable& table, const QString& path, const QString& mainServerCode,
                 ReadDamage* damage = nullptr);
// Writes the records in use that are not marked deleted, then reloads the table. Refuses (and
// writes nothing) when a record's texts do not fit its slot or hold characters the code page lacks.
bool SaveServers(ServerTable& table, const QString& path, const QString& mainServerCode,
                 SaveError* error = nullptr);

struct WeatherSettings
{
    static constexpr int kRecordSize = 21;

    qint32 CountryIndex = 0;
    qint32 CityIndex = 0;
    qint32 Units = 0;
    QString LocationCode = QString(9, QChar(0));

    QByteArray toBytes(SaveError* error = nullptr) const;
    static WeatherSettings fromBytes(const QByteArray& bytes);
};

// Reads record 1 (a read-only file is read too); a missing file is created empty and reads as all
// zeros. A file of another length than the record's is named in damage.
void LoadWeather(WeatherSettings& weather, const QString& path, ReadDamage* damage = nullptr);
bool SaveWeather(const WeatherSettings& weather, const QString& path, SaveError* error = nullptr);

} // namespace kelvaro
