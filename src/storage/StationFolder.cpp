#include "StationFolder.h"

#include "PathResolver.h"

#include <QDir>
#include <QStandardPaths>

namespace kelvaro {

StationFolder::StationFolder(const QString& root) : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

QString StationFolder::chooseRoot(const QString& fromCommandLine)
{
    if (!fromCommandLine.isEmpty())
        return fromCommandLine;
    const QString env = qEnvironmentVariable("KELVARO_STATION");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kelvaro");
}

QString StationFolder::dataDir() const
{
    return resolveCaseInsensitive(m_root + QStringLiteral("/data"));
}

QString StationFolder::dataFile(const QString& name) const
{
    return resolveCaseInsensitive(m_root + QStringLiteral("/data/") + name);
}

QString StationFolder::path(const QString& relative) const
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return resolveCaseInsensitive(m_root + QLatin1Char('/') + rel);
}

bool StationFolder::ensureExists() const
{
    return makePath(m_root + QStringLiteral("/data"));
}

} // namespace kelvaro
