/*
 * Keeps web logins in a hash keyed by a random id and counts failed logins per address, both in
 * memory only and driven by the caller's millisecond clock. Sessions are pruned lazily: create
 * first drops every expired session and then evicts the least recently seen until there is room,
 * while find removes only the session it looks up, and only when that one has expired. The
 * throttle turns each failure past the free ones into a doubling wait. Before it records a failure
 * it forgets quiet entries and, when the table is full, the quietest ones.
 */
#include "WebSessions.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>

namespace kelvaro {

QString WebSessions::randomId()
{
    // 32 bytes is a whole number of quint32 words, so generate fills exactly eight words with no
    // partial tail; base64url without padding then gives 43 characters.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(random.data()),
                                         reinterpret_cast<quint32*>(random.data() + random.size()));
    return QString::fromLatin1(
        random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool WebSessions::expired(const WebSession& s, qint64 nowMs) const
{
    // A now earlier than the creation time also counts as expired, so a session never survives a
    // clock that reads before its login.
    return nowMs - s.lastSeenMs > kIdleMs || nowMs - s.createdMs > kMaxAgeMs || nowMs < s.createdMs;
}

void WebSessions::dropExpired(qint64 nowMs)
{
    m_sessions.removeIf(
        [this, nowMs](QHash<QString, WebSession>::iterator it) { return expired(it.value(), nowMs); });
}

const WebSession& WebSessions::create(const QString& userId, const QString& cargo,
                                      const PermissionFlags& flags, qint64 nowMs)
{
    dropExpired(nowMs);
    // Runs after the expired sessions are gone; each pass removes the least recently seen session,
    // so the loop stops at kMaxSessions - 1 and leaves room for the new one.
    while (m_sessions.size() >= kMaxSessions) {
        auto oldest = std::min_element(
            m_sessions.begin(), m_sessions.end(),
            [](const WebSession& a, const WebSession& b) { return a.lastSeenMs < b.lastSeenMs; });
        m_sessions.erase(oldest);
    }
    WebSession s;
    s.id = randomId();
    s.csrf = randomId();
    s.userId = userId;
    s.cargo = cargo;
    s.flags = flags;
    s.createdMs = nowMs;
    s.lastSeenMs = nowMs;
    // insert returns an iterator to the stored copy; the returned reference points into the hash,
    // so a later create or remove can leave it dangling.
    return *m_sessions.insert(s.id, s);
}

const WebSession* WebSessions::find(const QString& id, qint64 nowMs)
{
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    if (expired(*it, nowMs)) {
        m_sessions.erase(it);
        return nullptr;
    }
    // Only a live session is touched, and its idle window restarts from now; kMaxAgeMs still
    // counts from createdMs.
    it->lastSeenMs = nowMs;
    return &*it;
}

void WebSessions::remove(const QString& id)
{
    m_sessions.remove(id);
}

qint64 AddressThrottle::waitMs(const QString& address, qint64 nowMs) const
{
    const auto it = m_entries.constFind(address);
    if (it == m_entries.cend())
        return 0;
    // An address with no entry, or whose wait has run out, gets 0.
    return qMax<qint64>(0, it->allowedFromMs - nowMs);
}

void AddressThrottle::failed(const QString& address, qint64 nowMs)
{
    prune(nowMs);
    Entry& e = m_entries[address];
    ++e.failures;
    e.lastMs = nowMs;
    // Worked numbers with kFreeFailures 3: the 4th failure gives over 1 and waits 1000 << 0 = 1 s;
    // the 8th gives over 5 and waits 16 s; the 12th gives over 9, 512 s, which is capped to 300 s.
    const int over = e.failures - kFreeFailures;
    if (over > 0) {
        // From over 20 on, the cap is used directly, so the shift never grows with the failure
        // count.
        const qint64 wait = over >= 20 ? kLongestWaitMs : qMin<qint64>(kLongestWaitMs, 1000LL << (over - 1));
        e.allowedFromMs = nowMs + wait;
    }
}

void AddressThrottle::prune(qint64 nowMs)
{
    m_entries.removeIf([nowMs](QHash<QString, Entry>::iterator it) {
        // An entry is forgotten only when it has been quiet longer than kForgetMs and its wait has
        // also run out.
        return nowMs - it.value().lastMs > kForgetMs && nowMs >= it.value().allowedFromMs;
    });
    // prune runs before failed adds its address, so the >= leaves room for that new entry.
    while (m_entries.size() >= kMaxAddresses) {
        auto quietest = std::min_element(m_entries.begin(), m_entries.end(),
                                         [](const Entry& a, const Entry& b) { return a.lastMs < b.lastMs; });
        m_entries.erase(quietest);
    }
}

} // namespace kelvaro
