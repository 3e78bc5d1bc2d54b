/*
 * Writes the station's files through POSIX calls so permissions and link handling do not depend on
 * Qt. makePrivatePath builds missing folders 0700 from the root down. writePrivateFile writes a
 * hidden temporary file, syncs it and renames it over the target. openPrivateForAppend refuses
 * links and non-regular files before returning a descriptor, and appendPrivately writes through
 * it. Errors come back as text in the optional why string.
 */
#include "PrivateFiles.h"

#include "base/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro {

namespace {

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// Loops over short writes and retries on EINTR. A write of zero bytes counts as failure so the
// loop cannot spin forever.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool makePrivatePath(const QString& pathIn)
{
    // Made absolute, and resolved so that an existing case variant such as "Data" is reused.
    const QString path = QDir::cleanPath(resolveCaseInsensitive(QDir(pathIn).absolutePath()));
    if (QFileInfo(path).isDir())
        return true;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        // Builds "/a", then "/a/b", and so on. EEXIST is accepted, so a folder made by someone
        // else in the meantime does not fail the call.
        current += QLatin1Char('/') + part;
        if (QFileInfo(current).isDir())
            continue;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(path).isDir();
}

void tightenFolder(const QString& folder)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(folder);
    // lstat does not follow a link. Only the station user's own folder is changed; mode & 0700
    // drops the group and other bits, so 0755 becomes 0700.
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 0700);
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* why)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!makePrivatePath(folder))
        return fail(why, QStringLiteral("cannot create the folder %1").arg(folder));
    // A hidden name in the same folder keeps the rename on one file system. mkostemp replaces the
    // six X's.
    QByteArray temp =
        QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(why, systemWords(errno));
    // The permissions are set on the descriptor before any byte is written, and fsync runs before
    // the rename so the content is on disk before the name switches.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    // errno is read at once, before close can change it.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename replaces whatever path names, a symbolic link too, never what a link points to.
    if (ok && ::rename(temp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        // Falls back to EIO when no errno was recorded.
        return fail(why, systemWords(error == 0 ? EIO : error));
    }
    return true;
}

int openPrivateForAppend(const QString& path, bool readToo, QString* why)
{
    const QFileInfo info(path);
    if (!makePrivatePath(info.absolutePath())) {
        fail(why, QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
        return -1;
    }
    // Non-blocking so that a FIFO planted there cannot hold the caller; refused below anyway.
    const int fd = ::open(
        QFile::encodeName(path).constData(),
        (readToo ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        fail(why, errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemWords(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(why, QStringLiteral("it is not a regular file"));
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Tightens only a file the station owns.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, 0600);
    return fd;
}

bool appendPrivately(const QString& path, const QByteArray& bytes, QString* why)
{
    const int fd = openPrivateForAppend(path, false, why);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes.constData(), bytes.size());
    // Saved before close, which may overwrite errno.
    const int error = errno;
    if (::close(fd) != 0 || !ok)
        return fail(why, systemWords(ok ? errno : error));
    return true;
}

} // namespace kelvaro
