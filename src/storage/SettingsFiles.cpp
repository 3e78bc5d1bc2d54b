#include "SettingsFiles.h"

#include "base/Cp1252.h"
#include "base/Helpers.h"
#include "RecordCodec.h"

#include <QFile>
#include <QFileInfo>

namespace kelvaro {

namespace {
QByteArray bytesOf(const RecordWriter& w, SaveError* error)
{
    return w.stored(error) ? w.bytes() : QByteArray();
}
} // namespace

QByteArray Settings::toBytes(SaveError* error) const
{
    RecordWriter w;
    w.putSingle(QuickInfo);
    w.putSingle(AuditCommercials);
    w.putSingle(AuditMusic);
    w.putFixedText(MainServerCode, 6, StoredField::MainServerCode);
    w.putFixedText(IdentGenre, 6, StoredField::JingleGenre);
    w.putFixedText(PlayOverGenre, 6, StoredField::PlayOverGenre);
    w.putFixedText(Reserved1, 20, StoredField::ReservedField);
    w.putFixedText(Reserved2, 20, StoredField::ReservedField);
    w.putFixedText(Reserved3, 36, StoredField::ReservedField);
    w.putFixedText(Reserved4, 20, StoredField::ReservedField);
    w.putSingle(AirDevice);
    w.putSingle(CueDevice);
    w.putSingle(BlockMinutes);
    w.putSingle(MusicProgramType);
    w.putSingle(MaxBreakMinutes);
    w.putSingle(TimeAnnounceMinutes);
    w.putSingle(IdentEverySongs);
    w.putByte(CrossFadeSeconds);
    w.putByte(JinglesPerIdent);
    w.putByte(PlayOverOnSong);
    w.putByte(RepeatAfterMinutes);
    w.putSingle(CommercialScheduleType);
    w.putFixedText(WeekdaySchedule, 8, StoredField::WeekdaySchedule);
    w.putFixedText(WeekendSchedule, 8, StoredField::WeekendSchedule);
    Q_ASSERT(w.size() == kRecordSize);
    return bytesOf(w, error);
}

Settings Settings::fromBytes(const QByteArray& bytes)
{
    RecordReader r(bytes.left(kRecordSize));
    Settings s;
    s.QuickInfo = r.single();
    s.AuditCommercials = r.single();
    s.AuditMusic = r.single();
    s.MainServerCode = r.fixedText(6);
    s.IdentGenre = r.fixedText(6);
    s.PlayOverGenre = r.fixedText(6);
    s.Reserved1 = r.fixedText(20);
    s.Reserved2 = r.fixedText(20);
    s.Reserved3 = r.fixedText(36);
    s.Reserved4 = r.fixedText(20);
    s.AirDevice = r.single();
    s.CueDevice = r.single();
    s.BlockMinutes = r.single();
    s.MusicProgramType = r.single();
    s.MaxBreakMinutes = r.single();
    s.TimeAnnounceMinutes = r.single();
    s.IdentEverySongs = r.single();
    s.CrossFadeSeconds = r.byte();
    s.JinglesPerIdent = r.byte();
    s.PlayOverOnSong = r.byte();
    s.RepeatAfterMinutes = r.byte();
    s.CommercialScheduleType = r.single();
    s.WeekdaySchedule = r.fixedText(8);
    s.WeekendSchedule = r.fixedText(8);
    return s;
}

namespace {
QString cutAndPad(const QString& field, int width)
{
    return CutAtNul(field).leftJustified(width, QLatin1Char(' '), true);
}
} // namespace

void LoadOps(Settings& settings, const QString& path)
{
    const Settings blanks;
    settings.MainServerCode = blanks.MainServerCode;
    settings.IdentGenre = blanks.IdentGenre;
    settings.PlayOverGenre = blanks.PlayOverGenre;
    settings.Reserved1 = blanks.Reserved1;
    settings.Reserved2 = blanks.Reserved2;
    settings.Reserved3 = blanks.Reserved3;
    settings.Reserved4 = blanks.Reserved4;
    if (FileExists(path))
        settings = Settings::fromBytes(readFileBytes(path, Settings::kRecordSize));

    settings.MainServerCode = cutAndPad(settings.MainServerCode, 6);
    settings.IdentGenre = cutAndPad(settings.IdentGenre, 6);
    settings.PlayOverGenre = cutAndPad(settings.PlayOverGenre, 6);

    if (settings.RepeatAfterMinutes == 0)
        settings.RepeatAfterMinutes = 60;
    if (settings.BlockMinutes == 0)
        settings.BlockMinutes = 15;
    if (settings.MaxBreakMinutes == 0)
        settings.MaxBreakMinutes = 15;
    if (settings.TimeAnnounceMinutes == 0)
        settings.TimeAnnounceMinutes = 15;
}

bool SaveOps(const Settings& settings, const QString& path, SaveError* error)
{
    const QByteArray bytes = settings.toBytes(error);
    return !bytes.isEmpty() && writeFileAtomically(path, bytes, error);
}

std::optional<int> playerDevice(float stored)
{
    if (!(stored >= 1.0f) || stored > 1.0e6f || stored != float(int(stored)))
        return std::nullopt;
    return int(stored) - 2;
}

int ServerRecord::textBytes() const
{
    return int(cp1252::encode(Code).size() + cp1252::encode(Name).size() +
               cp1252::encode(Description).size() + cp1252::encode(Path).size());
}

bool ServerRecord::fits() const
{
    return textBytes() <= kMaxTextBytes;
}

QByteArray ServerRecord::toBytes(SaveError* error) const
{
    RecordWriter w;
    w.putVarText(Code, StoredField::ServerCode);
    w.putVarText(Name, StoredField::ServerName);
    w.putVarText(Description, StoredField::ServerDescription);
    w.putVarText(Path, StoredField::ServerPath);
    w.putLong(MaxAudios);
    return bytesOf(w, error);
}

ServerRecord ServerRecord::fromBytes(const QByteArray& slot, bool* complete)
{
    RecordReader r(slot);
    ServerRecord s;
    s.Code = r.varText();
    s.Name = r.varText();
    s.Description = r.varText();
    s.Path = r.varText();
    s.MaxAudios = r.long32();
    if (complete)
        *complete = !r.overrun();
    return s;
}

void LoadServers(ServerTable& table, const QString& path, const QString& mainServerCode)
{
    table.records.fill(ServerRecord());
    table.ServerCount = 0;
    table.MainServer = ServerRecord();
    if (!FileExists(path))
        return;
    slotfile::forEach(readFileBytes(path), [&](int, QByteArrayView slot) {
        bool complete = false;
        const ServerRecord rec = ServerRecord::fromBytes(slot.toByteArray(), &complete);
        if (!complete)
            return false; // a record running past its slot: the rest of the file cannot be trusted
        if (rec.isUnused())
            return true;
        if (table.ServerCount == ServerTable::kMaxServers)
            return false; // the table holds ten; further records cannot be held
        table.at(++table.ServerCount) = rec;
        if (rec.Code == mainServerCode)
            table.MainServer = rec;
        return true;
    });
}

bool SaveServers(ServerTable& table, const QString& path, const QString& mainServerCode, SaveError* error)
{
    QList<QByteArray> records;
    for (int i = 1; i <= table.ServerCount; ++i) {
        const ServerRecord& rec = table.at(i);
        if (rec.isDeleted())
            continue;
        if (!rec.fits()) {
            if (error)
                *error = SaveError::tooLong(StoredField::ServerTexts, rec.textBytes(),
                                            ServerRecord::kMaxTextBytes, rec.Code);
            return false;
        }
        const QByteArray bytes = rec.toBytes(error);
        if (bytes.isEmpty())
            return false;
        records.append(bytes);
    }
    QByteArray file;
    if (!slotfile::join(records, file, error))
        return false;
    // The server file ends right after the last record's data; only the records before it are
    // padded to their slot.
    if (!records.isEmpty())
        file.chop(slotfile::kSlotSize - records.last().size());
    if (!writeFileAtomically(path, file, error))
        return false;
    LoadServers(table, path, mainServerCode);
    return true;
}

QByteArray WeatherSettings::toBytes(SaveError* error) const
{
    RecordWriter w;
    w.putLong(CountryIndex);
    w.putLong(CityIndex);
    w.putLong(Units);
    w.putFixedText(LocationCode, 9, StoredField::WeatherLocation);
    return bytesOf(w, error);
}

WeatherSettings WeatherSettings::fromBytes(const QByteArray& bytes)
{
    RecordReader r(bytes.left(kRecordSize));
    WeatherSettings w;
    w.CountryIndex = r.long32();
    w.CityIndex = r.long32();
    w.Units = r.long32();
    w.LocationCode = r.fixedText(9);
    return w;
}

void LoadWeather(WeatherSettings& weather, const QString& path)
{
    if (!QFileInfo::exists(path)) {
        QFile f(path); // a missing file is created empty, as the record file always was
        f.open(QIODevice::WriteOnly);
        weather = WeatherSettings();
        return;
    }
    weather = WeatherSettings::fromBytes(readFileBytes(path, WeatherSettings::kRecordSize));
}

bool SaveWeather(const WeatherSettings& weather, const QString& path, SaveError* error)
{
    const QByteArray bytes = weather.toBytes(error);
    return !bytes.isEmpty() && writeFileAtomically(path, bytes, error);
}

} // namespace kelvaro
