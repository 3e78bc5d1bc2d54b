/*
 * Resolves paths whose letter case differs from the disk. resolveCaseInsensitive walks a path from
 * the root or the current folder, checking each component as written and listing the parent folder
 * only when it is missing. FolderFiles resolves its folder once, then fills a lower-cased cache of
 * the folder's entries on its first miss. makePath creates folders under the resolved path.
 */
#include "PathResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>

namespace kelvaro {

QString resolveCaseInsensitive(const QString& path)
{
    // An empty or already existing path is returned as given, without walking it.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const bool absolute = clean.startsWith(QLatin1Char('/'));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    QString current = absolute ? QStringLiteral("/") : QString();
    // Once a component matches nothing, found stays false, and later components are appended as
    // written without listing folders that cannot exist: "/srv/Radio/New/a" with no "New" gives
    // "/srv/radio/New/a".
    bool found = true;
    for (const QString& part : parts) {
        // A relative path lists "." for its first component.
        const QString base = current.isEmpty() ? QStringLiteral(".") : current;
        QString next = current.isEmpty() || current.endsWith(QLatin1Char('/'))
                           ? current + part
                           : current + QLatin1Char('/') + part;
        if (found && !QFileInfo::exists(next)) {
            found = false;
            const QStringList entries =
                QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    // When several entries differ only by case, the first one in the listing's
                    // order is used.
                    next = (current.isEmpty() || current.endsWith(QLatin1Char('/'))
                                ? current
                                : current + QLatin1Char('/')) +
                           e;
                    found = true;
                    break;
                }
            }
        }
        current = next;
    }
    return current;
}

FolderFiles::FolderFiles(const QString& folder) : m_folder(resolveCaseInsensitive(folder)) {}

bool FolderFiles::contains(const QString& name) const
{
    if (name.isEmpty() || m_folder.isEmpty())
        return false;
    // A name that exists as written needs no listing.
    if (QFileInfo(m_folder + QLatin1Char('/') + name).isFile())
        return true;
    // Names with a subfolder bypass the cache, which holds only this folder's own entries.
    if (name.contains(QLatin1Char('/')))
        return QFileInfo(resolveCaseInsensitive(m_folder + QLatin1Char('/') + name)).isFile();
    // The folder is listed once per object and never re-read, so files added later under another
    // case are not found. If opendir fails, the cache stays empty and is not tried again.
    if (!m_listed) {
        m_listed = true;
        if (DIR* dir = opendir(QFile::encodeName(m_folder).constData())) {
            while (const dirent* e = readdir(dir)) {
                // Unknown types and links are kept, because readdir cannot tell what they are; the
                // isFile check below decides.
                if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
                    continue;
                const QString n = QFile::decodeName(e->d_name);
                // Of two names that differ only in case, the one read last is kept.
                m_folded.insert(n.toLower(), n);
            }
            closedir(dir);
        }
    }
    const auto it = m_folded.constFind(name.toLower());
    return it != m_folded.constEnd() && QFileInfo(m_folder + QLatin1Char('/') + *it).isFile();
}

bool makePath(const QString& path)
{
    return QDir().mkpath(resolveCaseInsensitive(path));
}

} // namespace kelvaro
