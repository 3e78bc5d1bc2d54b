/*
 * Reads and writes the programming files as slot records of length-prefixed texts: formats
 * (rotation and name), hour blocks (one '&'-joined line each), the weekly programme (one
 * ','-joined record of seven entries) and commercial schedules (items and block time). Loading
 * goes through readTextRecords, which keeps the readable records and reports the others in
 * ReadDamage. Saving goes through writeTextRecords, which refuses a text its field cannot hold or
 * a record over the slot size, then writes the file atomically. programmeAt combines the loaders
 * to name the format, block and schedule in force at a moment.
 */
#include "ProgrammeFiles.h"

#include "base/Cp1252.h"
#include "base/Helpers.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <functional>

namespace kelvaro {

namespace {

// Why a record's texts are no record of this file; empty when they are one.
using CheckTexts = std::function<QString(const QStringList& texts)>;

// Records of one or two length-prefixed texts from a regular file of at most maxBytes. A record
// that cannot be read (a text running past its slot, control characters, what check refuses) is
// passed over and named in damage; the others are kept. False when the file cannot be read or a
// record was passed over.
bool readTextRecords(const QString& path, int texts, QList<QStringList>& out, const CheckTexts& check,
                     ReadDamage* damage, qint64 maxBytes = kMaxRecordFileBytes)
{
    out.clear();
    ReadDamage found;
    // A file that cannot be read as a regular file within maxBytes ends the read here, with
    // nothing in out.
    const std::optional<QByteArray> bytes = readRegularFile(path, maxBytes, &found);
    if (!bytes)
        return false;
    static const char* const what[] = {"first text", "second text"};
    // The parser gets one slot and reads the texts in order; used receives the reader's position
    // after the last text.
    const slotfile::ParseRecord<QStringList> parse = [&](QByteArrayView slot, int, QString* why, int* used) {
        const auto refuse = [why](const QString& text) {
            if (why)
                *why = text;
            return std::optional<QStringList>();
        };
        RecordReader r(slot);
        QStringList fields;
        // Every text is read before overrun is checked, so a first text running past the slot
        // refuses the whole record.
        for (int i = 0; i < texts; ++i)
            fields.append(r.varText());
        if (r.overrun())
            return refuse(QStringLiteral("its text runs past its slot"));
        for (int i = 0; i < texts; ++i)
            if (const QString p = slotfile::textProblem(fields[i], QLatin1String(what[i])); !p.isEmpty())
                return refuse(p);
        if (const QString p = check ? check(fields) : QString(); !p.isEmpty())
            return refuse(p);
        if (used)
            *used = r.position();
        return std::optional<QStringList>(fields);
    };
    for (auto& [number, fields] : slotfile::readRecords(*bytes, path, &found, parse))
        out.append(std::move(fields));
    if (damage)
        damage->append(found);
    // True only when nothing was passed over; the readable records are in out either way.
    return found.isEmpty();
}

// Why an "HH:MM" text is no time of day; empty when it is one.
QString timeProblem(const QString& text, const QString& what)
{
    // The text is trimmed first, and an hour such as "25:00" is refused.
    return QTime::fromString(text.trimmed(), QStringLiteral("HH:mm")).isValid()
               ? QString()
               : QStringLiteral("its %1 \"%2\" is no time of day").arg(what, text);
}

// A text, the field it is in an error message, and what that field belongs to.
struct NamedText
{
    QString text;
    StoredField field;
    QString owner = {};
};

// One record per list of texts; a record too long for its slot is named by its first text.
bool writeTextRecords(const QString& path, const QList<QList<NamedText>>& records, SaveError* error)
{
    QList<QByteArray> encoded;
    for (const QList<NamedText>& fields : records) {
        RecordWriter w;
        for (const NamedText& t : fields)
            w.putVarText(t.text, t.field, t.owner);
        if (!w.stored(error))
            return false;
        // The whole encoded record, length prefixes included, must fit one slot; the error names
        // the first field and its owner.
        if (w.size() > slotfile::kSlotSize) {
            if (error)
                *error = SaveError::tooLong(fields.first().field, w.size(), slotfile::kSlotSize,
                                            fields.first().owner);
            return false;
        }
        encoded.append(w.bytes());
    }
    QByteArray file;
    // Nothing is written unless every record encoded, and the file is then replaced as a whole.
    return slotfile::join(encoded, file, error) && writeFileAtomically(path, file, error);
}

// Fails with the refusal when text cannot go into field.
bool storable(const QString& text, StoredField field, const QString& forbidden, const QString& owner,
              SaveError* error)
{
    if (const std::optional<SaveError> refused = checkStorable(text, field, forbidden, owner)) {
        if (error)
            *error = *refused;
        return false;
    }
    return true;
}

} // namespace

// --- formats ---

QStringList FmtRec::rotation() const
{
    // Splitting an empty text would give one empty genre, so an empty rotation is an empty list;
    // "Pop,Rock" gives two entries.
    return sGeneros.isEmpty() ? QStringList() : sGeneros.split(QLatin1Char(','));
}

QString FmtRec::paddedName(const QString& typed)
{
    // Longer names are cut to 10 characters and shorter ones padded with spaces to 10: "Jazz"
    // becomes "Jazz" and six spaces.
    return typed.left(10).leftJustified(10, QLatin1Char(' '));
}

bool LoadFmts(const QString& path, QList<FmtRec>& formats, ReadDamage* damage)
{
    formats.clear();
    const QFileInfo info(path);
    // A file under 8 bytes holds no format. A missing or empty file simply means no formats, and
    // only a short non-empty file is reported.
    if (info.size() < 8) {
        if (damage && info.isFile() && info.size() > 0)
            damage->passedOver(
                path, {}, QStringLiteral("it is %1 bytes long: too short for a format").arg(info.size()));
        return false;
    }
    QList<QStringList> records;
    const bool ok = readTextRecords(
        path, 2, records,
        [](const QStringList& f) {
            // Record text 0 is the rotation and text 1 the name; a blank name refuses the record.
            return f[1].trimmed().isEmpty() ? QStringLiteral("the format has no name") : QString();
        },
        damage);
    for (const QStringList& r : records)
        formats.append({r[0], r[1], false});
    return ok;
}

bool SalvaFMT(const QString& path, const QList<FmtRec>& formats, SaveError* error)
{
    QList<QList<NamedText>> records;
    for (const FmtRec& f : formats) {
        // Deleted formats are left out, which is how deleting one reaches the file.
        if (f.deleted)
            continue;
        // The rotation is written before the name, in the order LoadFmts reads them back.
        records.append({{f.sGeneros, StoredField::FormatGenres, f.sNombre.trimmed()},
                        {f.sNombre, StoredField::FormatName}});
    }
    return writeTextRecords(path, records, error);
}

std::optional<SaveError> checkFormatName(const QString& name)
{
    return checkStorable(name, StoredField::FormatName, QString(kFormatNameForbidden));
}

std::optional<FmtRec> findFormat(const QList<FmtRec>& formats, const QString& name)
{
    // "Random" never names a format. The comparison is exact, padding included, and deleted
    // formats are passed over.
    if (name == QLatin1String("Random"))
        return std::nullopt;
    for (const FmtRec& f : formats)
        if (!f.deleted && f.sNombre == name)
            return f;
    return std::nullopt;
}

// --- hour blocks ---

QString HourBlock::line() const
{
    // Six fields joined by '&': span, format, time flag as 1 or 0, interval, count and category.
    return QStringList{span(), Fmt,      InsHr ? QStringLiteral("1") : QStringLiteral("0"),
                       Cada,   Cantidad, Categoria}
        .join(QLatin1Char('&'));
}

std::optional<HourBlock> HourBlock::fromLine(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('&'));
    // Fewer than six pieces, or a span that is not two five-character halves around '-', is no
    // block.
    if (f.size() < 6)
        return std::nullopt;
    const QStringList span = f[0].split(QLatin1Char('-'));
    if (span.size() != 2 || span[0].size() != 5 || span[1].size() != 5)
        return std::nullopt;
    HourBlock b;
    b.Desde = span[0];
    b.Hasta = span[1];
    // The last four fields are the time flag, interval, count and category; a line written before
    // format names were kept free of "&" has the format's pieces in between.
    const qsizetype n = f.size();
    // Example: "10:00-11:00&Pop&Rock&1&3&2&J1" splits into 7 pieces, so Fmt takes mid(1, 2) and
    // becomes "Pop&Rock", and InsHr comes from piece 3.
    b.Fmt = f.mid(1, n - 5).join(QLatin1Char('&'));
    b.InsHr = f[n - 4] == QLatin1String("1");
    b.Cada = f[n - 3];
    b.Cantidad = f[n - 2];
    b.Categoria = f[n - 1];
    return b;
}

