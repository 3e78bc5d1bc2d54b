#include "LibraryDb.h"

#include "PasswordHash.h"
#include "PathResolver.h"
#include "StationFolder.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

namespace kelvaro {
namespace {

QAtomicInt g_connectionCounter; // only makes connection names unique

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Musik (Id VARCHAR(10) PRIMARY KEY, Tema TEXT, Artista TEXT, Duracion "
    "INTEGER, "
    "Cod_Gen VARCHAR(6), Server VARCHAR(6), Nom_Fisico TEXT, Canales TEXT, Freq TEXT, BitRate TEXT, "
    "Intro INTEGER DEFAULT 0, Outro INTEGER DEFAULT 0, Pisador TEXT)",
    "CREATE INDEX IF NOT EXISTS Musik_Genre ON Musik (Cod_Gen, Server, Id)",
    "CREATE INDEX IF NOT EXISTS Musik_File ON Musik (Nom_Fisico)",
    "CREATE TABLE IF NOT EXISTS Comercial (Id VARCHAR(10) PRIMARY KEY, Nombre TEXT, Descripcion TEXT, "
    "Duracion INTEGER, NomFisico TEXT, Server VARCHAR(6), CodGenero VARCHAR(6))",
    "CREATE INDEX IF NOT EXISTS Comercial_Genre ON Comercial (CodGenero)",
    "CREATE TABLE IF NOT EXISTS Jingles (Id VARCHAR(10) PRIMARY KEY, Nombre TEXT, Descripcion TEXT, "
    "Duracion INTEGER, NomFisico TEXT, Server VARCHAR(6), CodGenero VARCHAR(6))",
    "CREATE INDEX IF NOT EXISTS Jingles_Genre ON Jingles (CodGenero)",
    "CREATE TABLE IF NOT EXISTS Otros (Id VARCHAR(10) PRIMARY KEY, Nombre TEXT, Duracion INTEGER, "
    "NomFisico TEXT, Server VARCHAR(6), CodGenero VARCHAR(6))",
    "CREATE INDEX IF NOT EXISTS Otros_Genre ON Otros (CodGenero)",
    "CREATE TABLE IF NOT EXISTS Imgs (Id VARCHAR(10) PRIMARY KEY, NomFisico TEXT)",
    "CREATE TABLE IF NOT EXISTS Usrs (Id VARCHAR(8) PRIMARY KEY, Pass TEXT, Cargo VARCHAR(50), "
    "Setting VARCHAR(17), Todas BOOLEAN DEFAULT FALSE, \"None\" BOOLEAN DEFAULT FALSE)",
    "CREATE TABLE IF NOT EXISTS tblWeatherCountry (CountryKey VARCHAR(10), CountryName TEXT)",
    "CREATE TABLE IF NOT EXISTS tblWeatherCity (LocationCode VARCHAR(9), CountryKey VARCHAR(10), CityName "
    "TEXT)",
};

struct City
{
    const char* code;
    const char* country;
    const char* name;
};

const char* const kCountries[][2] = {
    {"AR", "Argentina"},      {"CL", "Chile"},         {"CO", "Colombia"},
    {"ES", "España"},         {"MX", "Mexico"},        {"PE", "Peru"},
    {"UK", "United Kingdom"}, {"US", "United States"}, {"VE", "Venezuela"},
};

const City kCities[] = {
    {"ARBA0009", "AR", "Buenos Aires"}, {"ARCB0035", "AR", "Cordoba"},   {"CIXX0020", "CL", "Santiago"},
    {"COXX0004", "CO", "Bogota"},       {"COXX0026", "CO", "Medellin"},  {"SPXX0050", "ES", "Madrid"},
    {"SPXX0015", "ES", "Barcelona"},    {"MXDF0132", "MX", "Mexico DF"}, {"MXJO0043", "MX", "Guadalajara"},
    {"PEXX0011", "PE", "Lima"},         {"UKXX0085", "UK", "London"},    {"USNY0996", "US", "New York"},
    {"USCA0638", "US", "Los Angeles"},  {"USFL0316", "US", "Miami"},     {"VEXX0008", "VE", "Caracas"},
    {"VEXX0018", "VE", "Maracaibo"},
};

} // namespace

LibraryDb::LibraryDb(const StationFolder& station, const StationConfig& config)
    : m_connectionName(QStringLiteral("kelvaro-db-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1))),
      m_config(config.database), m_station(config)
{
    if (m_config.driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0) {
        m_sqlitePath = QDir::isAbsolutePath(m_config.name) ? m_config.name : station.dataFile(m_config.name);
    }
}

LibraryDb::~LibraryDb()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool LibraryDb::open(QString* error)
{
    return connect(false, error);
}

bool LibraryDb::create(QString* error)
{
    return connect(true, error);
}

QString LibraryDb::describe() const
{
    if (!m_sqlitePath.isEmpty())
        return m_sqlitePath;
    return m_config.host.isEmpty() ? m_config.name
                                   : QStringLiteral("%1 on %2").arg(m_config.name, m_config.host);
}

bool LibraryDb::connect(bool create, QString* error)
{
    const auto fail = [&](const QString& message) {
        m_lastError = message;
        if (m_db.isValid())
            m_db.close();
        if (error)
            *error = m_lastError;
        return false;
    };
    if (!m_sqlitePath.isEmpty()) {
        const QFileInfo file(m_sqlitePath);
        if (!create && !file.isFile())
            return fail(QStringLiteral("The library database %1 is missing. Restore it from a backup, or "
                                       "create a new, empty one with \"kelvaroctl init\".")
                            .arg(m_sqlitePath));
        if (create && !file.exists()) {
            // Made here, owner-only, so SQLite's journals (which copy its mode) are private too.
            QFile f(m_sqlitePath);
            if (!makePath(file.absolutePath()) ||
                !f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
                return fail(QStringLiteral("cannot create %1: %2").arg(m_sqlitePath, f.errorString()));
        }
        if (create)
            QFile::setPermissions(m_sqlitePath, QFile::ReadOwner | QFile::WriteOwner);
    }
    m_db = QSqlDatabase::addDatabase(m_config.driver, m_connectionName);
    if (!m_sqlitePath.isEmpty()) {
        m_db.setDatabaseName(m_sqlitePath);
    } else {
        m_db.setDatabaseName(m_config.name);
        m_db.setHostName(m_config.host);
        if (m_config.port > 0)
            m_db.setPort(m_config.port);
        m_db.setUserName(m_config.user);
    }
    if (!m_db.isValid())
        return fail(QStringLiteral("database driver %1 is not available").arg(m_config.driver));
    if (!m_db.open())
        return fail(m_db.lastError().text());
    if (!ensureSchema(create))
        return fail(m_lastError);
    return true;
}

bool LibraryDb::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

QSqlQuery LibraryDb::prepared(const QString& sql)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        m_lastError = q.lastError().text();
    return q;
}

bool LibraryDb::run(QSqlQuery& q)
{
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
    }
    return true;
}

bool LibraryDb::ensureSchema(bool create)
{
    const bool fresh = !m_db.tables().contains(QStringLiteral("Usrs"), Qt::CaseInsensitive);
    if (!fresh)
        return true;
    if (m_db.lastError().isValid() && m_db.lastError().type() != QSqlError::NoError) {
        m_lastError = m_db.lastError().text();
        return false;
    }
    if (!create) {
        m_lastError = QStringLiteral("The library database %1 holds no station tables. Restore it from a "
                                     "backup, or create a new, empty one with \"kelvaroctl init\".")
                          .arg(describe());
        return false;
    }
    m_db.transaction();
    for (const char* sql : kSchema) {
        QSqlQuery q(m_db);
        if (!q.exec(QLatin1String(sql))) {
            m_lastError = q.lastError().text();
            m_db.rollback();
            return false;
        }
    }
    if (!seed()) {
        m_db.rollback();
        return false;
    }
    if (!m_db.commit()) {
        m_lastError = m_db.lastError().text();
        return false;
    }
    return true;
}

bool LibraryDb::seed()
{
    QSqlQuery u = prepared(QStringLiteral(
        "INSERT INTO Usrs (Id, Pass, Cargo, Setting, Todas, \"None\") VALUES (?, ?, ?, ?, ?, ?)"));
    u.addBindValue(m_station.seedUserId.left(8));
    u.addBindValue(hashPassword(m_station.seedUserPassword));
    u.addBindValue(QStringLiteral("Administrador"));
    u.addBindValue(QStringLiteral("2,2,2,2,2,2,2,2,2"));
    u.addBindValue(true);
    u.addBindValue(false);
    if (!run(u))
        return false;
    for (const auto& c : kCountries) {
        QSqlQuery q = prepared(QStringLiteral("INSERT INTO tblWeatherCountry VALUES (?, ?)"));
        q.addBindValue(QString::fromLatin1(c[0]));
        q.addBindValue(QString::fromUtf8(c[1]));
        if (!run(q))
            return false;
    }
    for (const City& c : kCities) {
        QSqlQuery q = prepared(QStringLiteral("INSERT INTO tblWeatherCity VALUES (?, ?, ?)"));
        q.addBindValue(QString::fromLatin1(c.code));
        q.addBindValue(QString::fromLatin1(c.country));
        q.addBindValue(QString::fromUtf8(c.name));
        if (!run(q))
            return false;
    }
    return true;
}

namespace {
UserRow userFrom(const QSqlQuery& q)
{
    UserRow u;
    u.Id = q.value(0).toString();
    u.PassHash = q.value(1).toString();
    u.Cargo = q.value(2).toString();
    u.Setting = q.value(3).toString();
    u.Todas = q.value(4).toBool();
    u.None = q.value(5).toBool();
    return u;
}
const QString kUserColumns = QStringLiteral("Id, Pass, Cargo, Setting, Todas, \"None\"");
} // namespace

std::optional<UserRow> LibraryDb::findUserByCredentials(const QString& typedId, const QString& password)
{
    QSqlQuery q = prepared(QStringLiteral("SELECT %1 FROM Usrs WHERE Id = ?").arg(kUserColumns));
    q.addBindValue(typedId.trimmed());
    if (!run(q))
        return std::nullopt;
    while (q.next()) {
        UserRow u = userFrom(q);
        if (verifyPassword(password, u.PassHash))
            return u;
    }
    return std::nullopt;
}

QList<UserRow> LibraryDb::selectAllUsers()
{
    QList<UserRow> out;
    QSqlQuery q = prepared(QStringLiteral("SELECT %1 FROM Usrs").arg(kUserColumns));
    if (run(q))
        while (q.next())
            out.append(userFrom(q));
    return out;
}

bool LibraryDb::updateUserPermissions(const UserRow& user)
{
    QSqlQuery q = prepared(
        QStringLiteral("UPDATE Usrs SET Cargo = ?, Setting = ?, Todas = ?, \"None\" = ? WHERE Id = ?"));
    q.addBindValue(user.Cargo);
    q.addBindValue(user.Setting);
    q.addBindValue(user.Todas);
    q.addBindValue(user.None);
    q.addBindValue(user.Id);
    return run(q);
}

bool LibraryDb::insertUser(const QString& id, const QString& password, const QString& cargo)
{
    QSqlQuery q = prepared(QStringLiteral("INSERT INTO Usrs (Id, Pass, Cargo, Setting) VALUES (?, ?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(hashPassword(password));
    q.addBindValue(cargo);
    q.addBindValue(QStringLiteral("0,0,0,0,0,0,0,0,0"));
    return run(q);
}

bool LibraryDb::deleteUser(const QString& listedId)
{
    QString id = listedId;
    while (id.endsWith(QLatin1Char(' ')))
        id.chop(1);
    QSqlQuery q = prepared(QStringLiteral("DELETE FROM Usrs WHERE Id = ?"));
    q.addBindValue(id);
    return run(q);
}

QSqlQuery LibraryDb::selectMusicOfGenre(const QString& genre, const QString& server)
{
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM Musik WHERE Cod_Gen = ? AND Server = ?"));
    q.addBindValue(genre);
    q.addBindValue(server);
    run(q);
    return q;
}

QSqlQuery LibraryDb::selectCoversOfGenre(const QString& genre)
{
    QSqlQuery q =
        prepared(QStringLiteral("SELECT * FROM Imgs WHERE Id IN (SELECT Id FROM Musik WHERE Cod_Gen = ?)"));
    q.addBindValue(genre);
    run(q);
    return q;
}

QString LibraryDb::tableOf(GenreType type)
{
    switch (type) {
    case GenreType::Music:
        return QStringLiteral("Musik");
    case GenreType::Commercial:
        return QStringLiteral("Comercial");
    case GenreType::Jingle:
        return QStringLiteral("Jingles");
    case GenreType::Other:
        return QStringLiteral("Otros");
    }
    return {};
}

QSqlQuery LibraryDb::selectClipsOfGenre(GenreType type, const QString& genre)
{
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM %1 WHERE CodGenero = ?").arg(tableOf(type)));
    q.addBindValue(genre);
    run(q);
    return q;
}

QSqlQuery LibraryDb::selectPlayOverClips(GenreType type, const QString& playOverGenre)
{
    // Play-overs come from a jingle genre or an other-audio genre.
    const GenreType table = type == GenreType::Jingle ? GenreType::Jingle : GenreType::Other;
    return selectClipsOfGenre(table, playOverGenre);
}

QSqlQuery LibraryDb::selectMusicOfGenres(const QStringList& genres, const QString& server)
{
    QStringList alternatives;
    for (qsizetype i = 0; i < genres.size(); ++i)
        alternatives.append(QStringLiteral("Cod_Gen = ?"));
    if (alternatives.isEmpty())
        alternatives.append(QStringLiteral("1 = 0"));
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM Musik WHERE (%1) AND Server = ?")
                               .arg(alternatives.join(QStringLiteral(" OR "))));
    for (const QString& g : genres)
        q.addBindValue(g);
    q.addBindValue(server);
    run(q);
    return q;
}

QSqlQuery LibraryDb::selectOthersOfServer(const QString& server)
{
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM Otros WHERE Server = ?"));
    q.addBindValue(server);
    run(q);
    return q;
}

QSqlQuery LibraryDb::selectCommercials()
{
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM Comercial"));
    run(q);
    return q;
}

QSqlQuery LibraryDb::selectMusicOfServer(const QString& server)
{
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM Musik WHERE Server = ?"));
    q.addBindValue(server);
    run(q);
    return q;
}

QSqlQuery LibraryDb::selectAllCovers()
{
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM Imgs"));
    run(q);
    return q;
}

bool LibraryDb::insertMusic(const MusicRow& r)
{
    QSqlQuery q =
        prepared(QStringLiteral("INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, "
                                "Nom_Fisico, Canales, Freq, BitRate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(r.Id);
    q.addBindValue(r.Tema.trimmed());
    q.addBindValue(r.Artista.trimmed());
    q.addBindValue(r.Duracion);
    q.addBindValue(r.Cod_Gen);
    q.addBindValue(r.Server);
    q.addBindValue(r.Nom_Fisico);
    q.addBindValue(r.Canales);
    q.addBindValue(r.Freq);
    q.addBindValue(r.BitRate);
    return run(q);
}

bool LibraryDb::insertClip(GenreType type, const ClipRow& r)
{
    if (type == GenreType::Music)
        return false;
    const bool withDescription = type != GenreType::Other;
    QSqlQuery q = prepared(
        withDescription
            ? QStringLiteral(
                  "INSERT INTO %1 (Id, Nombre, Descripcion, Duracion, NomFisico, Server, CodGenero) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)")
                  .arg(tableOf(type))
            : QStringLiteral("INSERT INTO Otros (Id, Nombre, Duracion, NomFisico, Server, CodGenero) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(r.Id);
    q.addBindValue(r.Nombre);
    if (withDescription)
        q.addBindValue(QStringLiteral("Nada"));
    q.addBindValue(r.Duracion);
    q.addBindValue(r.NomFisico);
    q.addBindValue(r.Server);
    q.addBindValue(r.CodGenero);
    return run(q);
}

bool LibraryDb::updateMusicProperties(const QString& id, const QString& title, const QString& artist,
                                      qint32 intro, qint32 outro, const QString& playOver)
{
    QSqlQuery q = prepared(QStringLiteral(
        "UPDATE Musik SET Tema = ?, Artista = ?, Intro = ?, Outro = ?, Pisador = ? WHERE Id = ?"));
    q.addBindValue(title);
    q.addBindValue(artist);
    q.addBindValue(intro);
    q.addBindValue(outro);
    q.addBindValue(playOver);
    q.addBindValue(id);
    return run(q);
}

bool LibraryDb::deleteMusicByFile(const QString& fileName)
{
    QSqlQuery q = prepared(QStringLiteral("DELETE FROM Musik WHERE Nom_Fisico = ?"));
    q.addBindValue(fileName);
    return run(q);
}

bool LibraryDb::deleteClipByFile(GenreType type, const QString& fileName)
{
    if (type == GenreType::Music)
        return deleteMusicByFile(fileName);
    QSqlQuery q = prepared(QStringLiteral("DELETE FROM %1 WHERE NomFisico = ?").arg(tableOf(type)));
    q.addBindValue(fileName);
    return run(q);
}

bool LibraryDb::insertCover(const QString& musicId, const QString& fileName)
{
    QSqlQuery q = prepared(QStringLiteral("INSERT INTO Imgs (Id, NomFisico) VALUES (?, ?)"));
    q.addBindValue(musicId);
    q.addBindValue(fileName);
    return run(q);
}

QList<QStringList> LibraryDb::wholeTable(const QString& table, int columns)
{
    QList<QStringList> rows;
    QSqlQuery q = prepared(QStringLiteral("SELECT * FROM %1").arg(table));
    if (!run(q))
        return rows;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(q.value(c).toString());
        rows.append(row);
    }
    return rows;
}

QList<QStringList> LibraryDb::weatherCountries()
{
    return wholeTable(QStringLiteral("tblWeatherCountry"), 2);
}

QList<QStringList> LibraryDb::weatherCities()
{
    return wholeTable(QStringLiteral("tblWeatherCity"), 3);
}

} // namespace kelvaro
