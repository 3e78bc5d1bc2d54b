#include "Station.h"

#include "CoreResources.h"

#include "library/LibraryLoader.h"
#include "storage/LibraryDb.h"

#include <QFile>

namespace kelvaro {

Station::Station(const QString& root, const Clock* clock)
    : m_folder(root), m_config(StationConfig::load(m_folder)), m_clock(clock ? clock : &m_systemClock)
{
}

void Station::LoadAll()
{
    LoadWeather(weather, weatherPath());
    LoadOps(settings, opsPath());
    LoadServers(servers, serversPath(), settings.MainServerCode);
    LoadLibrary();
}

void Station::LoadLibrary()
{
    LibraryDb db(m_folder, m_config);
    db.open(); // a database that cannot be opened leaves every genre without audios
    Biblio = LibraryLoader(m_folder, db).LoadAll(servers);
}

bool Station::initialise(QString* error)
{
    if (!m_folder.ensureExists()) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_folder.dataDir());
        return false;
    }
    if (!m_config.writeMissingKeys(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(StationConfig::filePath(m_folder));
        return false;
    }
    m_config = StationConfig::load(m_folder);
    // The operator's guide pages, unless the station has its own.
    initCoreResources();
    for (const char* page : {"readme_es.htm", "readme_eng.htm"}) {
        const QString target = m_folder.path(QLatin1String(page));
        if (!QFile::exists(target))
            QFile::copy(QStringLiteral(":/kelvaro/guide/") + QLatin1String(page), target);
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    LoadOps(settings, opsPath());
    if (!SaveOps(settings, opsPath(), error))
        return false;
    LibraryDb db(m_folder, m_config);
    return db.create(error);
}

bool Station::checkDatabase(QString* error) const
{
    LibraryDb db(m_folder, m_config);
    return db.open(error);
}

} // namespace kelvaro
