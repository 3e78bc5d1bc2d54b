#pragma once
// Builds the library in memory from the server table, each server's genre catalogue and the
// library database. Loading a whole server reads its music in one pass and the covers once, then
// hands each row to its genre; a single genre can also be (re)loaded on its own. Both give the
// same audios in the same order.

#include "CaseInsensitiveKey.h"
#include "LibraryModel.h"

#include <QHash>

#include <vector>

#include <memory>

namespace kelvaro {

class LibraryDb;
class StationFolder;
struct ServerTable;
struct StoredMusic;

class LibraryLoader
{
public:
    // db may be closed (or failed to open): genres are then built without audios.
    LibraryLoader(const StationFolder& station, LibraryDb& db);

    // A new library with every server of the table, its genres and their audios.
    std::unique_ptr<clsBiblio> LoadAll(const ServerTable& servers);

    // (Re)loads the audios of one genre of one server in biblio. A missing server or genre is
    // passed over; a database error, a Null text or a repeated id ends this genre's loading,
    // keeping the audios added so far. Returns false when the genre's loading ended early.
    bool LoadGenreAudios(clsBiblio& biblio, const QString& genre, const QString& server);

private:
    using Covers = QHash<CaseInsensitiveKey, QString>; // music id -> picture file name

    bool loadMusic(clsAudios& audios, const QString& genre, const QString& server);
    bool loadServerMusic(clsSrv& srv);
    bool loadClips(clsAudios& audios, const QString& genre);
    // Adds the row's audio; false when the row ends its genre's loading.
    bool addMusicRow(const StoredMusic& row, clsAudios& audios, const Covers& covers);
    // Shares the storage of the few texts that repeat across audios (channel modes, rates).
    QString intern(const QString& s);

    const StationFolder& m_station;
    QString m_coverFolder;
    LibraryDb& m_db;
    std::vector<QString> m_interned;
};

} // namespace kelvaro
