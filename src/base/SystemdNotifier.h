#pragma once
// The service manager's side of a long-running process, as systemd speaks it without libsystemd:
// states ("READY=1", "STATUS=…", "WATCHDOG=1", "STOPPING=1") sent as one datagram each to the
// socket $NOTIFY_SOCKET names (a path, or "@name" in the abstract namespace), the watchdog's
// interval from $WATCHDOG_USEC, and whether standard error is the journal ($JOURNAL_STREAM), where
// a line takes a "<N>" priority. Without a socket every notify() does nothing. One thread sends.

#include <QByteArray>
#include <QtGlobal>

namespace kelvaro {

class SystemdNotifier
{
public:
    // socket: as $NOTIFY_SOCKET gives it (empty: none); watchdogUsec 0: no watchdog.
    SystemdNotifier(QByteArray socket, qint64 watchdogUsec);
    ~SystemdNotifier();
    SystemdNotifier(const SystemdNotifier&) = delete;
    SystemdNotifier& operator=(const SystemdNotifier&) = delete;

    // $NOTIFY_SOCKET and $WATCHDOG_USEC (only when $WATCHDOG_PID is unset or names this process).
    static QByteArray socketFromEnvironment();
    static qint64 watchdogUsecFromEnvironment();

    bool isActive() const { return !m_socket.isEmpty(); }
    qint64 watchdogUsec() const { return m_watchdogUsec; }
    // Sends the states ("READY=1\nSTATUS=…"); false when there is no socket or it refused them.
    bool notify(const QByteArray& states);

    // Standard error is the journal's stream: $JOURNAL_STREAM names its device and inode.
    static bool stderrIsJournal();
    // The "<N>" a journal line of that Qt message type starts with (syslog priorities).
    static QByteArray journalPriority(QtMsgType type);

private:
    QByteArray m_socket;
    qint64 m_watchdogUsec = 0;
    int m_fd = -1;
};

} // namespace kelvaro
