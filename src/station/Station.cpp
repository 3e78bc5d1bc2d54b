/*
 * Builds the state a station shares and runs its start-up steps: loading the settings records and
 * the library, creating a new station, and checking that one can be opened. Each loading step
 * gathers what its readers passed over into one ReadDamage, and noteDamage sends it either to the
 * caller's report or to DamageNotes. initialise, check and loadLibrary each open a LibraryDb of
 * their own, and it lasts only for that call.
 */
#include "Station.h"

#include "CoreResources.h"

#include "library/LibraryLoader.h"
#include "storage/LibraryDb.h"

#include <QFile>
#include <QFileInfo>

namespace kelvaro {

Station::Station(const QString& root, const Clock* clock)
    : m_folder(root), m_config(StationConfig::load(m_folder)), m_clock(clock ? clock : &m_systemClock),
      m_damageNotes(std::make_unique<DamageNotes>(m_folder, *m_clock))
{
}

void Station::noteDamage(const ReadDamage& damage, ReadDamage* callers) const
{
    // The caller's report receives the damage even when it is empty; DamageNotes is called only
    // when there is something to name.
    if (callers)
        callers->append(damage);
    else if (!damage.isEmpty())
        m_damageNotes->report(damage);
}

bool Station::LoadAll(QString* error, ReadDamage* damage)
{
    ReadDamage found;
    LoadWeather(weather, m_folder.weatherFile(), &found);
    LoadOps(settings, m_folder.opsFile(), &found);
    // The server table is read after the settings because it needs settings.MainServerCode.
    LoadServers(servers, m_folder.serversFile(), settings.MainServerCode, &found);
    noteDamage(found, damage);
    // The caller's damage pointer is passed straight through, so the library's damage goes to the
    // same place as that of the records.
    return loadLibrary(error, damage);
}

bool Station::loadLibrary(QString* error, ReadDamage* damage)
{
    LibraryDb db(m_folder, m_config);
    const bool opened = db.open(error);
    // At start-up every genre is then loaded without audios; a library already in memory (the
    // air plays from it) is kept until the database answers again.
    ReadDamage found;
    // The library is rebuilt when the database opened, or when there is none yet, so a first load
    // still builds one (every genre without audios) from a database that did not open.
    if (opened || !Biblio)
        Biblio = LibraryLoader(m_folder, db, &found).LoadAll(servers);
    noteDamage(found, damage);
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
            *error =
                StationConfig::readable(m_folder)
                    ? QStringLiteral("cannot write %1").arg(StationConfig::filePath(m_folder))
                    : OpenFailure{OpenFailure::Kind::ConfigUnreadable, StationConfig::filePath(m_folder), {}}
                          .toString();
        return false;
    }
    // The configuration is read again after the missing keys were written, so the values in memory
    // match the file.
    m_config = StationConfig::load(m_folder);
    // The operator's guide pages, unless the station has its own.
    initCoreResources();
    for (const bool english : {false, true}) {
        const QString target = m_folder.guidePage(english);
        if (!QFile::exists(target))
            QFile::copy(QStringLiteral(":/kelvaro/guide/") + StationFolder::guidePageName(english), target);
        // The permissions are set on every run, whether the page was copied just now or was
        // already there.
        QFile::setPermissions(target,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // ops.dat is read without a damage report and written back at once, so the file is there after
    // initialise; a failed save stops the steps before the database is created.
    LoadOps(settings, m_folder.opsFile());
    SaveError notSaved;
    if (!SaveOps(settings, m_folder.opsFile(), &notSaved)) {
        if (error)
            *error = notSaved.toString();
        return false;
    }
    LibraryDb db(m_folder, m_config);
    // The database is created last, only after every file step succeeded.
    return db.create(error);
}

std::optional<OpenFailure> Station::check() const
{
    // The checks go from folder to configuration to database, and the first one that fails is
    // returned.
    if (!QFileInfo(m_folder.root()).isDir())
        return OpenFailure{OpenFailure::Kind::NoStation, m_folder.root(), {}};
    if (!StationConfig::readable(m_folder))
        return OpenFailure{OpenFailure::Kind::ConfigUnreadable, StationConfig::filePath(m_folder), {}};
    LibraryDb db(m_folder, m_config);
    OpenFailure failure;
    if (!db.open(failure))
        return failure;
    return std::nullopt;
}

} // namespace kelvaro
