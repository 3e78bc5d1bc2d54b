#include "AirLock.h"

#include "onair/AsRun.h"
#include "storage/PrivateFiles.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvaro {

namespace {
constexpr qsizetype kMaxLockBytes = 4096;

QByteArray readHolderBytes(int fd)
{
    QByteArray bytes(kMaxLockBytes, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(n > 0 ? qsizetype(n) : 0);
    return bytes;
}

int openForLooking(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Whether another open file holds the lock: a shared lock tried and let go at once.
bool lockedElsewhere(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}
} // namespace

QString AirHolder::toString() const
{
    if (program.isEmpty())
        return QStringLiteral("another process");
    QString text = QStringLiteral("%1 (pid %2)").arg(program).arg(pid);
    if (since.isValid())
        text += QStringLiteral(" since ") + since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return text;
}

QByteArray AirHolder::encode() const
{
    return program.toUtf8() + '\t' + QByteArray::number(pid) + '\t' + isoWithOffset(since).toUtf8() + '\n';
}

std::optional<AirHolder> AirHolder::decode(const QByteArray& bytes)
{
    if (!bytes.endsWith('\n'))
        return std::nullopt; // empty, or caught while it was written
    const QStringList fields = QString::fromUtf8(bytes.trimmed()).split(QLatin1Char('\t'));
    if (fields.size() != 3)
        return std::nullopt;
    AirHolder h;
    bool ok = false;
    h.program = fields[0];
    h.pid = fields[1].toLongLong(&ok);
    h.since = fromIsoWithOffset(fields[2]);
    if (!ok || h.pid <= 0 || h.program.isEmpty())
        return std::nullopt;
    return h;
}

AirHolder AirHolder::thisProcess(const QString& program, const QDateTime& now)
{
    return {program, qint64(::getpid()), now};
}

AirLock::~AirLock()
{
    release();
}

AirLock::Taken AirLock::take(const AirHolder& me, std::optional<AirHolder>* holder, QString* why)
{
    if (m_fd >= 0)
        return Taken::Yes;
    QString openWhy;
    int fd = openPrivateForAppend(m_path, true, &openWhy);
    bool writable = fd >= 0;
    // A station on a read-only disk still has its lock, only without the holder's name in it.
    if (fd < 0)
        fd = openForLooking(m_path);
    if (fd < 0) {
        if (why)
            *why = QStringLiteral("cannot open %1: %2").arg(m_path, openWhy);
        return Taken::Failed;
    }
    // Someone who only looks holds a shared lock for an instant; a holder keeps it.
    bool locked = false;
    for (int attempt = 0; attempt < 10 && !locked; ++attempt) {
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK && errno != EINTR) {
            if (why)
                *why = QStringLiteral("cannot lock %1: %2")
                           .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return Taken::Failed;
        }
        if (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!locked) {
        if (holder)
            *holder = AirHolder::decode(readHolderBytes(fd)).value_or(AirHolder{});
        ::close(fd);
        return Taken::HeldElsewhere;
    }
    m_fd = fd;
    if (writable) {
        const QByteArray line = me.encode();
        // Appending to an emptied file writes it from its start.
        if (::ftruncate(fd, 0) != 0 || ::write(fd, line.constData(), size_t(line.size())) != line.size()) {
            if (why)
                *why = QStringLiteral("cannot write %1: %2")
                           .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    return Taken::Yes;
}

void AirLock::release()
{
    if (m_fd < 0)
        return;
    // An emptied file names nobody even for a reader that does not look at the lock.
    // (On a read-only disk it stays as it was: the lock alone says the air is free.)
    [[maybe_unused]] const int emptied = ::ftruncate(m_fd, 0);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

std::optional<AirHolder> AirLock::holder(const QString& path)
{
    const int fd = openForLooking(path);
    if (fd < 0)
        return std::nullopt;
    std::optional<AirHolder> h;
    if (lockedElsewhere(fd))
        h = AirHolder::decode(readHolderBytes(fd)).value_or(AirHolder{});
    ::close(fd);
    return h;
}

} // namespace kelvaro