bool HourBlock::covers(const QString& hhmm) const
{
    // Plain text comparison works because times are zero-padded HH:MM; the start is included and
    // the end is not.
    if (Desde < Hasta)
        return Desde <= hhmm && hhmm < Hasta;
    // Example: 22:00-02:00 covers 01:00 because 01:00 < 02:00. An equal start and end also land
    // here and cover every time.
    return Desde <= hhmm || hhmm < Hasta; // reaches past midnight (23:00-00:00, 22:00-02:00)
}

bool LoadBloques(const QString& path, QStringList& lines, ReadDamage* damage)
{
    lines.clear();
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    if (fi.size() == 0) {
        // An empty block file is deleted rather than left behind, and counts as no blocks.
        QFile::remove(path);
        return false;
    }
    QList<QStringList> records;
    const bool ok = readTextRecords(
        path, 1, records,
        [](const QStringList& f) {
            const std::optional<HourBlock> b = HourBlock::fromLine(f[0]);
            if (!b)
                return QStringLiteral("its line \"%1\" is no hour block").arg(f[0]);
            if (const QString p = timeProblem(b->Desde, QStringLiteral("start")); !p.isEmpty())
                return p;
            // A line must parse as a block, and both its times must be valid, for the record to be
            // kept.
            return timeProblem(b->Hasta, QStringLiteral("end"));
        },
        damage);
    for (const QStringList& r : records)
        lines.append(r[0]);
    // Damage does not fail the load as long as some lines survived.
    return ok || !lines.isEmpty();
}

