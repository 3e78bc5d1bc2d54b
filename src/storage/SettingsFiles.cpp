/*
 * Turns the station's three settings records to and from their packed bytes, and loads and saves
 * them as files. Settings and WeatherSettings are single fixed-length records, read with
 * RecordReader and written with RecordWriter. Server records have variable length and go through
 * the slot-file scan, which passes over damaged slots. Loading fills the caller's struct, then
 * repairs what it read (defaults for zero fields, ranges from settingRanges) and names each repair
 * in damage. Saving builds the whole file in memory and writes it atomically, so a refused text
 * leaves the old file in place; SaveServers then reloads the table from the written file.
 */
#include "SettingsFiles.h"

#include "PrivateFiles.h"
#include "RecordCodec.h"
#include "base/Cp1252.h"
#include "base/Helpers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kelvaro {

namespace {
// Empty stands for failure. Every record here has at least 12 bytes (a server record has four
// 2-byte lengths and a Long), so callers only need to test isEmpty(). stored() fills error when a
// text could not be encoded.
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
    // The fields add up to 178 bytes: three Singles (12), three 6-byte codes (18), the reserved
    // texts 20+20+36+20 (96), seven Singles (28), four Bytes (4), one Single (4) and two 8-byte
    // schedules (16). A changed width trips this in debug builds.
    Q_ASSERT(w.size() == kRecordSize);
    return bytesOf(w, error);
}

Settings Settings::fromBytes(const QByteArray& bytes)
{
    // Only the first 178 bytes are read. The reads must follow toBytes' order exactly. Missing
    // bytes read as zeros, so a 126-byte file leaves every field from AirDevice on at zero.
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
    // leftJustified with truncate set gives exactly width characters: a longer code is cut, and a
    // shorter one is filled with blanks, so "AB" becomes "AB" and four blanks.
    return CutAtNul(field).leftJustified(width, QLatin1Char(' '), true);
}
} // namespace

namespace {
// The length a file should have and what it has, named when they differ.
void checkLength(const QString& path, qint64 size, qint64 record, ReadDamage* damage)
{
    // Nothing is reported when no damage is collected or the length is exact. A short file is
    // reported as passed-over fields; a long one as a correction, since only its surplus is
    // ignored.
    if (!damage || size == record)
        return;
    if (size < record)
        damage->passedOver(
            path, {},
            QStringLiteral("it is %1 bytes long, not %2: the fields from byte %1 on are missing "
                           "and read as zero")
                .arg(size)
                .arg(record));
    else
        damage->corrected(
            path, {},
            QStringLiteral("it is %1 bytes long, not %2: the bytes after the record are not read")
                .arg(size)
                .arg(record));
}

// Pairs a setting's name in settingRanges with a pointer to the member it governs, so one loop
// serves every field of the same type.
template <class Field> struct Ranged
{
    const char* name;
    Field Settings::*field;
};
} // namespace

const QList<SettingRange>& settingRanges()
{
    // The options dialog's spinners, lists and check boxes (the step of a spinner is not enforced:
    // RepeatAfterMinutes' default of 60 is off its step).
    static const QList<SettingRange> ranges = {
        {"QuickInfo", 0, 1, 0, true},
        {"AuditCommercials", 0, 1, 0, true},
        {"AuditMusic", 0, 1, 0, true},
        {"AirDevice", 0, 10000, 0, true},
        {"CueDevice", 0, 10000, 0, true},
        {"BlockMinutes", 15, 60, 15, false},
        {"MusicProgramType", 0, 2, 0, true},
        {"MaxBreakMinutes", 15, 60, 15, false},
        {"TimeAnnounceMinutes", 15, 60, 15, false},
        {"IdentEverySongs", 0, 10, 0, false},
        {"CrossFadeSeconds", 0, 10, 0, false},
        {"JinglesPerIdent", 0, 10, 0, false},
        {"PlayOverOnSong", 0, 1, 0, true},
        {"RepeatAfterMinutes", 15, 255, 60, false},
        {"CommercialScheduleType", 0, 1, 0, true},
    };
    return ranges;
}

