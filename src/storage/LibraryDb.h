#pragma once
// One connection to the library database and every statement the station issues, each a named
// function with bound values. Only create() (the station's initialisation) makes a database, its
// schema, the first user and the weather locations; open() refuses a database that is missing or
// holds no station tables, so a lost database is never silently replaced by an empty one with an
// all-permission user. An SQLite file and its journals are readable by the station's user only.
// Callers get rows, never a query. Each window or loader opens its own LibraryDb and drops it
// when done; the connection closes with the object. UI thread only.

#include "GenreType.h"
#include "SqlDialect.h"
#include "StationConfig.h"
#include "base/Failures.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kelvaro {

class StationFolder;
class StatementWatchdog;

struct UserRow
{
    QString Id;
    QString PassHash;
    QString Cargo;
    QString Setting;
    bool Todas = false;
    bool None = false;
};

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

// A row of Loudness, the station's own table of measured audios: keyed by server and audio id,
// the integrated loudness (LUFS) and true peak (dBTP), Null (nothing) for a sound that is silence,
// the seconds measured and when (ISO 8601).
struct LoudnessRow
{
    QString server, id;
    std::optional<double> integratedLufs, truePeakDbtp;
    double seconds = 0;
    QString measured;
    // Where the music starts and ends (seconds from the file's start); nothing when not measured.
    std::optional<double> cueIn = std::nullopt, cueOut = std::nullopt;
    bool fromReplayGain = false; // the figures stand in from the file's ReplayGain tag, unmeasured
};

// A row of AudioTags, the station's own table of the tags the library tables do not hold, keyed
// like Loudness.
struct TagRow
{
    QString server, id;
    QString album, year, genre, composer, isrc, label, comment;
};

class LibraryDb
{
public:
    LibraryDb(const StationFolder& station, const StationConfig& config);
    ~LibraryDb();
    LibraryDb(const LibraryDb&) = delete;
    LibraryDb& operator=(const LibraryDb&) = delete;

    // Every call that can fail returns false or nothing and, when error is given, says why.

    // Opens the station's existing database.
    bool open(QString* error = nullptr);
    // The same, telling what is wrong in a form a window words in its language.
    bool open(OpenFailure& failure);
    // Opens the database, creating the file, the schema and its seed rows when they are missing.
    // A file that holds something else than a database is never replaced.
    bool create(QString* error = nullptr);
    // Opens a database that holds no tables at all, creating nothing: where a library is copied to.
    bool openEmpty(QString* error = nullptr);
    bool isOpen() const;

    SqlBackend backend() const;
    // Which database this is, for the operator (never with a password).
    QString connectionText() const;
    // The station's tables, in the order the schema makes them.
    static QStringList tableNames();
    // The version of the library's schema.
    std::optional<int> schemaVersion(QString* error = nullptr);
    // The versions of the schema this program reads and writes: 1 up to kSchemaVersion; open()
    // refuses a library of any other.
    static int knownSchemaVersion();
    // The columns the station reads that table lacks (a column dropped by hand); {"*"} when the
    // table itself is missing.
    QStringList missingColumns(const QString& table, QString* error = nullptr);
    // The rows of each of the station's tables.
    std::optional<QList<QPair<QString, qint64>>> rowCounts(QString* error = nullptr);
    // Copies every table of this library into target, opened with openEmpty: the schema, then the
    // rows, in one transaction of target's, committed only when every table's row count matches.
    // This library is only read.
    bool copyTo(LibraryDb& target, QString* error = nullptr);

    // Users. findUserByCredentials gives nothing both for no match and for a failed statement;
    // error is set only for the second.
    std::optional<UserRow> findUserByCredentials(const QString& typedId, const QString& password,
                                                 QString* error = nullptr);
    // The user of that id (blanks around it removed); nothing when there is none (error set only
    // when the statement failed).
    std::optional<UserRow> findUser(const QString& id, QString* error = nullptr);
    std::optional<QList<UserRow>> selectAllUsers(QString* error = nullptr);
    bool updateUserPermissions(const UserRow& user, QString* error = nullptr);
    // Cargo, Setting, Todas and None of each row, found by Id, all or none (one transaction).
    bool updateUsersPermissions(const QList<UserRow>& users, QString* error = nullptr);
    // Stores a new salted hash of password for the user; false (error set) when there is no such user.
    bool setUserPassword(const QString& id, const QString& password, QString* error = nullptr);
    bool insertUser(const QString& id, const QString& password, const QString& cargo,
                    QString* error = nullptr);
    bool deleteUser(const QString& listedId, QString* error = nullptr);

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

