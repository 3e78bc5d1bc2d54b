/*
 * Speaks the service manager's notification protocol. It reads NOTIFY_SOCKET and the watchdog
 * variables from the environment, sends state datagrams to the socket, and tells whether standard
 * error goes to the journal, together with the priority prefix for each message type. The datagram
 * socket opens on the first notify and stays open until the notifier is destroyed.
 */
#include "SystemdNotifier.h"

#include <QList>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvaro {

SystemdNotifier::SystemdNotifier(QByteArray socket, qint64 watchdogUsec)
    : m_socket(std::move(socket)), m_watchdogUsec(qMax<qint64>(0, watchdogUsec))
{
    // Only a path or an abstract name is the service manager's socket.
    if (!m_socket.startsWith('/') && !m_socket.startsWith('@'))
        m_socket.clear();
}

SystemdNotifier::~SystemdNotifier()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray SystemdNotifier::socketFromEnvironment()
{
    return qgetenv("NOTIFY_SOCKET");
}

qint64 SystemdNotifier::watchdogUsecFromEnvironment()
{
    bool ok = false;
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    // A WATCHDOG_PID that names another process, or is not a number, disables the watchdog; an
    // absent one does not.
    if (!pid.isEmpty() && (pid.toLongLong(&ok) != qint64(::getpid()) || !ok))
        return 0;
    const qint64 usec = qgetenv("WATCHDOG_USEC").toLongLong(&ok);
    // A missing, non-numeric, zero or negative value gives 0.
    return ok && usec > 0 ? usec : 0;
}

bool SystemdNotifier::notify(const QByteArray& states)
{
    if (m_socket.isEmpty())
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for a terminating NUL in sun_path; longer names are refused.
    if (size_t(m_socket.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, m_socket.constData(), size_t(m_socket.size()));
    // The leading '@' becomes a NUL, which selects the abstract namespace.
    if (m_socket.startsWith('@'))
        address.sun_path[0] = '\0'; // the abstract namespace
    // Abstract names are counted without a terminator; paths include their NUL. For example,
    // "/run/x" gives the offset plus 7.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(m_socket.size()) +
                                  (m_socket.startsWith('@') ? 0 : 1));
    // Created once and reused; SOCK_CLOEXEC keeps child processes from inheriting it.
    if (m_fd < 0)
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    // MSG_NOSIGNAL avoids a SIGPIPE; only a datagram sent in full counts as success.
    const ssize_t sent = ::sendto(m_fd, states.constData(), size_t(states.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    return sent == states.size();
}

bool SystemdNotifier::stderrIsJournal()
{
    // JOURNAL_STREAM holds "device:inode"; it matches only when standard error is still that
    // journal stream, not redirected elsewhere.
    const QList<QByteArray> stream = qgetenv("JOURNAL_STREAM").split(':');
    struct stat st;
    if (stream.size() != 2 || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    bool devOk = false, inoOk = false;
    const qulonglong dev = stream[0].toULongLong(&devOk);
    const qulonglong ino = stream[1].toULongLong(&inoOk);
    return devOk && inoOk && dev == qulonglong(st.st_dev) && ino == qulonglong(st.st_ino);
}

QByteArray SystemdNotifier::journalPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        // These are syslog levels, from 7 for debug down to 2 (critical) for fatal, written as the
        // "<N>" prefix the journal reads.
        return QByteArrayLiteral("<7>");
    case QtInfoMsg:
        return QByteArrayLiteral("<6>");
    case QtWarningMsg:
        return QByteArrayLiteral("<4>");
    case QtCriticalMsg:
        return QByteArrayLiteral("<3>");
    case QtFatalMsg:
        return QByteArrayLiteral("<2>");
    }
    // Reached only for a message type outside the enumeration; it is logged as info.
    return QByteArrayLiteral("<6>");
}

} // namespace kelvaro