void bringIntoRange(Settings& s, const QString& source, ReadDamage* damage)
{
    // Looks the range up by name, one entry at a time. A name missing from settingRanges would get
    // 0 to 0 and be clamped to 0; every name in the two tables below is listed there.
    const auto rangeOf = [](const char* name) {
        for (const SettingRange& r : settingRanges())
            if (qstrcmp(r.name, name) == 0)
                return r;
        return SettingRange{name, 0, 0, 0, false};
    };
    // Builds nothing when damage is null. The message quotes the stored value, the range and the
    // value put in its place.
    const auto note = [&](const char* name, const QString& stored, int used) {
        if (!damage)
            return;
        const SettingRange r = rangeOf(name);
        damage->corrected(source, QLatin1String(name),
                          QStringLiteral("%1 is outside %2 to %3: %4 is used")
                              .arg(stored)
                              .arg(r.minimum)
                              .arg(r.maximum)
                              .arg(used));
    };
    static const Ranged<float> singles[] = {
        {"QuickInfo", &Settings::QuickInfo},
        {"AuditCommercials", &Settings::AuditCommercials},
        {"AuditMusic", &Settings::AuditMusic},
        {"AirDevice", &Settings::AirDevice},
        {"CueDevice", &Settings::CueDevice},
        {"BlockMinutes", &Settings::BlockMinutes},
        {"MusicProgramType", &Settings::MusicProgramType},
        {"MaxBreakMinutes", &Settings::MaxBreakMinutes},
        {"TimeAnnounceMinutes", &Settings::TimeAnnounceMinutes},
        {"IdentEverySongs", &Settings::IdentEverySongs},
        {"CommercialScheduleType", &Settings::CommercialScheduleType},
    };
    // What a stored value is used as: within its range, or (no number, no choice) the fallback.
    const auto usedFor = [](const SettingRange& r, double v) {
        // NaN and the infinities are no number, so they take the fallback whatever the kind of
        // setting.
        if (!std::isfinite(v))
            return r.fallback;
        const bool whole = v == std::trunc(v);
        // A choice keeps only an exact whole value inside its range: a stored MusicProgramType of
        // 2 stays, while 2.5 or 3 becomes the fallback 0.
        if (r.choice)
            return whole && v >= r.minimum && v <= r.maximum ? int(v) : r.fallback;
        // A count is first held to ±1e6 so toWhole gets a bounded value, then pulled to the nearer
        // end of its range: a BlockMinutes of 90 is used as 60, and one of 5 as 15.
        return qBound(r.minimum, toWhole(qBound(-1.0e6, v, 1.0e6)), r.maximum);
    };
    for (const Ranged<float>& f : singles) {
        float& v = s.*(f.field);
        const SettingRange r = rangeOf(f.name);
        // For a whole value above 1, usedFor gives the fallback 0 because it lies outside the
        // choice range; the lines below override that with 1. So a stored 5 is used as 1 and
        // noted, while 0.5 still becomes 0.
        int used = usedFor(r, v);
        // Any other value than 0 means the fixed schedules.
        if (f.field == &Settings::CommercialScheduleType && std::isfinite(v) && v != 0.0f &&
            v == std::trunc(v))
            used = 1;
        // Values that need no change are left alone and not reported. NaN never compares equal, so
        // it is always replaced and noted.
        if (std::isfinite(v) && float(used) == v)
            continue;
        note(f.name, QString::number(double(v)), used);
        v = float(used);
    }
    static const Ranged<quint8> bytes[] = {
        {"CrossFadeSeconds", &Settings::CrossFadeSeconds},
        {"JinglesPerIdent", &Settings::JinglesPerIdent},
        {"PlayOverOnSong", &Settings::PlayOverOnSong},
        {"RepeatAfterMinutes", &Settings::RepeatAfterMinutes},
    };
    for (const Ranged<quint8>& f : bytes) {
        quint8& v = s.*(f.field);
        const SettingRange r = rangeOf(f.name);
        // A byte can be neither non-finite nor fractional, so only the range applies: a
        // RepeatAfterMinutes of 10 becomes 15, and one of 200 stays.
        const int used = usedFor(r, v);
        if (used == v)
            continue;
        note(f.name, QString::number(v), used);
        v = quint8(used);
    }
}

