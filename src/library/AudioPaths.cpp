#include "AudioPaths.h"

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
    return serverFolder;
}

bool staysInFolder(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('/')) ||
        fileName.startsWith(QLatin1Char('\\')) || (fileName.size() > 1 && fileName[1] == QLatin1Char(':')))
        return false;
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

} // namespace kelvaro
