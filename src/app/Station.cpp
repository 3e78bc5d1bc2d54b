/*
 * Holds one station's folder, its configuration and its clock, and loads the weather, operations
 * settings, servers and library from that folder. initialise prepares a folder for first use and
 * reports the first step that fails.
 */
#include "Station.h"

#include "library/LibraryLoader.h"
#include "storage/LibraryDb.h"

namespace kelvaro {

Station::Station(const QString& root, const Clock* clock)
    : m_folder(root), m_config(StationConfig::load(m_folder)), m_clock(clock ? clock : &m_systemClock)
{
}

void Station::LoadAll()
{
    LoadWeather(weather, weatherPath());
    LoadOps(settings, opsPath());
    // This must follow LoadOps, because the main server code comes from the settings just loaded.
    LoadServers(servers, serversPath(), settings.MainServerCode);
    LoadLibrary();
}

void Station::LoadLibrary()
{
    LibraryDb db(m_folder, m_config);
    db.open(); // a database that cannot be opened leaves every genre without audios
    // The loader needs the servers loaded above to find each server's genres and audios.
    Biblio = LibraryLoader(m_folder, db).LoadAll(servers);
}

bool Station::initialise(QString* error)
{
    if (!m_folder.ensureExists()) {
        if (error) *error = QStringLiteral("cannot create %1").arg(m_folder.dataDir());
        return false;
    }
    if (!m_config.writeMissingKeys(m_folder)) {
        if (error) *error = QStringLiteral("cannot write %1").arg(StationConfig::filePath(m_folder));
        return false;
    }
    // The configuration is loaded again, so it includes the keys just written.
    m_config = StationConfig::load(m_folder);
    LoadOps(settings, opsPath());
    // The operations settings are read and then written straight back.
    if (!SaveOps(settings, opsPath(), error)) return false;
    LibraryDb db(m_folder, m_config);
    return db.open(error);
}

} // namespace kelvaro
