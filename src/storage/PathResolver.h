#pragma once
// Finds files whose folder or file names differ only in letter case from what the station's
// records say ("radio" vs "Radio", "Imgs" vs "imgs"): each path component that does not exist
// as written is matched case-insensitively against its folder's entries.

#include <QSet>
#include <QString>

namespace kelvaro {

// The existing path that matches path component by component, ignoring letter case where the
// exact name is missing; components that match nothing are kept as written.
QString resolveCaseInsensitive(const QString& path);

// The names in one folder, read once, for testing many files of it without asking the file
// system each time. A name is found as written, else ignoring letter case.
class FolderIndex
{
public:
    explicit FolderIndex(const QString& folder);
    // Whether name (a file name, without folder) is a regular file there; a name with a path
    // separator is looked up on the disk.
    bool contains(const QString& name) const;

private:
    QString m_folder;
    QSet<QString> m_names;
    QSet<QString> m_folded; // the names in lower case
};

// Creates the folders of path that are missing. Existing folders are found as
// resolveCaseInsensitive finds them, so a station's "Data" is used, never doubled by a "data".
bool makePath(const QString& path);

} // namespace kelvaro
