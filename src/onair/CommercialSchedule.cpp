/*
 * Builds the commercial player's data from two sources. CommercialCatalogue::read fills a
 * catalogue from the library's commercial rows, and scheduleRows turns a schedule file into a flat
 * list: each block row is followed by its commercial rows. The catalogue keeps its entries in read
 * order, plus an index from folded name to the first entry with that name. scheduleRows looks up
 * each schedule name through that index. Rows that cannot be aired are reported rather than kept:
 * rows without a name on read go to damage, and bad or repeated block times and unknown
 * commercials go to problems.
 */
#include "CommercialSchedule.h"

#include "base/Helpers.h"
#include "library/LibraryStore.h"
#include "programming/ProgrammeFiles.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"

#include <QFileInfo>
#include <QTime>

#include <algorithm>

namespace kelvaro {

namespace {
// Trims, then case-folds, so " Spot A " and "spot a" give the same key; add and find must both go
// through it for lookups to match.
QString folded(const QString& name)
{
    return name.trimmed().toCaseFolded();
}
} // namespace

std::optional<CommercialCatalogue> CommercialCatalogue::read(const Station& station, QString* error,
                                                             ReadDamage* damage)
{
    LibraryDb db(station.folder(), station.config());
    if (!db.open(error))
        return std::nullopt;
    const auto rows = LibraryStore(db).selectCommercials(error);
    if (!rows)
        return std::nullopt;
    const QString source = QStringLiteral("table Comercial of %1").arg(db.connectionText());
    // A missing column is reported once for the whole table, and reading goes on; with damage
    // null, nothing is reported.
    if (const QStringList missing = db.missingColumns(QStringLiteral("Comercial"));
        !missing.isEmpty() && damage)
        damage->passedOver(source, {},
                           QStringLiteral("the column %1 is missing: no commercial can be aired")
                               .arg(missing.join(QStringLiteral(", "))));
    CommercialCatalogue catalogue;
    for (const StoredClip& c : *rows) {
        // The name is the schedule's lookup key and the file name is what plays, so both are
        // required; text made only of blanks counts as empty.
        if (!c.Nombre || c.Nombre->trimmed().isEmpty() || !c.NomFisico || c.NomFisico->trimmed().isEmpty()) {
            if (damage)
                damage->passedOver(
                    source, QStringLiteral("row %1").arg(c.Id.value_or(QStringLiteral("without Id"))),
                    QStringLiteral("its Nombre or NomFisico is Null or empty: a schedule cannot name "
                                   "it (row passed over)"));
            continue;
        }
        // A missing Id or genre becomes an empty string and a missing length becomes 0 seconds;
        // the row is still kept.
        catalogue.add({c.Id.value_or(QString()), *c.Nombre, c.Duracion.value_or(0), *c.NomFisico,
                       c.CodGenero.value_or(QString())});
    }
    return catalogue;
}

void CommercialCatalogue::add(const CommercialEntry& entry)
{
    m_entries.append(entry);
    const QString key = folded(entry.name);
    // Only the first entry of a folded name is indexed: adding "Spot" then "SPOT " maps "spot" to
    // 0. The later entry still counts in count(), but find never returns it. An empty key is never
    // indexed.
    if (!key.isEmpty() && !m_byName.contains(key))
        m_byName.insert(key, int(m_entries.size()) - 1);
}

const CommercialEntry* CommercialCatalogue::find(const QString& name) const
{
    const auto it = m_byName.constFind(folded(name));
    // Only an exact match of the folded key is found. The pointer refers into m_entries, so it
    // holds only until the next add, because append may reallocate.
    return it == m_byName.cend() ? nullptr : &m_entries[*it];
}

ScheduleRows scheduleRows(const QString& path, const CommercialCatalogue& catalogue, const Texts& texts)
{
    ScheduleRows out;
    // A missing file gives found false with no rows and no problems, which the caller can tell
    // apart from an empty schedule.
    out.found = QFileInfo(path).isFile();
    if (!out.found)
        return out;
    QList<PautaRec> records;
    // Records that cannot be read are passed over into out.damage; the records that were read
    // still follow.
    loadSchedule(path, records, &out.damage);

    // Blocks in time order (the file keeps the editor's order, which an edited time can break);
    // a time given twice keeps its first block.
    struct Block
    {
        QTime time;
        PautaRec rec;
    };
    QList<Block> blocks;
    for (const PautaRec& r : std::as_const(records)) {
        const QString stored = r.sBloque.trimmed();
        const QTime t = QTime::fromString(stored, QStringLiteral("HH:mm"));
        if (!t.isValid()) {
            // BadBlockTime keeps sBloque untrimmed, while RepeatedBlock below keeps the trimmed
            // text.
            out.problems.append({ScheduleProblem::Kind::BadBlockTime, r.sBloque, {}});
            continue;
        }
        // Runs in file order, so of two equal times the one earlier in the file is kept.
        if (std::any_of(blocks.cbegin(), blocks.cend(), [&t](const Block& b) { return b.time == t; })) {
            out.problems.append({ScheduleProblem::Kind::RepeatedBlock, stored, {}});
            continue;
        }
        blocks.append({t, r});
    }
    // Sorting comes after the duplicate check, so a block edited to an earlier time moves into
    // place: file order 14:00, 09:30 becomes 09:30, 14:00.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.time < b.time; });

    for (const Block& b : std::as_const(blocks)) {
        // Rendered from the parsed QTime, so rows and later problems use the normalised HH:mm, not
        // the stored text.
        const QString time = b.time.toString(QStringLiteral("HH:mm"));
        CommercialRow block;
        block.kind = CommercialRow::Kind::Block;
        block.text = texts(TextId::NewBreak) + QStringLiteral(" - ") + time;
        block.blockTime = time;
        block.icon = QStringLiteral("clock");
        out.rows.append(block);
        for (const QString& name : b.rec.commercials()) {
            const CommercialEntry* c = catalogue.find(name);
            // An unknown name adds a problem with the block time and the name; the block's other
            // commercials still follow.
            if (!c) {
                out.problems.append({ScheduleProblem::Kind::UnknownCommercial, time, name});
                continue;
            }
            CommercialRow row;
            row.kind = CommercialRow::Kind::Commercial;
            // Uses the library's spelling of the name, not the schedule's; indent 1 puts the row
            // under its block.
            row.text = MinSec(c->seconds) + QStringLiteral("  ") + c->name;
            row.blockTime = time;
            row.icon = QStringLiteral("money");
            row.indent = 1;
            row.name = c->name;
            row.seconds = c->seconds;
            row.id = c->id;
            row.genre = c->genre;
            row.fileName = c->fileName;
            out.rows.append(row);
        }
    }
    return out;
}

} // namespace kelvaro
