#pragma once
// What the music importer (mp3Import) does, without its windows: the servers to choose from, the
// chosen server's genres, the genre shown, the folder its files are picked from, and the batch
// gathered so far (ImportBatch). UI thread.

#include "GenreCatalog.h"
#include "ImportBatch.h"

#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QSet>

#include <optional>

namespace kelvaro {

class LibraryDb;

class ImportSession
{
public:
    struct Server
    {
        QString code;
        QString name;
        QString path;
    };

    ImportSession(const StationFolder& station, const ServerTable& servers, const QString& mainServerCode,
                  AudioIdSource ids = {});

    const QList<Server>& servers() const { return m_servers; }
    int mainServerIndex() const { return m_mainIndex; }
    int serverIndex() const { return m_server; }
    // Loads the server's genres; nothing is shown until a genre is picked.
    bool chooseServer(int index);
    QString serverCode() const { return m_server >= 0 ? m_servers[m_server].code : QString(); }
    QString serverPath() const { return m_server >= 0 ? m_servers[m_server].path : QString(); }
    QStringList genreNames() const;

    // Shows the genre at a 0-based position; false when it was shown already or is none.
    bool pickGenre(int position);
    int genrePosition() const { return m_genre; }
    QString genreCode() const;
    QString genreName() const;
    std::optional<GenreType> genreType() const;
    // The folder the shown genre's files are picked from.
    QString pickFolder() const;

    ImportBatch& batch() { return m_batch; }
    const ImportBatch& batch() const { return m_batch; }
    // The audios gathered for the shown genre (nullptr with none shown).
    const clsAudios* shownAudios() const;
    // Empties the whole batch and builds it again; the server stays chosen, no genre is shown.
    void clearAll();

    // Reads from db which files of the shown genre's folder the library holds (the rows of its
    // type's table on this server); false (error set) when it cannot be read.
    bool loadLibraryFiles(LibraryDb& db, QString* error = nullptr);
    // Whether the library holds a file of that name in the shown genre's folder (letter case
    // aside, as the library finds its files).
    bool inLibrary(const QString& fileName) const;
    // The chosen names to read: those the library holds are passed over (counted in passedOver)
    // unless again.
    QStringList toRead(const QStringList& chosen, bool again, int* passedOver = nullptr) const;

private:
    StationFolder m_station;
    ImportBatch m_batch;
    QList<Server> m_servers;
    int m_mainIndex = -1;
    int m_server = -1;
    clGeneros m_catalogue;
    int m_genre = -1;
    QSet<QString> m_libraryFiles; // lower-case
};

} // namespace kelvaro
