#pragma once
// Slows the guessing of passwords at the login: after kFreeTries failed logins in a row for one
// id, or at one terminal, each further try has to wait, from kFirstWait seconds doubling up to
// kLongestWait. A success clears the id's and the terminal's count. Kept in memory, by the clock
// the station runs on. UI thread.

#include <QDateTime>
#include <QHash>
#include <QString>

namespace kelvaro {

class LoginThrottle
{
public:
    static constexpr int kFreeTries = 3;
    static constexpr qint64 kFirstWait = 2;
    static constexpr qint64 kLongestWait = 300;

    // Seconds before a try for id at terminal may be made; 0: at once.
    qint64 waitSeconds(const QString& id, const QString& terminal, const QDateTime& now) const;
    void failed(const QString& id, const QString& terminal, const QDateTime& now);
    void succeeded(const QString& id, const QString& terminal);

private:
    struct Count
    {
        int failures = 0;
        QDateTime last;
    };
    static qint64 waitAfter(const Count& c, const QDateTime& now);

    QHash<QString, Count> m_ids;       // by id, letter case aside
    QHash<QString, Count> m_terminals; // by terminal
};

} // namespace kelvaro
