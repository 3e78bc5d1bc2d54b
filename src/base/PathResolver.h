#pragma once
// Finds files whose folder or file names differ only in letter case from what the station's
// records say ("radio" vs "Radio", "Imgs" vs "imgs"): each path component that does not exist
// as written is matched case-insensitively against its folder's entries.

#include <QHash>
#include <QString>

namespace kelvaro {

// The existing path that matches path component by component, ignoring letter case where the
// exact name is missing; components that match nothing are kept as written.
QString resolveCaseInsensitive(const QString& path);

// Regular files of one folder, tested many at a time: a name is looked up on the disk as written;
// when it is not there, the folder's names are read once and it is found ignoring letter case.
class FolderFiles
{
public:
    explicit FolderFiles(const QString& folder);
    bool contains(const QString& name) const;

private:
    QString m_folder;
    mutable bool m_listed = false;
    mutable QHash<QString, QString> m_folded; // the folder's names by their lower case
};

// Creates the folders of path that are missing. Existing folders are found as
// resolveCaseInsensitive finds them, so a station's "Data" is used, never doubled by a "data".
bool makePath(const QString& path);

} // namespace kelvaro
