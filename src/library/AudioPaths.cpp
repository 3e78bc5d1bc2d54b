/*
 * Maps a server folder and a genre type to the folder holding that type's files, and guards stored
 * names against leaving that folder. forEachAudioFile ties these together: it skips servers whose
 * name does not match and genres whose code yields no type. It then builds each audio's path
 * through audioFilePath, which gives an empty path for a name that fails staysInFolder.
 */
#include "AudioPaths.h"

#include "LibraryModel.h"

#include "base/PathResolver.h"

#include <QRegularExpression>

namespace kelvaro {

QString audioFolder(const QString& serverFolder, GenreType type)
{
    switch (type) {
    case GenreType::Music:
        return resolveCaseInsensitive(serverFolder);
    case GenreType::Commercial:
    case GenreType::Jingle:
        return resolveCaseInsensitive(serverFolder + QStringLiteral("/radio"));
    case GenreType::Other:
        return resolveCaseInsensitive(serverFolder + QStringLiteral("/radio/Xsound"));
    }
    // Reached only for a type value outside the four cases; the server folder is then returned
    // unresolved.
    return serverFolder;
}

bool staysInFolder(const QString& fileName)
{
    // A colon as the second character marks a drive-letter path such as "C:x", which is treated as
    // absolute.
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('/')) ||
        fileName.startsWith(QLatin1Char('\\')) || (fileName.size() > 1 && fileName[1] == QLatin1Char(':')))
        return false;
    // Splitting on either separator catches "a\..\b" as well as "a/../b"; a part such as "..x" is
    // allowed.
    for (const QString& part : fileName.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

QString audioFilePath(const QString& serverFolder, GenreType type, const QString& fileName)
{
    if (!staysInFolder(fileName))
        return {};
    return resolveCaseInsensitive(audioFolder(serverFolder, type) + QLatin1Char('/') + fileName);
}

void forEachAudioFile(const clsBiblio& library, const QString& server,
                      const std::function<void(const clsSrv&, const clsGenre&, GenreType, const clsAudio&,
                                               const QString& path)>& visit)
{
    for (const clsSrv& s : library) {
        if (!server.isEmpty() && s.SrvName.compare(server, Qt::CaseInsensitive) != 0)
            continue;
        for (const clsGenre& g : s.GensInSrv) {
            const auto type = genreTypeOfCode(g.GenName);
            if (!type)
                continue;
            for (const clsAudio& a : g.AudiosInGen)
                visit(s, g, *type, a, audioFilePath(s.SrvPath, *type, a.Path));
        }
    }
}

} // namespace kelvaro
