#pragma once
// One connection to the library database and every statement the station issues, each a named
// function with bound values. Only create() (the station's initialisation) makes a database, its
// schema, the first user and the weather locations; open() refuses a database that is missing or
// holds no station tables, so a lost database is never silently replaced by an empty one with an
// all-permission user. An SQLite file and its journals are readable by the station's user only.
// Each window or loader opens its own LibraryDb and drops it when done; the connection closes with
// the object. UI thread only.

#include "GenreType.h"
#include "StationConfig.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

class StationFolder;

struct UserRow
{
    QString Id;
    QString PassHash;
    QString Cargo;
    QString Setting;
    bool Todas = false;
    bool None = false;
};

struct MusicRow
{
    QString Id, Tema, Artista;
    qint32 Duracion = 0;
    QString Cod_Gen, Server, Nom_Fisico, Canales, Freq, BitRate;
};

struct ClipRow // Comercial, Jingles, Otros
{
    QString Id, Nombre;
    qint32 Duracion = 0;
    QString NomFisico, Server, CodGenero;
};

class LibraryDb
{
public:
    LibraryDb(const StationFolder& station, const StationConfig& config);
    ~LibraryDb();
    LibraryDb(const LibraryDb&) = delete;
    LibraryDb& operator=(const LibraryDb&) = delete;

    // Opens the station's existing database.
    bool open(QString* error = nullptr);
    // Opens the database, creating the file, the schema and its seed rows when they are missing.
    bool create(QString* error = nullptr);
    bool isOpen() const;
    QString lastError() const { return m_lastError; }
    QSqlDatabase& connection() { return m_db; }

    // Users
    std::optional<UserRow> findUserByCredentials(const QString& typedId, const QString& password); // 1
    QList<UserRow> selectAllUsers();                                                               // 2, 5
    bool updateUserPermissions(const UserRow& user);                                               // 2
    bool insertUser(const QString& id, const QString& password, const QString& cargo);             // 3
    bool deleteUser(const QString& listedId);                                                      // 4

    // Library reads (forward-only result sets; check isActive())
    QSqlQuery selectMusicOfGenre(const QString& genre, const QString& server);       // 6
    QSqlQuery selectCoversOfGenre(const QString& genre);                             // 7
    QSqlQuery selectClipsOfGenre(GenreType type, const QString& genre);              // 8, 9, 10
    QSqlQuery selectPlayOverClips(GenreType type, const QString& playOverGenre);     // 16
    QSqlQuery selectMusicOfGenres(const QStringList& genres, const QString& server); // 17
    QSqlQuery selectOthersOfServer(const QString& server);                           // 18
    QSqlQuery selectCommercials();                                                   // 19
    // Bulk reads for loading the whole library: one pass instead of one query per genre.
    QSqlQuery selectMusicOfServer(const QString& server);
    QSqlQuery selectAllCovers();

    // Library changes
    bool insertMusic(const MusicRow& row);               // 11
    bool insertClip(GenreType type, const ClipRow& row); // 12, 13, 14 ("Nada" as description)
    bool updateMusicProperties(const QString& id, const QString& title, const QString& artist, qint32 intro,
                               qint32 outro, const QString& playOver); // 15
    bool deleteMusicByFile(const QString& fileName);                   // 20
    bool deleteClipByFile(GenreType type, const QString& fileName);    // 21
    bool insertCover(const QString& musicId, const QString& fileName);

    // Weather locations, whole tables by column position
    QList<QStringList> weatherCountries(); // 22
    QList<QStringList> weatherCities();    // 22

    static QString tableOf(GenreType type);

private:
    bool connect(bool create, QString* error);
    QString describe() const;
    QSqlQuery prepared(const QString& sql);
    bool run(QSqlQuery& q);
    bool ensureSchema(bool create);
    bool seed();
    QList<QStringList> wholeTable(const QString& table, int columns);

    QString m_connectionName;
    QSqlDatabase m_db;
    DatabaseConfig m_config;
    QString m_sqlitePath;
    StationConfig m_station;
    QString m_lastError;
};

} // namespace kelvaro
