#pragma once
// Builds the library in memory from the server table, each server's genre catalogue and the
// library database: one query per genre, plus one cover query per music genre.

#include "LibraryModel.h"

#include <QSet>

#include <memory>

namespace kelvaro {

class LibraryDb;
class StationFolder;
struct ServerTable;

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
    bool loadMusic(clsAudios& audios, const QString& genre, const QString& server);
    bool loadClips(clsAudios& audios, const QString& genre);
    // Shares the storage of texts that repeat across audios (channel modes, rates, artists).
    const QString& intern(const QString& s);

    const StationFolder& m_station;
    QString m_coverFolder;
    LibraryDb& m_db;
    QSet<QString> m_interned;
};

} // namespace kelvaro
