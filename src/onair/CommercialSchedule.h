#pragma once
// What the commercial player loads: the library's commercials (lstAudio: name, length, file) and
// a schedule file turned into the rows of its list. Blocks come in time order, each followed by
// its commercials in the stored order. What cannot be aired as written is left out and named:
// a block time given twice (the second block is ignored), a block time that is not a time, a
// commercial the library does not hold (the rest of the schedule still loads), and a record that
// cannot be read (passed over; the records around it stay). UI thread.

#include "CommercialList.h"

#include "base/ReadDamage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

class Station;
class Texts;

struct CommercialEntry
{
    QString id;
    QString name;
    int seconds = 0;
    QString fileName; // NomFisico: in the main server's radio folder
    QString genre;
};

// lstAudio: the commercials of the library, looked up by name.
class CommercialCatalogue
{
public:
    // The Comercial table of the station's database; nothing (error set) when it cannot be read.
    // A row without a name or a file name cannot be aired: it is left out and named in damage.
    static std::optional<CommercialCatalogue> read(const Station& station, QString* error = nullptr,
                                                   ReadDamage* damage = nullptr);

    void add(const CommercialEntry& entry);
    // The commercial of that name: the name as the library stores it, ignoring letter case and
    // surrounding blanks. A name that only begins another commercial's name does not match, so a
    // commercial taken out of the library is never replaced on air by another whose name is longer.
    const CommercialEntry* find(const QString& name) const;
    int count() const { return int(m_entries.size()); }

private:
    QList<CommercialEntry> m_entries;
    QHash<QString, int> m_byName; // folded name -> first entry
};

struct ScheduleProblem
{
    enum class Kind
    {
        RepeatedBlock,     // message 168; the second block and its commercials are left out
        UnknownCommercial, // not in the library: left out, the rest of its block stays
        BadBlockTime,      // a block whose time is not "HH:MM": left out with its commercials
    };
    Kind kind;
    QString block; // the block's time as stored
    QString name;  // the commercial
};

struct ScheduleRows
{
    bool found = false; // the schedule's file exists
    QList<CommercialRow> rows;
    QList<ScheduleProblem> problems;
    ReadDamage damage; // records of the file that cannot be read: passed over
};

// The rows of the schedule file at path. texts: the language of the block rows' text.
ScheduleRows scheduleRows(const QString& path, const CommercialCatalogue& catalogue, const Texts& texts);

} // namespace kelvaro
