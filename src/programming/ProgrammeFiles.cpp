#include "ProgrammeFiles.h"

#include "base/Cp1252.h"
#include "base/Helpers.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvaro {

namespace {

// Records of one or two length-prefixed texts, from a regular file of at most maxBytes; stops at
// the first record that cannot be read (the ones before it are kept) and then returns false.
bool readTextRecords(const QString& path, int texts, QList<QStringList>& out,
                     qint64 maxBytes = kMaxRecordFileBytes)
{
    out.clear();
    const std::optional<QByteArray> bytes = readRegularFile(path, maxBytes);
    if (!bytes)
        return false;
    for (qsizetype at = 0; at < bytes->size(); at += slotfile::kSlotSize) {
        RecordReader r(bytes->mid(at, slotfile::kSlotSize));
        QStringList fields;
        for (int i = 0; i < texts; ++i)
            fields.append(r.varText());
        if (r.overrun())
            return false;
        out.append(fields);
    }
    return true;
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
        if (w.size() > slotfile::kSlotSize) {
            if (error)
                *error = SaveError::tooLong(fields.first().field, w.size(), slotfile::kSlotSize,
                                            fields.first().owner);
            return false;
        }
        encoded.append(w.bytes());
    }
    QByteArray file;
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
    return sGeneros.isEmpty() ? QStringList() : sGeneros.split(QLatin1Char(','));
}

QString FmtRec::paddedName(const QString& typed)
{
    return typed.left(10).leftJustified(10, QLatin1Char(' '));
}

bool LoadFmts(const QString& path, QList<FmtRec>& formats)
{
    formats.clear();
    if (QFileInfo(path).size() < 8)
        return false;
    QList<QStringList> records;
    const bool ok = readTextRecords(path, 2, records);
    for (const QStringList& r : records)
        formats.append({r[0], r[1], false});
    return ok;
}

bool SalvaFMT(const QString& path, const QList<FmtRec>& formats, SaveError* error)
{
    QList<QList<NamedText>> records;
    for (const FmtRec& f : formats) {
        if (f.deleted)
            continue;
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
    return QStringList{span(), Fmt,      InsHr ? QStringLiteral("1") : QStringLiteral("0"),
                       Cada,   Cantidad, Categoria}
        .join(QLatin1Char('&'));
}

std::optional<HourBlock> HourBlock::fromLine(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('&'));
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
    b.Fmt = f.mid(1, n - 5).join(QLatin1Char('&'));
    b.InsHr = f[n - 4] == QLatin1String("1");
    b.Cada = f[n - 3];
    b.Cantidad = f[n - 2];
    b.Categoria = f[n - 1];
    return b;
}

bool HourBlock::covers(const QString& hhmm) const
{
    if (Desde < Hasta)
        return Desde <= hhmm && hhmm < Hasta;
    return Desde <= hhmm || hhmm < Hasta; // reaches past midnight (23:00-00:00, 22:00-02:00)
}

bool LoadBloques(const QString& path, QStringList& lines)
{
    lines.clear();
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    if (fi.size() == 0) {
        QFile::remove(path);
        return false;
    }
    QList<QStringList> records;
    const bool ok = readTextRecords(path, 1, records);
    for (const QStringList& r : records)
        lines.append(r[0]);
    return ok || !lines.isEmpty();
}

QList<HourBlock> parseBlocks(const QStringList& lines)
{
    QList<HourBlock> blocks;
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
        records.append({{b.line(), StoredField::HourBlock, b.span()}});
    }
    return writeTextRecords(path, records, error);
}

std::optional<HourBlock> blockAt(const QList<HourBlock>& blocks, const QTime& t)
{
    const QString now = t.toString(QStringLiteral("HH:mm"));
    std::optional<HourBlock> found;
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
    const int span = lengthMinutes == 0 ? 1440 : lengthMinutes;
    for (int k = 1; k * stepMinutes <= span; ++k)
        times.append(s.addSecs(k * stepMinutes * 60).toString(QStringLiteral("HH:mm")));
    return times;
}

std::optional<int> ValidarBloque(const QList<HourBlock>& blocks, const QString& desde, const QString& hasta)
{
    for (int i = 0; i < blocks.size(); ++i)
        if (blocks[i].Desde == desde && blocks[i].Hasta == hasta)
            return i;
    return std::nullopt;
}

// --- weekly programme ---

bool LoadPrgDia(const QString& path, QStringList& entries)
{
    entries.clear();
    QList<QStringList> records;
    readTextRecords(path, 1, records, slotfile::kSlotSize); // only record 1 is read
    if (records.isEmpty())
        return false;
    entries = records.first().first().split(QLatin1Char(','));
    return entries.size() >= 7;
}

bool saveWeeklyProgramme(const QString& path, const QStringList& entries, SaveError* error)
{
    QStringList days;
    for (int i = 0; i < 7; ++i) {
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
    return writeTextRecords(path, {{{days.join(QLatin1Char(',')), StoredField::WeeklyProgramme}}}, error);
}

// --- commercial schedules ---

QStringList PautaRec::commercials() const
{
    QStringList names = sItems.split(QLatin1Char('&'));
    if (names.last().isEmpty())
        names.removeLast(); // the piece after the closing "&"
    return names;
}

bool loadSchedule(const QString& path, QList<PautaRec>& blocks)
{
    blocks.clear();
    QList<QStringList> records;
    const bool ok = readTextRecords(path, 2, records);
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
    return d.toString(QStringLiteral("dd-MM-yyyy"));
}

QString scheduleNameFor(const QDate& d, int commercialScheduleType, const QString& weekdaySchedule,
                        const QString& weekendSchedule)
{
    if (commercialScheduleType == 0)
        return dailyScheduleName(d);
    return (weekdayIndex(d) < 5 ? weekdaySchedule : weekendSchedule).trimmed();
}

ProgrammeNow programmeAt(const StationFolder& station, const Settings& settings, const QDateTime& at)
{
    ProgrammeNow now;
    now.type = toWhole(settings.MusicProgramType);
    QList<FmtRec> formats;
    LoadFmts(station.formatFile(settings.MainServerCode), formats);
    QStringList lines;
    LoadBloques(station.blocksFile(), lines);
    const std::optional<HourBlock> block = blockAt(parseBlocks(lines), at.time());
    now.block = block ? block->span() : QString();
    QStringList days;
    LoadPrgDia(station.weeklyFile(), days);
    const int day = weekdayIndex(at.date());
    now.weekly = day < days.size() ? days[day] : QString();
    QString wanted;
    if (now.type == 1)
        wanted = now.weekly;
    else if (now.type == 2 && block)
        wanted = block->Fmt;
    now.format = findFormat(formats, wanted) ? wanted : QStringLiteral("Random");
    now.schedule = scheduleNameFor(at.date(), toWhole(settings.CommercialScheduleType),
                                   settings.WeekdaySchedule, settings.WeekendSchedule);
    return now;
}

QStringList blockTimes()
{
    QStringList times;
    for (int i = 0; i < 96; ++i)
        times.append(QTime(1, 0).addSecs(i * 15 * 60).toString(QStringLiteral("HH:mm")));
    return times;
}

} // namespace kelvaro
