/*
 * Computes login waits from failure counts kept per trimmed, lowercased id and per terminal.
 * failed() raises both counts, succeeded() drops both, and waitSeconds() returns the longer of the
 * two remaining waits.
 */
#include "LoginThrottle.h"

#include <algorithm>

namespace kelvaro {

qint64 LoginThrottle::waitAfter(const Count& c, const QDateTime& now)
{
    if (c.failures < kFreeTries)
        return 0;
    const int doublings = std::min(c.failures - kFreeTries, 16);
    // Example: 5 failures give 2 << 2 = 8 seconds. From 8 doublings (512) the 300 cap holds, and
    // the limit of 16 keeps the shift small.
    const qint64 wait = std::min(kLongestWait, kFirstWait << doublings);
    // The time since the last failure is subtracted, never going below 0.
    return std::max<qint64>(0, wait - c.last.secsTo(now));
}

qint64 LoginThrottle::waitSeconds(const QString& id, const QString& terminal, const QDateTime& now) const
{
    return std::max(waitAfter(m_ids.value(id.trimmed().toLower()), now),
                    waitAfter(m_terminals.value(terminal), now));
}

void LoginThrottle::failed(const QString& id, const QString& terminal, const QDateTime& now)
{
    for (Count* c : {&m_ids[id.trimmed().toLower()], &m_terminals[terminal]}) {
        ++c->failures;
        c->last = now;
    }
}

void LoginThrottle::succeeded(const QString& id, const QString& terminal)
{
    m_ids.remove(id.trimmed().toLower());
    m_terminals.remove(terminal);
}

} // namespace kelvaro