void LoadOps(Settings& settings, const QString& path, ReadDamage* damage)
{
    // The texts are reset to blanks first. When no file exists, the caller's numbers are kept but
    // no earlier text survives; when the file exists, fromBytes replaces every field anyway.
    const Settings blanks;
    settings.MainServerCode = blanks.MainServerCode;
    settings.IdentGenre = blanks.IdentGenre;
    settings.PlayOverGenre = blanks.PlayOverGenre;
    settings.Reserved1 = blanks.Reserved1;
    settings.Reserved2 = blanks.Reserved2;
    settings.Reserved3 = blanks.Reserved3;
    settings.Reserved4 = blanks.Reserved4;
    if (FileExists(path)) {
        // At most 179 bytes are read, so a huge file is never loaded. The length is judged from
        // the file's size on disk, not from what was read.
        const QByteArray bytes = readFileBytes(path, Settings::kRecordSize + 1);
        checkLength(path, QFileInfo(path).size(), Settings::kRecordSize, damage);
        settings = Settings::fromBytes(bytes);
    }

    // Only the three codes are cleaned; the reserved and schedule texts keep their stored
    // characters.
    settings.MainServerCode = cutAndPad(settings.MainServerCode, 6);
    settings.IdentGenre = cutAndPad(settings.IdentGenre, 6);
    settings.PlayOverGenre = cutAndPad(settings.PlayOverGenre, 6);

    // Zero stands for unset. These defaults go in before bringIntoRange, so a zero is replaced
    // silently rather than reported as below the minimum of 15.
    if (settings.RepeatAfterMinutes == 0)
        settings.RepeatAfterMinutes = 60;
    if (settings.BlockMinutes == 0)
        settings.BlockMinutes = 15;
    if (settings.MaxBreakMinutes == 0)
        settings.MaxBreakMinutes = 15;
    if (settings.TimeAnnounceMinutes == 0)
        settings.TimeAnnounceMinutes = 15;
    bringIntoRange(settings, path, damage);
}

bool SaveOps(const Settings& settings, const QString& path, SaveError* error)
{
    const QByteArray bytes = settings.toBytes(error);
    // An empty result means a text could not be stored and error is already set, so the old file
    // is then never touched.
    return !bytes.isEmpty() && writeFileAtomically(path, bytes, error);
}

std::optional<int> playerDevice(float stored)
{
    // The negated comparison also rejects NaN. Values below 1, above 1e6 or with a fraction give
    // none; 1 gives -1 (the default output), and 3 gives device 1.
    if (!(stored >= 1.0f) || stored > 1.0e6f || stored != float(int(stored)))
        return std::nullopt;
    return int(stored) - 2;
}

int ServerRecord::textBytes() const
{
    // Counts encoded Windows-1252 bytes rather than QString characters, since the bytes are what
    // fill the slot.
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
    // Same order as toBytes. An overrun means a length prefix or the Long reached past the slot's
    // end.
    s.MaxAudios = r.long32();
    if (complete)
        *complete = !r.overrun();
    return s;
}