    // Loudness figures. The table is made by the first figure stored (a library made before it
    // existed has none): until then every audio reads as not measured.
    bool makeLoudnessTable(QString* error = nullptr);
    // Stores the row, replacing the figures the audio had.
    bool storeLoudness(const LoudnessRow& row, QString* error = nullptr);
    // Every row, one at a time.
    bool readLoudness(const std::function<void(const LoudnessRow&)>& row, QString* error = nullptr);
    // The audio's row; nothing both when it has none and when the statement fails (error set then).
    std::optional<LoudnessRow> findLoudness(const QString& server, const QString& id,
                                            QString* error = nullptr);
    // Tags, in a table made by the first row stored, as Loudness. storeTags replaces the audio's row.
    bool makeTagsTable(QString* error = nullptr);
    bool storeTags(const TagRow& row, QString* error = nullptr);
    std::optional<TagRow> findTags(const QString& server, const QString& id, QString* error = nullptr);
    // The file names the type's table holds for the server (what is in the library already).
    std::optional<QSet<QString>> filesOfServer(GenreType type, const QString& server,
                                               QString* error = nullptr);
    // Sets the stored length of the audio with that id; false also when no row has it.
    bool updateDuration(GenreType type, const QString& id, qint32 seconds, QString* error = nullptr);
    // A transaction on this connection: everything between begin and commit is written whole or not
    // at all.
    bool beginTransaction(QString* error = nullptr);
    bool commit(QString* error = nullptr);
    void rollback();
    // A savepoint inside the transaction: undoing back to it keeps what came before and lets the
    // transaction go on (PostgreSQL refuses every statement after a failed one until then).
    // Savepoints follow one another; they are not nested.
    bool savepoint(QString* error = nullptr);
    bool releaseSavepoint(QString* error = nullptr);
    bool rollbackToSavepoint(QString* error = nullptr);

    // Weather locations, whole tables by column position
    std::optional<QList<QStringList>> weatherCountries(QString* error = nullptr);
    std::optional<QList<QStringList>> weatherCities(QString* error = nullptr);

    static QString tableOf(GenreType type);

private:
    enum class Mode
    {
        Open,   // an existing library
        Create, // an existing library, or a new one in an empty database
        Empty,  // a database without tables
    };
    bool connect(Mode mode, OpenFailure& failure);
    QString describe() const;
    bool makeTables(QString* error); // the tables and the schema's version, no rows
    std::optional<int> storedSchemaVersion(const QStringList& tables, QString* error);
    bool makeSchema(QString* error);
    // Runs a change the station makes many of in a row (an import's inserts), prepared once per
    // connection: on PostgreSQL a statement prepared anew costs two more round trips.
    bool change(const QString& sql, const QVariantList& values, QString* error);
    // The same for a statement read in turn (finish() it when done); nullptr when it failed.
    QSqlQuery* prepared(const QString& sql, const QVariantList& values, QString* error);
    // A statement without values run as it is (no preparing: PostgreSQL prepares no savepoints).
    bool plain(const QString& sql, QString* error);
    bool seed(QString* error);
    bool hasTable(const QString& name);
    // The columns of a table, whatever letter case the database keeps its name in.
    QSqlRecord columnsOf(const QString& table);
    // Sends rows lines of COPY's text format (line appends one) to the statement (COPY … FROM
    // STDIN), PostgreSQL only.
    bool copyIn(const QString& statement, qsizetype rows,
                const std::function<void(qsizetype, QByteArray&)>& line, QString* error);

    // Held by every call that talks to the database. On PostgreSQL, while the outermost is held,
    // the watchdog gives each blocking call the timeout (and a margin) to answer; a connection it
    // had to break is opened again when the next call begins (never inside a transaction), and
    // the call's error then says the database did not answer.
    class Guard
    {
    public:
        Guard(LibraryDb& db, QString* error);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        void progress() const; // a row came: the call's limit starts again

    private:
        LibraryDb& m_db;
        QString* m_error;
        bool m_outer;
    };
    void reopen();
    void dropConnection();
    QString noAnswerText() const;
    int socket() const;         // the connection's, for the watchdog's thread
    void* pgConnection() const; // libpq's PGconn of the open connection, or nullptr

    QString m_connectionName;
    QSqlDatabase m_db;
    QHash<QString, QSqlQuery> m_prepared;
    bool m_inTransaction = false; // begun by beginTransaction
    bool m_loudnessReady = false; // Loudness is there with every column, on this connection
    bool m_tagsReady = false;
    DatabaseConfig m_config;
    QString m_sqlitePath;
    StationConfig m_station;
    std::atomic<QSqlDriver*> m_driver = nullptr; // the open connection's, for socket()
    int m_guards = 0;
    bool m_broken = false; // the watchdog ended a call: the connection is of no further use
    QString m_reopenError; // why the last reopen failed
    std::unique_ptr<StatementWatchdog> m_watch; // PostgreSQL only; last, so it goes first
};

} // namespace kelvaro
