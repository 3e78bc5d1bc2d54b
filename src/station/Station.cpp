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

bool Station::LoadAll(QString* error)
{
    LoadWeather(weather, m_folder.weatherFile());
    LoadOps(settings, m_folder.opsFile());
    LoadServers(servers, m_folder.serversFile(), settings.MainServerCode);
    return loadLibrary(error);
}

bool Station::loadLibrary(QString* error)
{
    LibraryDb db(m_folder, m_config);
    const bool opened = db.open(error); // if not, every genre is loaded without audios
    Biblio = LibraryLoader(m_folder, db).LoadAll(servers);
    return opened;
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
    for (const bool english : {false, true}) {
        const QString target = m_folder.guidePage(english);
        if (!QFile::exists(target))
            QFile::copy(QStringLiteral(":/kelvaro/guide/") + StationFolder::guidePageName(english), target);
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    LoadOps(settings, m_folder.opsFile());
    if (!SaveOps(settings, m_folder.opsFile(), error))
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
