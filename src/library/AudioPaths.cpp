#include "AudioPaths.h"

#include "base/PathResolver.h"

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
    return serverFolder;
}

QString audioFilePath(const QString& serverFolder, GenreType type, const QString& fileName)
{
    return resolveCaseInsensitive(audioFolder(serverFolder, type) + QLatin1Char('/') + fileName);
}

} // namespace kelvaro