QList<HourBlock> parseBlocks(const QStringList& lines)
{
    QList<HourBlock> blocks;
    // Lines that do not parse are dropped here without notice.
    for (const QString& l : lines)
        if (const auto b = HourBlock::fromLine(l))
            blocks.append(*b);
    return blocks;
}

bool SalvaPrg(const QString& path, const QList<HourBlock>& blocks, SaveError* error)
{
    QList<QList<NamedText>> records;
    for (const HourBlock& b : blocks) {
        // A field holding "&" would split the line into more fields than it has.
        for (const QString& field : {b.Desde, b.Hasta, b.Fmt, b.Cada, b.Cantidad, b.Categoria})
            if (!storable(field, StoredField::HourBlock, QStringLiteral("&"), b.span(), error))
                return false;
        // Each block is one record holding its line, named by its span in errors.
        records.append({{b.line(), StoredField::HourBlock, b.span()}});
    }
    return writeTextRecords(path, records, error);
}

std::optional<HourBlock> blockAt(const QList<HourBlock>& blocks, const QTime& t)
{
    const QString now = t.toString(QStringLiteral("HH:mm"));
    std::optional<HourBlock> found;
    // Every block is checked, and where spans overlap the last covering one in list order wins.
    for (const HourBlock& b : blocks)
        if (b.covers(now))
            found = b;
    return found;
}

