#pragma once
// Which blocks of the loaded commercial schedule are still owed, aired, passed over or empty: the
// commercial player's bookkeeping of its blocks, without the list's icons, the logs or the music.
// A block counts from the moment the player watches for it (the load, or automatic operation
// resumed); one that came due meanwhile is owed until kLateLimitMinutes after its time, then
// missed. What aired is remembered by its moment ("yyyy-MM-dd HH:mm") across reloads of the list,
// so that no block airs twice, also when the clock goes back or the same schedule is loaded
// again; what aired before a restart comes from the as-run log, and a break a stop cut short can
// go on from its first commercial not played to its end. UI thread.

#include "AsRun.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelvaro {

class CommercialList;

class DueBlocks
{
public:
    static constexpr int kLateLimitMinutes = 90;

    struct Block
    {
        enum class Status
        {
            Pending,
            Aired,
            PassedOver,
            Empty
        };
        int row = 0; // in the commercial list
        QString time;
        QDateTime due;
        int commercials = 0;
        int skip = 0;         // aired before a restart: the break goes on after them
        bool resumed = false; // a break a stop cut, to go on after the restart
        QStringList unaired;  // named by the schedule, not in the library: missed at its time
        Status status = Status::Pending;
    };

    // The blocks of a new list for day, watched from watchFrom (what came due before is not owed).
    // Blocks already aired at their moment stay aired.
    void load(const CommercialList& list, const QDate& day, const QDateTime& watchFrom);
    // Automatic operation resumed: what comes due from then on is owed.
    void watchFrom(const QDateTime& from) { m_watchFrom = from; }
    const QDateTime& watchingFrom() const { return m_watchFrom; }
    // A commercial the schedule names for the block at that time, which the library lacks.
    void noteUnaired(const QString& blockTime, const QString& name);
    // The names noted for the block at row, given once.
    QStringList takeUnaired(int row);

    // What the player is to do next at now. Blocks over before the player watched, blocks with
    // nothing to air and blocks too late are settled one at a time and told, each once; a block
    // whose start (startAt: its due time, or the end of the item on air) has come is to start.
    struct Step
    {
        enum class Kind
        {
            Wait,      // nothing due yet (or nothing owed)
            Unwatched, // came due before the player was watching: passed over
            Empty,     // nothing left to air in it
            Missed,    // more than kLateLimitMinutes late: passed over, counted as aired
            Start,     // its break starts now
        };
        Kind kind = Kind::Wait;
        Block block;
        bool atItemEnd = false; // Start: as the item on air ends rather than at the block's time
    };
    using StartAt = std::function<QDateTime(const Block&, bool* atItemEnd)>;
    Step nextStep(const QDateTime& now, const StartAt& startAt);

    // The first block still owed; -1 when none.
    int firstPending() const;
    const Block& at(int index) const { return m_blocks.at(index); }
    const Block* blockOfRow(int row) const;
    // The break of the block at row starts: false (and the block is settled as empty) when it has
    // nothing left to air; else it is aired from now on.
    bool startBreak(int row);

    // The commercials of the as-run log: a block one of whose commercials started within its due
    // time is taken as aired. Gives the rows of the list's blocks this settled.
    QList<int> noteAiredBefore(const QList<AsRunItem>& items);

    // A break the last run left under way (its block's moment, the commercials played to their
    // end): owed again from its first commercial not played while its block may still air.
    enum class Resume
    {
        NoBlock, // no block of the list has that moment
        Resumed,
        TooLate, // the block may not air any more
    };
    Resume resume(const QDateTime& due, int done, const QDateTime& now, Block* block = nullptr);

private:
    static QString airedKey(const QDateTime& due);
    void markAired(const Block& b) { m_aired.insert(airedKey(b.due)); }

    QList<Block> m_blocks;
    QDateTime m_watchFrom;
    QSet<QString> m_aired; // the moment of every block aired, across loads
};

} // namespace kelvaro
