#pragma once
// The programme files the players read: the music formats (<main server code>.fmt), the hour
// blocks (bloques.prg), the weekly programme (prgdia.prg) and the dated commercial schedules
// (<name>.ppc). All are 128-byte slot files of length-prefixed Windows-1252 texts; a record that
// would not fit is refused and the file is never partly written. The paths come from
// StationFolder. Functions the station's own documents name keep those names (LoadFmts,
// SalvaFMT, LoadBloques, SalvaPrg, LlenaCboHrs, ValidarBloque, LoadPrgDia); the others are plain.

#include "base/Failures.h"
#include "base/ReadDamage.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace kelvaro {

// --- music formats ---

struct FmtRec
{
    QString sGeneros; // genre names joined by ","
    QString sNombre;  // 10 characters, blank-padded, when made by the editor
    bool deleted = false;

    QStringList rotation() const;
    // The name as the editor stores a typed one: cut to 10, padded with blanks.
    static QString paddedName(const QString& typed);
};

// Reads the format file. Empty (and false) when the file is missing or shorter than 8 bytes; a
// record that cannot be read is passed over and named in damage (false then too), the others kept.
bool LoadFmts(const QString& path, QList<FmtRec>& formats, ReadDamage* damage = nullptr);
// What a format name cannot hold: "&" separates the fields of an hour block's line.
constexpr char kFormatNameForbidden[] = "&";
// Nothing when name can be a format's; the refusal otherwise.
std::optional<SaveError> checkFormatName(const QString& name);
// Writes every format not marked deleted. False (file untouched) when a record does not fit or a
// text cannot be stored. (A name with "&" made before such names were refused is kept: it is the
// hour blocks' line it cannot go into.)
bool SalvaFMT(const QString& path, const QList<FmtRec>& formats, SaveError* error = nullptr);
// The first format whose name equals name exactly; nothing for "Random" or an unknown name.
std::optional<FmtRec> findFormat(const QList<FmtRec>& formats, const QString& name);

// --- hour blocks ---

struct HourBlock
{
    QString Desde, Hasta; // "HH:MM"
    QString Fmt;          // a format name or "Random"
    bool InsHr = false;
    QString Cada, Cantidad; // decimal texts; empty: no jingles
    QString Categoria;      // jingle genre code

    QString span() const { return Desde + QLatin1Char('-') + Hasta; }
    QString line() const;
    // A stored line; nothing when it has fewer than six fields or a malformed span. A line of
    // more fields holds a format name with "&" (written before such names were refused).
    static std::optional<HourBlock> fromLine(const QString& line);
    // Whether the block covers the time "HH:MM"; an end not after the start reaches past midnight.
    bool covers(const QString& hhmm) const;
};

// Reads the block lines. An existing empty file is deleted; false when missing or empty. A record
// that cannot be read, or whose line is no hour block, is passed over and named in damage.
bool LoadBloques(const QString& path, QStringList& lines, ReadDamage* damage = nullptr);
QList<HourBlock> parseBlocks(const QStringList& lines);
// Writes the blocks' lines. False (file untouched) when a field holds "&" or a line does not fit.
bool SalvaPrg(const QString& path, const QList<HourBlock>& blocks, SaveError* error = nullptr);
// The last block of the file that covers t.
std::optional<HourBlock> blockAt(const QList<HourBlock>& blocks, const QTime& t);
// The times offered after start: start + k x step for every k x step within length minutes
// (a whole day when length is 0), wrapping past midnight.
QStringList LlenaCboHrs(const QString& start, int stepMinutes, int lengthMinutes);
// A new span is refused when a block of the list has the same span; the index of that block.
std::optional<int> ValidarBloque(const QList<HourBlock>& blocks, const QString& desde, const QString& hasta);

// --- weekly programme ---

// Reads the seven entries (Monday first) from record 1; false when the file is missing or holds
// other than seven (the entries there are still returned), named in damage. A record whose length
// is damaged is read up to the zeros after its text when that gives the seven.
bool LoadPrgDia(const QString& path, QStringList& entries, ReadDamage* damage = nullptr);
// Writes the seven entries; empty ones become "Random", an entry containing "," is refused.
bool saveWeeklyProgramme(const QString& path, const QStringList& entries, SaveError* error = nullptr);
// Monday = 0 ... Sunday = 6.
inline int weekdayIndex(const QDate& d)
{
    return d.dayOfWeek() - 1;
}

// --- commercial schedules ---

struct PautaRec
{
    QString sItems;  // commercial names, each followed by "&"
    QString sBloque; // "HH:MM"
    // The names in sItems: split at "&", an empty piece after the last "&" dropped.
    QStringList commercials() const;
};

// False when the file is missing or a record cannot be read (or holds no block time): that record
// is passed over and named in damage, the blocks around it are kept.
bool loadSchedule(const QString& path, QList<PautaRec>& blocks, ReadDamage* damage = nullptr);
// A commercial name with "&" cannot be stored (it would split); refused like a record too long.
bool saveSchedule(const QString& path, const QList<PautaRec>& blocks, SaveError* error = nullptr);
QString dailyScheduleName(const QDate& d); // "dd-MM-yyyy"
// The schedule the commercial player uses on date d; commercialScheduleType is the setting's
// whole number (toWhole).
QString scheduleNameFor(const QDate& d, int commercialScheduleType, const QString& weekdaySchedule,
                        const QString& weekendSchedule);
// What applies at a moment: the music programming type, the format in force ("Random" when
// none), the span of the hour block in force, the day's weekly entry, the commercial schedule.
struct ProgrammeNow
{
    int type = 0;
    QString format;
    QString block;
    QString weekly;
    QString schedule;
};
class StationFolder;
struct Settings;
ProgrammeNow programmeAt(const StationFolder& station, const Settings& settings, const QDateTime& at,
                         ReadDamage* damage = nullptr);

// The 96 block times of the time chooser: 01:00, 01:15 ... 23:45, 00:00 ... 00:45.
QStringList blockTimes();

} // namespace kelvaro
