/*
 * Tracks the commercial player's blocks against the clock. load rebuilds the blocks from a list,
 * and nextStep is polled to settle or start them one at a time. startBreak marks a break as aired,
 * while noteAiredBefore and resume restore the state of a previous run. m_aired, keyed by each
 * block's moment to the minute, survives load, so an aired block stays aired when the list is
 * reloaded; load prunes keys older than the day before.
 */
#include "DueBlocks.h"

#include "CommercialList.h"

#include <QHash>

#include <utility>

namespace kelvaro {

QString DueBlocks::airedKey(const QDateTime& due)
{
    // Fixed-width, so keys compare as text in time order; the pruning in load relies on this.
    return due.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void DueBlocks::load(const CommercialList& list, const QDate& day, const QDateTime& watchFrom)
{
    m_watchFrom = watchFrom;
    m_blocks.clear();
    // List rows start at 1. Each commercial row counts toward the nearest block above it, and rows
    // before the first block count for none.
    for (int i = 1; i <= list.count(); ++i) {
        const CommercialRow& r = list.row(i);
        if (r.isBlock()) {
            Block b;
            b.row = i;
            b.time = r.blockTime;
            b.due = QDateTime(day, QTime::fromString(r.blockTime, QStringLiteral("HH:mm")));
            // Only Aired comes back from m_aired; skip, resumed, unaired and every other status
            // start fresh on each load.
            if (m_aired.contains(airedKey(b.due)))
                b.status = Block::Status::Aired;
            m_blocks.append(b);
        } else if (!m_blocks.isEmpty()) {
            ++m_blocks.last().commercials;
        }
    }
    // Keep only what a reload of today or yesterday could meet again.
    const QString oldest = airedKey(QDateTime(day.addDays(-1), QTime(0, 0)));
    for (auto it = m_aired.begin(); it != m_aired.end();)
        it = *it < oldest ? m_aired.erase(it) : std::next(it);
}

void DueBlocks::noteUnaired(const QString& blockTime, const QString& name)
{
    for (Block& b : m_blocks)
        if (b.time == blockTime)
            b.unaired << name;
}

QStringList DueBlocks::takeUnaired(int row)
{
    for (Block& b : m_blocks)
        if (b.row == row)
            return std::exchange(b.unaired, {});
    return {};
}

DueBlocks::Step DueBlocks::nextStep(const QDateTime& now, const StartAt& startAt)
{
    // Only the first pending block decides the result, so each call settles at most one block and
    // later blocks wait behind it.
    for (Block& b : m_blocks) {
        if (b.status != Block::Status::Pending)
            continue;
        // Example: watching from 10:05, a 10:03 block is passed over (10:05 ≤ 10:05) while a 10:04
        // block is still owed. A block revived by resume skips this check.
        if (!b.resumed && b.due.addSecs(120) <= m_watchFrom) { // over before the player was watching
            b.status = Block::Status::PassedOver;
            return {Step::Kind::Unwatched, b};
        }
        bool atItemEnd = false;
        const QDateTime start = startAt(b, &atItemEnd);
        // At an item end the break starts whatever now is; otherwise the block waits.
        if (!atItemEnd && now < start)
            return {}; // the next block
        // skip counts commercials aired before a restart, so a resumed break whose commercials
        // have all played is empty.
        if (b.commercials - b.skip <= 0) {
            b.status = Block::Status::Empty;
            return {Step::Kind::Empty, b};
        }
        // Example: a 10:00 block first reached at 11:30 is missed. It goes into m_aired so that no
        // reload airs it.
        if (now >= b.due.addSecs(kLateLimitMinutes * 60)) {
            b.status = Block::Status::PassedOver;
            markAired(b);
            return {Step::Kind::Missed, b};
        }
        // The block stays pending until startBreak settles it, so the same block keeps coming back
        // until then.
        return {Step::Kind::Start, b, atItemEnd};
    }
    return {};
}

int DueBlocks::firstPending() const
{
    for (int i = 0; i < m_blocks.size(); ++i)
        if (m_blocks[i].status == Block::Status::Pending)
            return i;
    return -1;
}

const DueBlocks::Block* DueBlocks::blockOfRow(int row) const
{
    for (const Block& b : m_blocks)
        if (b.row == row)
            return &b;
    return nullptr;
}

bool DueBlocks::startBreak(int row)
{
    for (Block& b : m_blocks) {
        if (b.row != row)
            continue;
        if (b.commercials - b.skip <= 0) {
            b.status = Block::Status::Empty;
            return false;
        }
        b.status = Block::Status::Aired;
        markAired(b);
        return true;
    }
    return false;
}

QList<int> DueBlocks::noteAiredBefore(const QList<AsRunItem>& items)
{
    QSet<QString> aired;
    for (const AsRunItem& item : items) {
        const QTime time = QTime::fromString(item.block, QStringLiteral("HH:mm"));
        if (item.kind != AsRunItem::Kind::Commercial || !time.isValid() || !item.start.isValid())
            continue;
        // The block's day: a break may start the minute before midnight or run past it.
        for (int days = -1; days <= 1; ++days) {
            const QDateTime due(item.start.date().addDays(days), time);
            const qint64 late = due.secsTo(item.start);
            // A day matches when the item started between one minute before that day's due time
            // and the limit plus an hour after it. Example: block 23:59, item started 00:05, and
            // days -1 gives a due time 360 seconds earlier, which is accepted.
            if (late >= -60 && late <= (kLateLimitMinutes + 60) * 60) {
                aired.insert(airedKey(due));
                break;
            }
        }
    }
    QList<int> rows;
    for (const QString& key : std::as_const(aired)) {
        // Added to m_aired even when no loaded block matches, so a later load of that day finds it
        // aired; only pending blocks are changed and returned.
        m_aired.insert(key);
        for (Block& b : m_blocks) {
            if (b.status != Block::Status::Pending || airedKey(b.due) != key)
                continue;
            b.status = Block::Status::Aired;
            rows.append(b.row);
        }
    }
    return rows;
}

DueBlocks::Resume DueBlocks::resume(const QDateTime& due, int done, const QDateTime& now, Block* block)
{
    for (Block& b : m_blocks) {
        if (b.due != due)
            continue;
        b.unaired.clear(); // missed and logged when the last run started the break
        // Too late once the limit has passed or no commercial is left; done is clamped to
        // 0..commercials before becoming skip.
        const bool inTime = now < b.due.addSecs(kLateLimitMinutes * 60) && done < b.commercials;
        if (inTime) {
            b.status = Block::Status::Pending;
            b.resumed = true;
            b.skip = qBound(0, done, b.commercials);
            // Dropping the aired key lets this break start again, and resumed lets it pass the
            // unwatched check.
            m_aired.remove(airedKey(b.due));
        }
        // The caller gets a copy in both cases; on TooLate the status is left unchanged.
        if (block)
            *block = b;
        return inTime ? Resume::Resumed : Resume::TooLate;
    }
    return Resume::NoBlock;
}

} // namespace kelvaro
