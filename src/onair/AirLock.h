#pragma once
// The station's one air: whoever plays it (`kelvaroctl onair`, the program once an on-air window
// opens) holds an exclusive flock on data/onair.lock until the air ends; the kernel lets it go
// when the process dies, however it dies, so a file left behind holds nobody. Once the lock is
// had the file says who holds it (program, pid, since); others read that without the lock. The
// descriptor is closed on exec, so a program started from the air never inherits it. UI thread.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvaro {

struct AirHolder
{
    QString program; // "kelvaroctl onair", "kelvaro"
    qint64 pid = 0;
    QDateTime since;

    // "kelvaroctl onair (pid 1234) since 2026-03-06 10:00:03"; a holder that has not written its
    // name yet is "another process".
    QString toString() const;
    // The file's line, and back (nothing when the text is not one).
    QByteArray encode() const;
    static std::optional<AirHolder> decode(const QByteArray& bytes);
    // This process, now.
    static AirHolder thisProcess(const QString& program, const QDateTime& now);
};

class AirLock
{
public:
    enum class Taken
    {
        Yes,
        HeldElsewhere, // another process holds it (holder says who)
        Failed,        // the lock file cannot be opened (why says why)
    };

    explicit AirLock(QString path) : m_path(std::move(path)) {}
    ~AirLock();
    AirLock(const AirLock&) = delete;
    AirLock& operator=(const AirLock&) = delete;

    // Takes the lock without waiting for it, then writes me into the file. A process that only
    // looks (holder()) holds the file for an instant: that is waited out, a real holder is not.
    Taken take(const AirHolder& me, std::optional<AirHolder>* holder = nullptr, QString* why = nullptr);
    bool isHeld() const { return m_fd >= 0; }
    // Empties the file and lets the lock go.
    void release();
    const QString& path() const { return m_path; }

    // Who holds the lock at path now; nothing when nobody does (no file, or one left by a process
    // that is gone). Read without taking it.
    static std::optional<AirHolder> holder(const QString& path);

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace kelvaro
