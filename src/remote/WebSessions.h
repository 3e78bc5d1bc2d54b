#pragma once
// The logins of the web pages: a session per successful login, found by the random id its cookie
// carries, with the user, the user's permission flags as they were at login, and the token the
// pages send with every POST against cross-site forgery. Sessions live in memory only: a session
// ends at logout, after kIdleMs without a request, kMaxAgeMs after login, or when the process
// ends; a cookie for a session that ended, or one never given, finds nothing. Times are the
// caller's monotonic milliseconds. The web server's thread.

#include "users/Permissions.h"

#include <QHash>
#include <QString>

namespace kelvaro {

struct WebSession
{
    QString id;   // the cookie's value: 32 random bytes, base64url
    QString csrf; // sent back by the pages in X-CSRF-Token
    QString userId;
    QString cargo;
    PermissionFlags flags;
    qint64 createdMs = 0;
    qint64 lastSeenMs = 0;
};

class WebSessions
{
public:
    static constexpr qint64 kIdleMs = 8LL * 3600 * 1000;
    static constexpr qint64 kMaxAgeMs = 24LL * 3600 * 1000;
    static constexpr int kMaxSessions = 1000; // the oldest goes when a new one would pass it

    const WebSession& create(const QString& userId, const QString& cargo, const PermissionFlags& flags,
                             qint64 nowMs);
    // The live session of that id, its lastSeen moved to now; nullptr for any other id.
    const WebSession* find(const QString& id, qint64 nowMs);
    void remove(const QString& id);
    int count() const { return int(m_sessions.size()); }

    // 32 random bytes from the system's generator, base64url without padding.
    static QString randomId();

private:
    void dropExpired(qint64 nowMs);
    bool expired(const WebSession& s, qint64 nowMs) const;

    QHash<QString, WebSession> m_sessions;
};

// Failed logins, per address: the first kFreeFailures cost nothing; each further one doubles the
// wait before that address may try again (1 s, 2 s, 4 s, …, at most kLongestWaitMs). A login
// succeeds: the address starts afresh. An address quiet for kForgetMs is forgotten; at most
// kMaxAddresses are kept (the longest quiet go first). The web server's thread.
class AddressThrottle
{
public:
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kLongestWaitMs = 5 * 60 * 1000;
    static constexpr qint64 kForgetMs = 60 * 60 * 1000;
    static constexpr int kMaxAddresses = 10000;

    // How long the address must still wait before a login is tried (0: it may now).
    qint64 waitMs(const QString& address, qint64 nowMs) const;
    void failed(const QString& address, qint64 nowMs);
    void succeeded(const QString& address) { m_entries.remove(address); }

private:
    struct Entry
    {
        int failures = 0;
        qint64 lastMs = 0;
        qint64 allowedFromMs = 0;
    };
    void prune(qint64 nowMs);

    QHash<QString, Entry> m_entries;
};

} // namespace kelvaro
