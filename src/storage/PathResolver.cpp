/*
 * Resolves paths whose letter case differs from the disk by walking them one component at a time.
 * While every earlier component exists, a missing one is replaced by the first folder entry equal
 * to it ignoring case. After a component that matches nothing, the rest is appended as written.
 * FolderIndex reads a folder's entries once into exact and lower-cased sets; makePath creates
 * folders below whatever the resolution finds.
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
    // A path that already exists comes back as given, not cleaned.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const bool absolute = clean.startsWith(QLatin1Char('/'));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    QString current = absolute ? QStringLiteral("/") : QString();
    bool found = true;
    for (const QString& part : parts) {
        // A relative path lists "." when searching for its first component.
        const QString base = current.isEmpty() ? QStringLiteral(".") : current;
        QString next = current.isEmpty() || current.endsWith(QLatin1Char('/'))
                           ? current + part
                           : current + QLatin1Char('/') + part;
        // Once a component has matched nothing, later components are not looked up, since their
        // folder does not exist.
        if (found && !QFileInfo::exists(next)) {
            found = false;
            const QStringList entries =
                QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            // The exact name was already checked, so this only runs for case variants; the first
            // one in entryList's order wins.
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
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

FolderIndex::FolderIndex(const QString& folder) : m_folder(resolveCaseInsensitive(folder))
{
    DIR* dir = m_folder.isEmpty() ? nullptr : opendir(QFile::encodeName(m_folder).constData());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        // DT_UNKNOWN is kept because some file systems report no type. Links and unknown entries
        // are accepted without checking what they are.
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
            continue;
        const QString name = QFile::decodeName(e->d_name);
        m_names.insert(name);
        m_folded.insert(name.toLower());
    }
    closedir(dir);
}

bool FolderIndex::contains(const QString& name) const
{
    if (name.isEmpty())
        return false;
    // A name with a separator bypasses the index and goes to the disk.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QFileInfo(resolveCaseInsensitive(m_folder + QLatin1Char('/') + name)).isFile();
    // Tries the exact name first, then the lower-cased one, so "Song.MP3" finds "song.mp3".
    return m_names.contains(name) || m_folded.contains(name.toLower());
}

bool makePath(const QString& path)
{
    return QDir().mkpath(resolveCaseInsensitive(path));
}

} // namespace kelvaro