QStringList LlenaCboHrs(const QString& start, int stepMinutes, int lengthMinutes)
{
    QStringList times;
    const QTime s = QTime::fromString(start, QStringLiteral("HH:mm"));
    if (!s.isValid() || stepMinutes <= 0)
        return times;
    // A length of 0 means the whole day: with start 00:00 and a 15-minute step, that is 96 times
    // from 00:15 to 00:00, since QTime wraps at midnight.
    const int span = lengthMinutes == 0 ? 1440 : lengthMinutes;
    // The start itself is never listed: start 10:00, step 15 and length 60 give 10:15, 10:30,
    // 10:45 and 11:00.
    for (int k = 1; k * stepMinutes <= span; ++k)
        times.append(s.addSecs(k * stepMinutes * 60).toString(QStringLiteral("HH:mm")));
    return times;
}

std::optional<int> ValidarBloque(const QList<HourBlock>& blocks, const QString& desde, const QString& hasta)
{
    // Only an identical start and end count, so overlapping spans are not refused; the first
    // matching index is returned.
    for (int i = 0; i < blocks.size(); ++i)
        if (blocks[i].Desde == desde && blocks[i].Hasta == hasta)
            return i;
    return std::nullopt;
}

// --- weekly programme ---

bool LoadPrgDia(const QString& path, QStringList& entries, ReadDamage* damage)
{
    entries.clear();
    // Only record 1 is read.
    const std::optional<QByteArray> bytes = readRegularFile(path, slotfile::kSlotSize);
    if (!bytes)
        return false;
    const QString place = recordPlace(1, 0);
    // Under 2 bytes there is not even a length, so no day is known.
    if (bytes->size() < 2) {
        if (damage)
            damage->passedOver(path, place,
                               QStringLiteral("the file ends inside it: no day has a programme"));
        return false;
    }
    const auto daysOf = [](const QString& text) { return text.split(QLatin1Char(',')); };
    // The stored length is kept only to report it when it proves wrong.
    const quint16 length = qFromLittleEndian<quint16>(bytes->constData());
    RecordReader texts{QByteArrayView(*bytes)};
    QString text = texts.varText();
    const bool overrun = texts.overrun();
    if (overrun || daysOf(text).size() != 7) {
        // A damaged length: the text the writer wrote runs up to the zeros that fill the slot.
        const qsizetype zero = bytes->indexOf('\0', 2);
        const QString upToZero =
            cp1252::decode(QByteArrayView(*bytes).sliced(2, (zero < 0 ? bytes->size() : zero) - 2));
        // The fallback is used only if it yields exactly seven entries free of control characters.
        if (daysOf(upToZero).size() == 7 && slotfile::textProblem(upToZero, QString()).isEmpty()) {
            if (damage)
                damage->corrected(
                    path, place,
                    QStringLiteral("its length (%1 bytes) is wrong: the text up to the slot's filler is "
                                   "read")
                        .arg(length));
            text = upToZero;
        } else {
            if (damage)
                damage->passedOver(
                    path, place,
                    overrun ? QStringLiteral("its text runs past its slot: no day has a programme")
                            : QStringLiteral("it holds %1 days, not 7: the days it lacks play random")
                                  .arg(daysOf(text).size()));
            if (!overrun)
                entries = daysOf(text); // the days that are there
            return false;
        }
    }
    entries = daysOf(text);
    static const char* const days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                       "Friday", "Saturday", "Sunday"};
    // One bad entry does not fail the load; only that day turns into Random.
    for (int i = 0; i < 7; ++i) {
        if (slotfile::textProblem(entries[i], QString()).isEmpty())
            continue;
        if (damage)
            damage->passedOver(path, place,
                               QStringLiteral("%1's entry holds control characters: that day plays random")
                                   .arg(QLatin1String(days[i])));
        entries[i] = QStringLiteral("Random");
    }
    return true;
}

bool saveWeeklyProgramme(const QString& path, const QStringList& entries, SaveError* error)
{
    QStringList days;
    for (int i = 0; i < 7; ++i) {
        // Fewer than seven entries are filled out with empty ones, and each empty entry is written
        // as Random.
        const QString e = i < entries.size() ? entries[i] : QString();
        if (std::optional<SaveError> refused =
                checkStorable(e, StoredField::WeeklyEntry, QStringLiteral(","))) {
            refused->day = i; // a "," would shift the days after it
            if (error)
                *error = *refused;
            return false;
        }
        days.append(e.isEmpty() ? QStringLiteral("Random") : e);
    }
    // All seven days go into one record holding one text.
    return writeTextRecords(path, {{{days.join(QLatin1Char(',')), StoredField::WeeklyProgramme}}}, error);
}

