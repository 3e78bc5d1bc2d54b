#pragma once
// Builds the library in memory from the server table, each server's genre catalogue and the
// library database. Loading a whole server reads its music in one pass and the covers once, then
// hands each row to its genre; a single genre can also be (re)loaded on its own. Both give the
// same audios in the same order.

#include "CaseInsensitiveKey.h"
#include "LibraryModel.h"

#include "base/ReadDamage.h"
#include "library/LibraryStore.h"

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
    // db may be closed (or failed to open): genres are then built without audios. damage, when
    // given, is told of every catalogue record and database row passed over.
    LibraryLoader(const StationFolder& station, LibraryDb& db, ReadDamage* damage = nullptr);

    // A new library with every server of the table, its genres and their audios. A server's folder
    // given relative is taken from the station's folder.
    std::unique_ptr<clsBiblio> LoadAll(const ServerTable& servers);

    // (Re)loads the audios of one genre of one server in biblio. A missing server or genre is
    // passed over. A row that cannot be an audio (a Null where the station always writes a value,
    // a length that is no number, an id given before, a file name that leaves its folder) is
    // passed over and named; the rows after it load. Returns false when the database could not be
    // read.
    bool LoadGenreAudios(clsBiblio& biblio, const QString& genre, const QString& server);

private:
    using Covers = QHash<CaseInsensitiveKey, QString>; // music id -> picture file name

    bool loadMusic(clsAudios& audios, const QString& genre, const QString& server);
    bool loadServerMusic(clsSrv& srv);
    bool loadClips(clsAudios& audios, const QString& genre);
    // Adds the row's audio unless it is bad (then named).
    void addMusicRow(const StoredMusic& row, clsAudios& audios, const Covers& covers);
    // Whether a table's rows can be read at all: a table or column missing is named once, and its
    // rows are then passed over and counted.
    bool tableReadable(const QString& table);
    void passedOver(const QString& table, const QString& place, const QString& problem);
    // Shares the storage of the few texts that repeat across audios (channel modes, rates).
    QString intern(const QString& s);

    const StationFolder& m_station;
    QString m_coverFolder;
    LibraryDb& m_db;
    ReadDamage* m_damage;
    QHash<QString, bool> m_readable; // table -> whether its columns are all there
    std::vector<QString> m_interned;
};

} // namespace kelvaro
