#pragma once
// The importer's batch (tBiblio): a library of its own with every configured server and the
// genres of its catalogue, each holding the audios gathered for it and not yet saved. Ids are
// made unused in the whole batch; a file already gathered for its genre, or already in that
// genre of the live library, is marked as a repeat. Saving writes the batch in one transaction.
// UI thread (saveImportRows: whichever thread owns the connection).

#include "ImportFiles.h"
#include "LibraryModel.h"

#include "storage/GenreType.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>

namespace kelvaro {

class LibraryDb;

// Makes a new audio id for a type letter ("M" → "M-1A2B3C4D").
using AudioIdSource = std::function<QString(const QString& prefix)>;

enum class ImportRepeat
{
    None,
    InBatch, // the same file twice in the genre's batch
    InGenre, // the file is in that genre of the library already
};

// One audio of the batch as it goes into its table.
struct ImportRow
{
    GenreType type = GenreType::Music;
    QString server, genre, id;
    QString artist, title, path, channels, freq, bitRate;
    qint32 seconds = 0;
    ImportExtras extras; // loudness, cues, tags and cover, stored with the row
};

class ImportBatch
{
public:
    ImportBatch(const ServerTable& servers, const StationFolder& station, AudioIdSource ids = {});

    // Empties the batch and builds it again from the server table and the catalogues.
    void rebuild();
    const clsBiblio& biblio() const { return *m_biblio; }
    // The audios gathered for a genre; nullptr when the batch has no such genre.
    const clsAudios* audios(const QString& server, const QString& genre) const;
    int count() const;

    // Adds a read file as a new audio of the genre; nullptr when the batch has no such genre, the
    // file was skipped, or no unused id could be made. live: the library the repeats are looked
    // for in (nullptr: none).
    const clsAudio* add(const QString& server, const QString& genre, const ImportedFile& file,
                        const clsBiblio* live);
    ImportRepeat repeatOf(const QString& server, const QString& genre, int position) const;
    // An edited row: artist and title of the audio at position (from 1).
    bool setTexts(const QString& server, const QString& genre, int position, const QString& artist,
                  const QString& title);
    bool remove(const QString& server, const QString& genre, int position);
    void clearGenre(const QString& server, const QString& genre);

    // Every audio, server by server and genre by genre in batch order.
    QList<ImportRow> rows() const;

private:
    clsGenre* genreOf(const QString& server, const QString& genre) const;
    static QString key(const QString& server, const QString& genre);
    const QSet<QString>& livePaths(const QString& server, const QString& genre, const clsBiblio* live);
    void forget(const QString& server, const QString& genre, const clsAudio& a);

    ServerTable m_servers;
    StationFolder m_station;
    AudioIdSource m_ids;
    std::unique_ptr<clsBiblio> m_biblio;
    QSet<QString> m_usedIds;                     // upper-case
    QHash<QString, QHash<QString, int>> m_paths; // per genre: file name -> times in the batch
    QHash<QString, QSet<QString>> m_live;        // per genre: file names in the live library
    QHash<QString, ImportExtras> m_extras;       // by upper-case id
    const clsBiblio* m_liveSeen = nullptr;
};

// Why a batch was not saved: the audio whose row failed (or none, when the transaction itself
// failed) and the database's words.
struct ImportSaveFailure
{
    std::optional<ImportRow> row;
    QString detail;
};

// Inserts every row in one transaction, each with an id unused in its table and among the rows
// (rows' ids are updated), with what goes beside it: loudness figures and cues, tags, the cover
// found in the file (music only); an id another
// station sharing the library takes meanwhile is replaced, never written over. On any failure
// nothing is written (failure says what failed).
bool saveImportRows(LibraryDb& db, QList<ImportRow>& rows, const AudioIdSource& ids,
                    ImportSaveFailure* failure = nullptr);

} // namespace kelvaro