void LoadServers(ServerTable& table, const QString& path, const QString& mainServerCode, ReadDamage* damage)
{
    // Cleared first, so a missing or unreadable file leaves no servers from an earlier load.
    table.records.fill(ServerRecord());
    table.ServerCount = 0;
    table.MainServer = ServerRecord();
    if (!FileExists(path))
        return;
    // readRecords calls this twice per record: once while scanning (with why and used) and once to
    // build the result (with neither). It must give the same answer both times and keep no state.
    const slotfile::ParseRecord<ServerRecord> parse = [](QByteArrayView slot, int, QString* why, int* used) {
        const auto refuse = [why](const QString& text) {
            if (why)
                *why = text;
            return std::optional<ServerRecord>();
        };
        RecordReader r(slot);
        ServerRecord s;
        s.Code = r.varText();
        s.Name = r.varText();
        s.Description = r.varText();
        s.Path = r.varText();
        s.MaxAudios = r.long32();
        if (r.overrun())
            return refuse(QStringLiteral("its data runs past its slot"));
        for (const auto& [text, what] :
             {std::pair{&s.Code, "code"}, std::pair{&s.Name, "name"},
              std::pair{&s.Description, "description"}, std::pair{&s.Path, "folder"}})
            if (const QString problem = slotfile::textProblem(*text, QLatin1String(what)); !problem.isEmpty())
                return refuse(problem);
        // isUnused means an empty name; a named record whose code is only blanks is refused.
        if (!s.isUnused() && s.Code.trimmed().isEmpty())
            return refuse(QStringLiteral("it has no code"));
        // The writer leaves no record unused; one that holds anything but its empty name is a
        // record read out of step.
        const QByteArrayView rest = slot.sliced(qMin<qsizetype>(r.position(), slot.size()));
        if (s.isUnused() &&
            (!s.Code.isEmpty() || !s.Description.isEmpty() || !s.Path.isEmpty() || s.MaxAudios != 0 ||
             std::any_of(rest.begin(), rest.end(), [](char c) { return c != 0; })))
            return refuse(QStringLiteral("it has no name, yet holds other fields"));
        // used tells the scan where the data ends, so it can look for the zero filler after it
        // when it searches for the next record in step.
        if (used)
            *used = r.position();
        return std::optional<ServerRecord>(s);
    };
    const QList<std::pair<int, ServerRecord>> records = slotfile::readRecords(
        readRegularFile(path, kMaxRecordFileBytes, damage).value_or(QByteArray()), path, damage, parse);
    for (const auto& [number, rec] : records) {
        if (rec.isUnused())
            continue;
        // The place is the byte where slot number would start in an unshifted file; the product is
        // taken in 64 bits.
        const QString place = recordPlace(number, qint64(number - 1) * slotfile::kSlotSize);
        // Records beyond the tenth are reported and dropped, so table.at never reaches past the
        // array.
        if (table.ServerCount == ServerTable::kMaxServers) {
            if (damage)
                damage->passedOver(
                    path, place,
                    QStringLiteral("server %1 is beyond the tenth (record passed over)").arg(rec.Code));
            continue;
        }
        for (int i = 1; i <= table.ServerCount; ++i)
            if (damage && table.at(i).Code == rec.Code)
                damage->passedOver(
                    path, place,
                    QStringLiteral("its code %1 is that of an earlier server: the library keeps "
                                   "the first")
                        .arg(rec.Code));
        table.at(++table.ServerCount) = rec;
        // MainServer is the first record whose code equals mainServerCode exactly, blanks
        // included; a later record with the same code does not replace it.
        if (rec.Code == mainServerCode && table.MainServer.Code.isEmpty())
            table.MainServer = rec;
    }
}

bool SaveServers(ServerTable& table, const QString& path, const QString& mainServerCode, SaveError* error)
{
    QList<QByteArray> records;
    for (int i = 1; i <= table.ServerCount; ++i) {
        const ServerRecord& rec = table.at(i);
        // Records named with kDeletedName are left out, so the saved list closes up around them.
        if (rec.isDeleted())
            continue;
        // Checked before encoding, so an over-long record is refused with its byte count (for
        // example 120 text bytes against 116) rather than by join.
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
    // Reloading from the written file leaves the deleted records out and makes ServerCount and
    // MainServer match the disk. No damage is collected here.
    LoadServers(table, path, mainServerCode);
    return true;
}

QByteArray WeatherSettings::toBytes(SaveError* error) const
{
    RecordWriter w;
    w.putLong(CountryIndex);
    w.putLong(CityIndex);
    w.putLong(Units);
    // Three Longs (12 bytes) and the 9-byte code make the 21-byte record; the default code of nine
    // NULs is written as nine zero bytes.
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

void LoadWeather(WeatherSettings& weather, const QString& path, ReadDamage* damage)
{
    // QFileInfo::exists follows links, so it is false for a dangling symbolic link. The isSymLink
    // test keeps such a path from being created and sends it to the reading branch.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        appendPrivately(path, {}); // a missing file is created empty, as the record file always was
        weather = WeatherSettings();
        return;
    }
    const qint64 size = QFileInfo(path).size();
    if (size != 0) // the empty file a first start leaves
        checkLength(path, size, WeatherSettings::kRecordSize, damage);
    // Reads at most 21 bytes; a shorter file leaves the later fields at zero.
    weather = WeatherSettings::fromBytes(readFileBytes(path, WeatherSettings::kRecordSize));
}

bool SaveWeather(const WeatherSettings& weather, const QString& path, SaveError* error)
{
    const QByteArray bytes = weather.toBytes(error);
    return !bytes.isEmpty() && writeFileAtomically(path, bytes, error);
}

} // namespace kelvaro