// --- commercial schedules ---

QStringList PautaRec::commercials() const
{
    QStringList names = sItems.split(QLatin1Char('&'));
    // Example: "A&B&" gives A and B; an empty items text gives no commercials.
    if (names.last().isEmpty())
        names.removeLast(); // the piece after the closing "&"
    return names;
}

bool loadSchedule(const QString& path, QList<PautaRec>& blocks, ReadDamage* damage)
{
    blocks.clear();
    QList<QStringList> records;
    const bool ok = readTextRecords(
        path, 2, records,
        [](const QStringList& f) { return timeProblem(f[1], QStringLiteral("block time")); }, damage);
    for (const QStringList& r : records)
        blocks.append({r[0], r[1]});
    return ok;
}

bool saveSchedule(const QString& path, const QList<PautaRec>& blocks, SaveError* error)
{
    QList<QList<NamedText>> records;
    for (const PautaRec& b : blocks)
        records.append(
            {{b.sItems, StoredField::ScheduleCommercials, b.sBloque}, {b.sBloque, StoredField::BlockTime}});
    return writeTextRecords(path, records, error);
}

QString dailyScheduleName(const QDate& d)
{
    // Two-digit day, two-digit month and four-digit year joined by '-', giving each date its own
    // schedule name.
    return d.toString(QStringLiteral("dd-MM-yyyy"));
}

QString scheduleNameFor(const QDate& d, int commercialScheduleType, const QString& weekdaySchedule,
                        const QString& weekendSchedule)
{
    // Type 0 names a schedule per date; any other type uses one of the two named schedules.
    if (commercialScheduleType == 0)
        return dailyScheduleName(d);
    // A weekdayIndex below 5 picks the weekday schedule; padding around the stored name is
    // trimmed.
    return (weekdayIndex(d) < 5 ? weekdaySchedule : weekendSchedule).trimmed();
}

ProgrammeNow programmeAt(const StationFolder& station, const Settings& settings, const QDateTime& at,
                         ReadDamage* damage)
{
    ProgrammeNow now;
    now.type = toWhole(settings.MusicProgramType);
    QList<FmtRec> formats;
    // Load results are not checked. Each loader leaves its list empty or partial and notes what it
    // passed over in damage, so the answer falls back to Random or empty texts.
    LoadFmts(station.formatFile(settings.MainServerCode), formats, damage);
    QStringList lines;
    LoadBloques(station.blocksFile(), lines, damage);
    const std::optional<HourBlock> block = blockAt(parseBlocks(lines), at.time());
    now.block = block ? block->span() : QString();
    QStringList days;
    LoadPrgDia(station.weeklyFile(), days, damage);
    const int day = weekdayIndex(at.date());
    // A day index past a short weekly list leaves the weekly entry empty.
    now.weekly = day < days.size() ? days[day] : QString();
    QString wanted;
    // Type 1 follows the weekly programme and type 2 the hour block's format; any other type, or
    // no covering block, wants nothing.
    if (now.type == 1)
        wanted = now.weekly;
    else if (now.type == 2 && block)
        wanted = block->Fmt;
    // A wanted name not found among the live formats gives Random. Loaded formats never have blank
    // names, so an empty wish always gives Random.
    now.format = findFormat(formats, wanted) ? wanted : QStringLiteral("Random");
    now.schedule = scheduleNameFor(at.date(), toWhole(settings.CommercialScheduleType),
                                   settings.WeekdaySchedule, settings.WeekendSchedule);
    return now;
}

QStringList blockTimes()
{
    QStringList times;
    // 96 quarter hours starting at 01:00 and wrapping past midnight, ending at 00:45.
    for (int i = 0; i < 96; ++i)
        times.append(QTime(1, 0).addSecs(i * 15 * 60).toString(QStringLiteral("HH:mm")));
    return times;
}

} // namespace kelvaro
