#pragma once
// The library's own tables on a library connection: music (Musik), commercials, jingles and other
// audios (Comercial, Jingles, Otros) and covers (Imgs). Reads by genre and server, the whole-library
// load row by row, inserts (one, many to a statement, or one COPY on PostgreSQL), changes from the
// property sheet, and deleting an audio with what is kept beside it. Each call a named statement
// with bound values; callers get rows, never a query. The connection's thread.

#include "storage/GenreType.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvaro {

class LibraryDb;

// A Musik row to insert.
struct NewMusicRow
{
    QString Id, Tema, Artista;
    qint32 Duracion = 0;
    QString Cod_Gen, Server, Nom_Fisico, Canales, Freq, BitRate;
};

// A Comercial, Jingles or Otros row to insert.
struct ClipRow
{
    QString Id, Nombre;
    qint32 Duracion = 0;
    QString NomFisico, Server, CodGenero;
};

// Rows as the library reads them back. A column that is Null in the database (or, for a whole
// number, holds no whole number) is an empty optional: the loader decides what a Null means.
struct StoredMusic
{
    std::optional<QString> Id, Tema, Artista, Cod_Gen, Server, Nom_Fisico, Canales, Freq, BitRate, Pisador;
    std::optional<qint32> Duracion, Intro, Outro;
};

struct StoredClip // Comercial, Jingles, Otros (Otros has no Descripcion)
{
    std::optional<QString> Id, Nombre, Descripcion, NomFisico, Server, CodGenero;
    std::optional<qint32> Duracion;
};

struct StoredCover
{
    std::optional<QString> Id, NomFisico;
};

// The fields of a Musik row the property sheet changes; only those given are written.
struct MusicChanges
{
    std::optional<QString> Tema, Artista, Pisador;
    std::optional<qint32> Intro, Outro;

    bool isEmpty() const { return !Tema && !Artista && !Pisador && !Intro && !Outro; }
};

class LibraryStore
{
public:
    explicit LibraryStore(LibraryDb& db) : m_db(db) {}

    // Every call that can fail returns false or nothing and, when error is given, says why.

    // Library reads, rows in the database's order.
    std::optional<QList<StoredMusic>> selectMusicOfGenre(const QString& genre, const QString& server,
                                                         QString* error = nullptr);
    std::optional<QList<StoredMusic>> selectMusicOfGenres(const QStringList& genres, const QString& server,
                                                          QString* error = nullptr);
    std::optional<QList<StoredCover>> selectCoversOfGenre(const QString& genre, QString* error = nullptr);
    std::optional<QList<StoredClip>> selectClipsOfGenre(GenreType type, const QString& genre,
                                                        QString* error = nullptr);
    std::optional<QList<StoredClip>> selectPlayOverClips(GenreType type, const QString& playOverGenre,
                                                         QString* error = nullptr);
    std::optional<QList<StoredClip>> selectOthersOfServer(const QString& server, QString* error = nullptr);
    std::optional<QList<StoredClip>> selectCommercials(QString* error = nullptr);
    // Bulk reads for loading the whole library in one pass: each row goes to row as it is read,
    // so a large library is never held twice. row returns false to stop early.
    bool readMusicOfServer(const QString& server, const std::function<bool(const StoredMusic&)>& row,
                           QString* error = nullptr);
    bool readAllCovers(const std::function<void(const StoredCover&)>& row, QString* error = nullptr);
    // Artista and Nom_Fisico of the music of the genres on the server, row by row (a Null reads
    // as empty).
    bool readArtistsOfGenres(const QStringList& genres, const QString& server,
                             const std::function<void(const QString& artist, const QString& file)>& row,
                             QString* error = nullptr);

    // Library changes
    bool insertMusic(const NewMusicRow& row, QString* error = nullptr);
    bool insertClip(GenreType type, const ClipRow& row, QString* error = nullptr); // "Nada" as description
    // Many rows, kRowsPerInsert to a statement (values bound): a failed statement writes none of
    // its rows; the statements before it stay written.
    static constexpr int kRowsPerInsert = 90;
    bool insertMusicRows(const QList<NewMusicRow>& rows, QString* error = nullptr);
    bool insertClipRows(GenreType type, const QList<ClipRow>& rows, QString* error = nullptr);
    // The same rows at once where the database has a quicker way: on PostgreSQL one COPY, all of
    // them or none; on SQLite as the inserts above. A caller that must undo a failure whole holds
    // a savepoint.
    bool copyMusicRows(const QList<NewMusicRow>& rows, QString* error = nullptr);
    bool copyClipRows(GenreType type, const QList<ClipRow>& rows, QString* error = nullptr);
    bool updateMusicProperties(const QString& id, const QString& title, const QString& artist, qint32 intro,
                               qint32 outro, const QString& playOver, QString* error = nullptr);
    bool deleteMusicByFile(const QString& fileName, QString* error = nullptr);
    bool deleteClipByFile(GenreType type, const QString& fileName, QString* error = nullptr);
    bool insertCover(const QString& musicId, const QString& fileName, QString* error = nullptr);
    // The audio's cover row, replacing the one it had.
    bool replaceCover(const QString& musicId, const QString& fileName, QString* error = nullptr);
    // The audio has no cover any more.
    bool removeCover(const QString& musicId, QString* error = nullptr);
    // Writes the given fields of the music row with that id; false also when no row has it.
    bool updateMusicFields(const QString& id, const MusicChanges& changes, QString* error = nullptr);
    // Deletes the one row of the type's table with that id (and, for music, its cover row); false
    // also when no row has it.
    bool deleteAudioById(GenreType type, const QString& id, QString* error = nullptr);
    // Whether the type's table has a row with that id; nothing when the statement fails.
    std::optional<bool> audioIdExists(GenreType type, const QString& id, QString* error = nullptr);
    // Which of ids the type's table holds (a statement for many ids); for music also those of
    // cover rows, so that a cover left behind by a removed audio never passes to a new one.
    std::optional<QSet<QString>> takenAudioIds(GenreType type, const QStringList& ids,
                                               QString* error = nullptr);
    // The rows the library loads into a genre: music by genre and server, clips by genre.
    std::optional<int> countAudiosOfGenre(GenreType type, const QString& genre, const QString& server,
                                          QString* error = nullptr);
    // One row by id, from the table its letter names.
    std::optional<StoredMusic> findMusic(const QString& id, QString* error = nullptr);
    std::optional<StoredClip> findClip(GenreType type, const QString& id, QString* error = nullptr);

    // The file names the type's table holds for the server (what is in the library already).
    std::optional<QSet<QString>> filesOfServer(GenreType type, const QString& server,
                                               QString* error = nullptr);
    // Sets the stored length of the audio with that id; false also when no row has it.
    bool updateDuration(GenreType type, const QString& id, qint32 seconds, QString* error = nullptr);

    static QString tableOf(GenreType type);

private:
    LibraryDb& m_db;
};

} // namespace kelvaro
