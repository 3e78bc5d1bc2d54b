#pragma once
// Writing the station's own files so that nobody else reads them and nothing planted in the
// folder redirects them: folders made readable by the station's user only (0700) and files 0600,
// whatever the umask; a symbolic link where a file is written is refused (appending) or replaced
// (a whole file is written to a temporary file in the same folder and renamed over it), never
// followed. POSIX calls underneath, so the rules hold whatever Qt does with links.

#include <QByteArray>
#include <QString>

namespace kelvaro {

// Creates the folders of path that are missing, each 0700 (existing ones are found as
// resolveCaseInsensitive finds them and left as they are).
bool makePrivatePath(const QString& path);
// Makes folder 0700 when it is open to others (a station made under a loose umask).
void tightenFolder(const QString& folder);

// Writes bytes as the whole file at path: a temporary file in the same folder, written, synced,
// then renamed over path. The file is 0600. False (why set) when it cannot be written; the file
// that was there is then untouched.
bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// Opens path for appending (and reading, when readToo), creating it 0600; a symbolic link, a
// folder, a FIFO or a device at path is refused. The file descriptor, or -1 (why set). The
// caller closes it (QFile::open(fd, …, QFile::AutoCloseHandle) does).
int openPrivateForAppend(const QString& path, bool readToo, QString* why = nullptr);

// Appends bytes to the file at path as openPrivateForAppend opens it, in one write where the
// system allows. False (why set) when it could not be opened or not all was written.
bool appendPrivately(const QString& path, const QByteArray& bytes, QString* why = nullptr);

} // namespace kelvaro
