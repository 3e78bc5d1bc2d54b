#include "LibraryDb.h"

#include "PasswordHash.h"
#include "SqlDialect.h"
#include "StatementWatchdog.h"
#include "StationFolder.h"
#include "base/PathResolver.h"

#include <libpq-fe.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>

namespace kelvaro {
namespace {

QAtomicInt g_connectionCounter; // only makes connection names unique

// Not one of the library's own tables: older libraries have none until a figure is stored. The
// cues and the figures' origin came later: a table without them gets them then.
const char* const kLoudnessTable =
    "CREATE TABLE IF NOT EXISTS Loudness (Server VARCHAR(6), Id VARCHAR(10), Integrated DOUBLE PRECISION, "
    "TruePeak DOUBLE PRECISION, Seconds DOUBLE PRECISION, Measured TEXT, CueIn DOUBLE PRECISION, "
    "CueOut DOUBLE PRECISION, Origin TEXT, PRIMARY KEY (Server, Id))";
const char* const kLoudnessLaterColumns[][2] = {
    {"CueIn", "DOUBLE PRECISION"}, {"CueOut", "DOUBLE PRECISION"}, {"Origin", "TEXT"}};
// The tags the library does not keep in its own tables; made like Loudness, by the first row.
const char* const kTagsTable =
    "CREATE TABLE IF NOT EXISTS AudioTags (Server VARCHAR(6), Id VARCHAR(10), Album TEXT, Year TEXT, "
    "Genre TEXT, Composer TEXT, Isrc TEXT, Label TEXT, Comment TEXT, PRIMARY KEY (Server, Id))";

// What a call has beyond the database's timeout before the watchdog ends it: the server's own
// timeouts answer first while it is alive.
constexpr std::chrono::seconds kAnswerMargin(1);

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Musik (Id VARCHAR(10) PRIMARY KEY, Tema TEXT, Artista TEXT, Duracion "
    "INTEGER, "
    "Cod_Gen VARCHAR(6), Server VARCHAR(6), Nom_Fisico TEXT, Canales TEXT, Freq TEXT, BitRate TEXT, "
    "Intro INTEGER DEFAULT 0, Outro INTEGER DEFAULT 0, Pisador TEXT)",
    "CREATE INDEX IF NOT EXISTS Musik_Genre ON Musik (Cod_Gen, Server, Id)",
    "CREATE INDEX IF NOT EXISTS Musik_File ON Musik (Nom_Fisico)",
    "CREATE INDEX IF NOT EXISTS Musik_Server ON Musik (Server, Id)",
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
    "CREATE TABLE IF NOT EXISTS SchemaVersion (Version INTEGER)",
    kLoudnessTable,
    kTagsTable,
};

// The version of the schema above, kept in SchemaVersion. A library made before the version was
// kept has the tables of version 1 and no SchemaVersion.
constexpr int kSchemaVersion = 1;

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

bool failWith(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Prepares sql, binds values in order and runs it, forward-only; nothing (error set) when it fails.
// A call of the watchdog's makes progress: its deadline starts again (only while one is armed).
void progress(StatementWatchdog* watch)
{
    if (watch)
        watch->touch();
}

std::optional<QSqlQuery> run(QSqlDatabase& db, StatementWatchdog* watch, const QString& sql,
                             const QVariantList& values, QString* error)
{
    progress(watch);
    if (!db.isOpen()) { // a connection that could not be opened again
        failWith(error, QStringLiteral("the database is not open"));
        return std::nullopt;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        failWith(error, q.lastError().text());
        return std::nullopt;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        failWith(error, q.lastError().text());
        return std::nullopt;
    }
    return q;
}

// A column read as text or whole number; Null (or no whole number) is nothing. A column the table
// does not have (index -1) reads as Null.
std::optional<QString> textAt(const QSqlQuery& q, int column)
{
    if (column < 0)
        return std::nullopt;
    const QVariant v = q.value(column);
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

std::optional<qint32> wholeAt(const QSqlQuery& q, int column)
{
    if (column < 0)
        return std::nullopt;
    const QVariant v = q.value(column);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint32 n = v.toInt(&ok);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

// Where a row kind's columns stand in a result set, found once per statement by name.
template <class Row> struct Columns;

template <> struct Columns<StoredMusic>
{
    explicit Columns(const QSqlRecord& r)
        : id(r.indexOf(QStringLiteral("Id"))), tema(r.indexOf(QStringLiteral("Tema"))),
          artista(r.indexOf(QStringLiteral("Artista"))), duracion(r.indexOf(QStringLiteral("Duracion"))),
          codGen(r.indexOf(QStringLiteral("Cod_Gen"))), server(r.indexOf(QStringLiteral("Server"))),
          nomFisico(r.indexOf(QStringLiteral("Nom_Fisico"))), canales(r.indexOf(QStringLiteral("Canales"))),
          freq(r.indexOf(QStringLiteral("Freq"))), bitRate(r.indexOf(QStringLiteral("BitRate"))),
          intro(r.indexOf(QStringLiteral("Intro"))), outro(r.indexOf(QStringLiteral("Outro"))),
          pisador(r.indexOf(QStringLiteral("Pisador")))
    {
    }
    StoredMusic read(const QSqlQuery& q) const
    {
        return {textAt(q, id),      textAt(q, tema),      textAt(q, artista),   textAt(q, codGen),
                textAt(q, server),  textAt(q, nomFisico), textAt(q, canales),   textAt(q, freq),
                textAt(q, bitRate), textAt(q, pisador),   wholeAt(q, duracion), wholeAt(q, intro),
                wholeAt(q, outro)};
    }
    int id, tema, artista, duracion, codGen, server, nomFisico, canales, freq, bitRate, intro, outro, pisador;
};

template <> struct Columns<StoredClip>
{
    explicit Columns(const QSqlRecord& r)
        : id(r.indexOf(QStringLiteral("Id"))), nombre(r.indexOf(QStringLiteral("Nombre"))),
          descripcion(r.indexOf(QStringLiteral("Descripcion"))),
          duracion(r.indexOf(QStringLiteral("Duracion"))), nomFisico(r.indexOf(QStringLiteral("NomFisico"))),
          server(r.indexOf(QStringLiteral("Server"))), codGenero(r.indexOf(QStringLiteral("CodGenero")))
    {
    }
    StoredClip read(const QSqlQuery& q) const
    {
        return {textAt(q, id),     textAt(q, nombre),    textAt(q, descripcion), textAt(q, nomFisico),
                textAt(q, server), textAt(q, codGenero), wholeAt(q, duracion)};
    }
    int id, nombre, descripcion, duracion, nomFisico, server, codGenero;
};

template <> struct Columns<StoredCover>
{
    explicit Columns(const QSqlRecord& r)
        : id(r.indexOf(QStringLiteral("Id"))), nomFisico(r.indexOf(QStringLiteral("NomFisico")))
    {
    }
    StoredCover read(const QSqlQuery& q) const { return {textAt(q, id), textAt(q, nomFisico)}; }
    int id, nomFisico;
};

template <class Row>
std::optional<QList<Row>> rows(QSqlDatabase& db, StatementWatchdog* watch, const QString& sql,
                               const QVariantList& values, QString* error)
{
    std::optional<QSqlQuery> q = run(db, watch, sql, values, error);
    if (!q)
        return std::nullopt;
    const Columns<Row> columns(q->record());
    QList<Row> out;
    while ((progress(watch), q->next()))
        out.append(columns.read(*q));
    return out;
}

std::optional<QList<QStringList>> wholeTable(QSqlDatabase& db, StatementWatchdog* watch, const QString& table,
                                             int columns, QString* error)
{
    std::optional<QSqlQuery> q = run(db, watch, QStringLiteral("SELECT * FROM %1").arg(table), {}, error);
    if (!q)
        return std::nullopt;
    QList<QStringList> out;
    while ((progress(watch), q->next())) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(q->value(c).toString());
        out.append(row);
    }
    return out;
}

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
    if (!m_broken) {
        const Guard guard(*this, nullptr); // prepared statements are given back to the server
        m_prepared.clear();
    }
    dropConnection();
}

bool LibraryDb::open(QString* error)
{
    OpenFailure failure;
    if (open(failure))
        return true;
    return failWith(error, failure.toString());
}

bool LibraryDb::open(OpenFailure& failure)
{
    return connect(Mode::Open, failure);
}

bool LibraryDb::create(QString* error)
{
    OpenFailure failure;
    if (connect(Mode::Create, failure))
        return true;
    return failWith(error, failure.toString());
}

bool LibraryDb::openEmpty(QString* error)
{
    OpenFailure failure;
    if (connect(Mode::Empty, failure))
        return true;
    return failWith(error, failure.toString());
}

QString LibraryDb::describe() const
{
    if (!m_sqlitePath.isEmpty())
        return m_sqlitePath;
    return m_config.host.isEmpty() ? m_config.name
                                   : QStringLiteral("%1 on %2").arg(m_config.name, m_config.host);
}

SqlBackend LibraryDb::backend() const
{
    return backendOf(m_config);
}

QString LibraryDb::connectionText() const
{
    return describeConnection(m_config, m_sqlitePath);
}

int LibraryDb::knownSchemaVersion()
{
    return kSchemaVersion;
}

QStringList LibraryDb::tableNames()
{
    static const QRegularExpression table(QStringLiteral("^CREATE TABLE IF NOT EXISTS (\\w+)"));
    QStringList names;
    for (const char* sql : kSchema)
        if (const QRegularExpressionMatch m = table.match(QLatin1String(sql)); m.hasMatch())
            names.append(m.captured(1));
    return names;
}

namespace {
// Whether a file is an SQLite database or may become one: empty, or starting with SQLite's header.
bool sqliteOrEmpty(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true; // the driver says why it cannot be opened
    const QByteArray head = f.read(16);
    return head.isEmpty() || head == QByteArray("SQLite format 3\0", 16);
}
} // namespace

bool LibraryDb::connect(Mode mode, OpenFailure& failure)
{
    const bool create = mode != Mode::Open;
    std::optional<Guard> guard;
    m_broken = false;
    const auto fail = [&](OpenFailure::Kind kind, const QString& detail = {}) {
        guard.reset(); // the connection closes with no call under way
        if (m_db.isValid())
            m_db.close();
        failure = {kind, describe(), detail};
        return false;
    };
    if (!m_sqlitePath.isEmpty()) {
        const QFileInfo file(m_sqlitePath);
        if (!create && !file.isFile())
            return fail(file.exists() ? OpenFailure::Kind::NotADatabase : OpenFailure::Kind::DatabaseMissing);
        if (file.exists() && (!file.isFile() || !sqliteOrEmpty(m_sqlitePath)))
            return fail(OpenFailure::Kind::NotADatabase); // never replaced: it may be a damaged library
        if (create && !file.exists()) {
            // Made here, owner-only, so SQLite's journals (which copy its mode) are private too.
            QFile f(m_sqlitePath);
            if (!makePath(file.absolutePath()) ||
                !f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
                return fail(OpenFailure::Kind::DatabaseUnavailable,
                            QStringLiteral("cannot create it: %1").arg(f.errorString()));
        }
        if (create)
            QFile::setPermissions(m_sqlitePath, QFile::ReadOwner | QFile::WriteOwner);
    }
    dropConnection(); // opened before
    m_db = QSqlDatabase::addDatabase(m_config.driver, m_connectionName);
    m_driver = m_db.driver();
    if (!m_sqlitePath.isEmpty()) {
        m_db.setDatabaseName(m_sqlitePath);
    } else {
        m_db.setDatabaseName(m_config.name);
        m_db.setHostName(m_config.host);
        if (m_config.port > 0)
            m_db.setPort(m_config.port);
        m_db.setUserName(m_config.user);
        m_db.setConnectOptions(postgresConnectOptions(m_config.timeoutSeconds));
        if (!m_watch)
            m_watch = std::make_unique<StatementWatchdog>(
                std::chrono::seconds(qMax(1, m_config.timeoutSeconds)) + kAnswerMargin,
                [this] { return socket(); });
    }
    if (!m_db.isValid())
        return fail(OpenFailure::Kind::DatabaseUnavailable,
                    QStringLiteral("database driver %1 is not available").arg(m_config.driver));
    // The driver talks to the server as it opens: the watchdog runs from here on.
    QString noAnswer;
    guard.emplace(*this, &noAnswer);
    const auto unanswered = [&] {
        guard.reset();
        return !noAnswer.isEmpty();
    };
    if (!m_db.open())
        return fail(OpenFailure::Kind::DatabaseUnavailable,
                    unanswered() ? noAnswer : m_db.lastError().text());
    if (!m_sqlitePath.isEmpty()) {
        // SQLite keeps what undoes a statement or a savepoint in a temporary file otherwise,
        // written page by page: a large import would write most of its pages twice.
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    }
    const QStringList tables = m_db.tables();
    if (unanswered())
        return fail(OpenFailure::Kind::DatabaseUnavailable, noAnswer);
    if (m_db.lastError().isValid() && m_db.lastError().type() != QSqlError::NoError)
        return fail(OpenFailure::Kind::DatabaseUnavailable, m_db.lastError().text());
    if (mode == Mode::Empty && !tables.isEmpty())
        return fail(OpenFailure::Kind::DatabaseUnavailable,
                    QStringLiteral("it is not empty: it holds the table %1").arg(tables.first()));
    if (mode == Mode::Empty)
        return true;
    const bool fresh = !tables.contains(QStringLiteral("Usrs"), Qt::CaseInsensitive);
    if (!fresh) {
        // A station's library (on a shared server, made by another station): one whose tables are
        // of a version this program does not know is refused, never read or written.
        QString why;
        const std::optional<int> version = storedSchemaVersion(tables, &why);
        if (!version)
            return fail(OpenFailure::Kind::DatabaseUnavailable, why);
        if (*version < 1 || *version > kSchemaVersion)
            return fail(OpenFailure::Kind::UnknownSchemaVersion, QString::number(*version));
        return true;
    }
    if (!create)
        return fail(OpenFailure::Kind::NoStationTables);
    // Never mixed into another program's tables.
    if (!tables.isEmpty())
        return fail(OpenFailure::Kind::DatabaseUnavailable,
                    QStringLiteral("it holds another schema: the table %1 is not one of the station's")
                        .arg(tables.first()));
    QString why;
    if (!makeSchema(&why))
        return fail(OpenFailure::Kind::DatabaseUnavailable, why);
    return true;
}

LibraryDb::Guard::Guard(LibraryDb& db, QString* error) : m_db(db), m_error(error), m_outer(db.m_guards == 0)
{
    if (!m_outer || !db.m_watch) {
        ++db.m_guards;
        return;
    }
    if (db.m_broken && !db.m_inTransaction)
        db.reopen(); // a transaction is not carried over: its calls fail until it ends
    ++db.m_guards;
    db.m_watch->arm();
}

LibraryDb::Guard::~Guard()
{
    --m_db.m_guards;
    if (!m_outer || !m_db.m_watch)
        return;
    m_db.m_watch->disarm();
    if (m_db.m_watch->takeFired()) {
        m_db.m_broken = true;
        if (m_error)
            *m_error = m_db.noAnswerText();
    } else if (m_db.m_broken && !m_db.m_reopenError.isEmpty() && m_error) {
        *m_error = m_db.m_reopenError;
    }
}

void LibraryDb::Guard::progress() const
{
    if (m_db.m_watch)
        m_db.m_watch->touch();
}

void LibraryDb::dropConnection()
{
    m_prepared.clear();
    m_driver = nullptr;
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void LibraryDb::reopen()
{
    OpenFailure failure;
    if (connect(Mode::Open, failure)) {
        m_reopenError.clear();
    } else {
        m_broken = true;
        m_reopenError = failure.toString();
    }
}

QString LibraryDb::noAnswerText() const
{
    return QStringLiteral("The library database %1 did not answer within %2 s")
        .arg(describe())
        .arg(qMax(1, m_config.timeoutSeconds));
}

void* LibraryDb::pgConnection() const
{
    QSqlDriver* driver = m_driver.load();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The driver's connection, named as libpq's header or as the compiler spells the type.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)) {
        return nullptr;
    }
    return *static_cast<PGconn* const*>(handle.constData());
}

int LibraryDb::socket() const
{
    auto* connection = static_cast<PGconn*>(pgConnection());
    return connection ? PQsocket(connection) : -1;
}

bool LibraryDb::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

bool LibraryDb::makeTables(QString* error)
{
    for (const char* sql : kSchema) {
        QSqlQuery q(m_db);
        if (!q.exec(schemaStatement(backend(), QLatin1String(sql))))
            return failWith(error, q.lastError().text());
    }
    return run(m_db, m_watch.get(), QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (?)"),
               {kSchemaVersion}, error)
        .has_value();
}

bool LibraryDb::makeSchema(QString* error)
{
    m_db.transaction();
    if (!makeTables(error)) {
        m_db.rollback();
        return false;
    }
    if (!seed(error)) {
        m_db.rollback();
        return false;
    }
    if (!m_db.commit())
        return failWith(error, m_db.lastError().text());
    return true;
}

bool LibraryDb::seed(QString* error)
{
    if (!run(m_db, m_watch.get(),
             QStringLiteral(
                 "INSERT INTO Usrs (Id, Pass, Cargo, Setting, Todas, \"None\") VALUES (?, ?, ?, ?, ?, ?)"),
             {m_station.seedUserId.left(8), hashPassword(m_station.seedUserPassword),
              QStringLiteral("Administrador"), QStringLiteral("2,2,2,2,2,2,2,2,2"), true, false},
             error))
        return false;
    for (const auto& c : kCountries)
        if (!run(m_db, m_watch.get(), QStringLiteral("INSERT INTO tblWeatherCountry VALUES (?, ?)"),
                 {QString::fromLatin1(c[0]), QString::fromUtf8(c[1])}, error))
            return false;
    for (const City& c : kCities)
        if (!run(m_db, m_watch.get(), QStringLiteral("INSERT INTO tblWeatherCity VALUES (?, ?, ?)"),
                 {QString::fromLatin1(c.code), QString::fromLatin1(c.country), QString::fromUtf8(c.name)},
                 error))
            return false;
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

// "(Cod_Gen = ? OR …) AND Server = ?" with its values appended to values; no genre matches
// nothing.
QString genresOfServer(const QStringList& genres, const QString& server, QVariantList& values)
{
    QStringList alternatives;
    for (const QString& g : genres) {
        alternatives.append(QStringLiteral("Cod_Gen = ?"));
        values.append(g);
    }
    if (alternatives.isEmpty())
        alternatives.append(QStringLiteral("1 = 0"));
    values.append(server);
    return QStringLiteral("(%1) AND Server = ?").arg(alternatives.join(QStringLiteral(" OR ")));
}
} // namespace

std::optional<UserRow> LibraryDb::findUserByCredentials(const QString& typedId, const QString& password,
                                                        QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(), QStringLiteral("SELECT %1 FROM Usrs WHERE Id = ?").arg(kUserColumns),
            {typedId.trimmed()}, error);
    if (!q)
        return std::nullopt;
    bool checked = false;
    while ((progress(m_watch.get()), q->next())) {
        UserRow u = userFrom(*q);
        checked = true;
        if (verifyPassword(password, u.PassHash)) {
            // A hash of an older kind is replaced by a current one while the password is at hand.
            if (needsRehash(u.PassHash))
                run(m_db, m_watch.get(), QStringLiteral("UPDATE Usrs SET Pass = ? WHERE Id = ?"),
                    {hashPassword(password), u.Id}, nullptr);
            return u;
        }
    }
    if (!checked) // an id that is not there costs the same work as one that is
        verifyAgainstNothing(password);
    return std::nullopt;
}

std::optional<UserRow> LibraryDb::findUser(const QString& id, QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(), QStringLiteral("SELECT %1 FROM Usrs WHERE Id = ?").arg(kUserColumns),
            {id.trimmed()}, error);
    if (!q || !(progress(m_watch.get()), q->next()))
        return std::nullopt;
    return userFrom(*q);
}

std::optional<QList<UserRow>> LibraryDb::selectAllUsers(QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q = run(
        m_db, m_watch.get(), QStringLiteral("SELECT %1 FROM Usrs ORDER BY Id").arg(kUserColumns), {}, error);
    if (!q)
        return std::nullopt;
    QList<UserRow> out;
    while ((progress(m_watch.get()), q->next()))
        out.append(userFrom(*q));
    return out;
}

bool LibraryDb::updateUserPermissions(const UserRow& user, QString* error)
{
    const Guard guard(*this, error);
    return run(m_db, m_watch.get(),
               QStringLiteral("UPDATE Usrs SET Cargo = ?, Setting = ?, Todas = ?, \"None\" = ? WHERE Id = ?"),
               {user.Cargo, user.Setting, user.Todas, user.None, user.Id}, error)
        .has_value();
}

bool LibraryDb::updateUsersPermissions(const QList<UserRow>& users, QString* error)
{
    const Guard guard(*this, error);
    if (users.isEmpty())
        return true;
    if (!m_db.transaction())
        return failWith(error, m_db.lastError().text());
    for (const UserRow& u : users) {
        std::optional<QSqlQuery> q = run(
            m_db, m_watch.get(),
            QStringLiteral("UPDATE Usrs SET Cargo = ?, Setting = ?, Todas = ?, \"None\" = ? WHERE Id = ?"),
            {u.Cargo, u.Setting, u.Todas, u.None, u.Id}, error);
        if (!q) {
            m_db.rollback();
            return false;
        }
    }
    if (!m_db.commit()) {
        const QString why = m_db.lastError().text();
        m_db.rollback();
        return failWith(error, why);
    }
    return true;
}

bool LibraryDb::setUserPassword(const QString& id, const QString& password, QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(), QStringLiteral("UPDATE Usrs SET Pass = ? WHERE Id = ?"),
            {hashPassword(password), id}, error);
    if (!q)
        return false;
    if (q->numRowsAffected() < 1)
        return failWith(error, QStringLiteral("no user %1").arg(id));
    return true;
}

bool LibraryDb::insertUser(const QString& id, const QString& password, const QString& cargo, QString* error)
{
    const Guard guard(*this, error);
    return run(m_db, m_watch.get(),
               QStringLiteral("INSERT INTO Usrs (Id, Pass, Cargo, Setting) VALUES (?, ?, ?, ?)"),
               {id, hashPassword(password), cargo, QStringLiteral("0,0,0,0,0,0,0,0,0")}, error)
        .has_value();
}

bool LibraryDb::deleteUser(const QString& listedId, QString* error)
{
    const Guard guard(*this, error);
    QString id = listedId;
    while (id.endsWith(QLatin1Char(' ')))
        id.chop(1);
    return run(m_db, m_watch.get(), QStringLiteral("DELETE FROM Usrs WHERE Id = ?"), {id}, error).has_value();
}

std::optional<QList<StoredMusic>> LibraryDb::selectMusicOfGenre(const QString& genre, const QString& server,
                                                                QString* error)
{
    const Guard guard(*this, error);
    return rows<StoredMusic>(
        m_db, m_watch.get(),
        QStringLiteral("SELECT * FROM Musik WHERE Cod_Gen = ? AND Server = ? ORDER BY Id"), {genre, server},
        error);
}

std::optional<QList<StoredMusic>> LibraryDb::selectMusicOfGenres(const QStringList& genres,
                                                                 const QString& server, QString* error)
{
    const Guard guard(*this, error);
    QVariantList values;
    const QString where = genresOfServer(genres, server, values);
    return rows<StoredMusic>(m_db, m_watch.get(),
                             QStringLiteral("SELECT * FROM Musik WHERE %1 ORDER BY Id").arg(where), values,
                             error);
}

std::optional<QList<StoredCover>> LibraryDb::selectCoversOfGenre(const QString& genre, QString* error)
{
    const Guard guard(*this, error);
    return rows<StoredCover>(
        m_db, m_watch.get(),
        QStringLiteral("SELECT * FROM Imgs WHERE Id IN (SELECT Id FROM Musik WHERE Cod_Gen = ?)"), {genre},
        error);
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

std::optional<QList<StoredClip>> LibraryDb::selectClipsOfGenre(GenreType type, const QString& genre,
                                                               QString* error)
{
    const Guard guard(*this, error);
    return rows<StoredClip>(
        m_db, m_watch.get(),
        QStringLiteral("SELECT * FROM %1 WHERE CodGenero = ? ORDER BY Id").arg(tableOf(type)), {genre},
        error);
}

std::optional<QList<StoredClip>> LibraryDb::selectPlayOverClips(GenreType type, const QString& playOverGenre,
                                                                QString* error)
{
    const Guard guard(*this, error);
    // Play-overs come from a jingle genre or an other-audio genre.
    const GenreType table = type == GenreType::Jingle ? GenreType::Jingle : GenreType::Other;
    return selectClipsOfGenre(table, playOverGenre, error);
}

std::optional<QList<StoredClip>> LibraryDb::selectOthersOfServer(const QString& server, QString* error)
{
    const Guard guard(*this, error);
    return rows<StoredClip>(m_db, m_watch.get(),
                            QStringLiteral("SELECT * FROM Otros WHERE Server = ? ORDER BY Id"), {server},
                            error);
}

std::optional<QList<StoredClip>> LibraryDb::selectCommercials(QString* error)
{
    const Guard guard(*this, error);
    return rows<StoredClip>(m_db, m_watch.get(), QStringLiteral("SELECT * FROM Comercial ORDER BY Id"), {},
                            error);
}

bool LibraryDb::readMusicOfServer(const QString& server, const std::function<bool(const StoredMusic&)>& row,
                                  QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(), QStringLiteral("SELECT * FROM Musik WHERE Server = ? ORDER BY Id"), {server},
            error);
    if (!q)
        return false;
    const Columns<StoredMusic> columns(q->record());
    while ((progress(m_watch.get()), q->next()))
        if (!row(columns.read(*q)))
            break;
    return true;
}

bool LibraryDb::readAllCovers(const std::function<void(const StoredCover&)>& row, QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q = run(m_db, m_watch.get(), QStringLiteral("SELECT * FROM Imgs"), {}, error);
    if (!q)
        return false;
    const Columns<StoredCover> columns(q->record());
    while ((progress(m_watch.get()), q->next()))
        row(columns.read(*q));
    return true;
}

bool LibraryDb::readArtistsOfGenres(const QStringList& genres, const QString& server,
                                    const std::function<void(const QString&, const QString&)>& row,
                                    QString* error)
{
    const Guard guard(*this, error);
    QVariantList values;
    const QString where = genresOfServer(genres, server, values);
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(),
            QStringLiteral("SELECT Artista, Nom_Fisico FROM Musik WHERE %1 ORDER BY Id").arg(where), values,
            error);
    if (!q)
        return false;
    while ((progress(m_watch.get()), q->next()))
        row(q->value(0).toString(), q->value(1).toString());
    return true;
}

QSqlQuery* LibraryDb::prepared(const QString& sql, const QVariantList& values, QString* error)
{
    const Guard guard(*this, error);
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            failWith(error, q.lastError().text());
            return nullptr;
        }
        it = m_prepared.insert(sql, q);
    }
    QSqlQuery& q = it.value();
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        failWith(error, q.lastError().text());
        q.finish();
        return nullptr;
    }
    return &q;
}

bool LibraryDb::change(const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery* q = prepared(sql, values, error);
    if (q)
        q->finish();
    return q != nullptr;
}

bool LibraryDb::insertMusic(const NewMusicRow& r, QString* error)
{
    return change(
        QStringLiteral("INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, Nom_Fisico, "
                       "Canales, Freq, BitRate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {r.Id, r.Tema.trimmed(), r.Artista.trimmed(), r.Duracion, r.Cod_Gen, r.Server, r.Nom_Fisico,
         r.Canales, r.Freq, r.BitRate},
        error);
}

bool LibraryDb::insertClip(GenreType type, const ClipRow& r, QString* error)
{
    const Guard guard(*this, error);
    if (type == GenreType::Music)
        return failWith(error, QStringLiteral("a music genre holds no clips"));
    if (type == GenreType::Other)
        return change(QStringLiteral("INSERT INTO Otros (Id, Nombre, Duracion, NomFisico, Server, CodGenero) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"),
                      {r.Id, r.Nombre, r.Duracion, r.NomFisico, r.Server, r.CodGenero}, error);
    return change(
        QStringLiteral("INSERT INTO %1 (Id, Nombre, Descripcion, Duracion, NomFisico, Server, CodGenero) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(tableOf(type)),
        {r.Id, r.Nombre, QStringLiteral("Nada"), r.Duracion, r.NomFisico, r.Server, r.CodGenero}, error);
}

namespace {
// "(?, ?, …), (?, ?, …) …": rows groups of columns placeholders.
QString placeholders(int rows, int columns)
{
    QString group = QStringLiteral("(?");
    for (int c = 1; c < columns; ++c)
        group += QStringLiteral(", ?");
    group += QLatin1Char(')');
    QString out = group;
    for (int r = 1; r < rows; ++r)
        out += QStringLiteral(", ") + group;
    return out;
}

// Runs insert (the statement up to VALUES) for the rows, kRowsPerInsert at a time.
template <class Row>
bool insertInStatements(const QList<Row>& rows, int columns, const QString& insert,
                        const std::function<void(const Row&, QVariantList&)>& values,
                        const std::function<bool(const QString&, const QVariantList&)>& run)
{
    QVariantList bound;
    bound.reserve(LibraryDb::kRowsPerInsert * columns);
    for (qsizetype from = 0; from < rows.size(); from += LibraryDb::kRowsPerInsert) {
        const int n = int(qMin<qsizetype>(LibraryDb::kRowsPerInsert, rows.size() - from));
        bound.clear();
        for (int i = 0; i < n; ++i)
            values(rows[from + i], bound);
        if (!run(insert + placeholders(n, columns), bound))
            return false;
    }
    return true;
}

// A table's new rows: its name, the columns written and a row's values in their order.
template <class Row> struct NewRows
{
    QString table;
    QStringList columns;
    std::function<void(const Row&, QVariantList&)> values;

    QString insert() const
    {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
    }
    QString copy() const
    {
        return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
    }
};

NewRows<NewMusicRow> newMusicRows()
{
    return {QStringLiteral("Musik"),
            {QStringLiteral("Id"), QStringLiteral("Tema"), QStringLiteral("Artista"),
             QStringLiteral("Duracion"), QStringLiteral("Cod_Gen"), QStringLiteral("Server"),
             QStringLiteral("Nom_Fisico"), QStringLiteral("Canales"), QStringLiteral("Freq"),
             QStringLiteral("BitRate")},
            [](const NewMusicRow& r, QVariantList& v) {
                v << r.Id << r.Tema.trimmed() << r.Artista.trimmed() << r.Duracion << r.Cod_Gen << r.Server
                  << r.Nom_Fisico << r.Canales << r.Freq << r.BitRate;
            }};
}

// Comercial and Jingles rows have "Nada" as description; Otros has none.
NewRows<ClipRow> newClipRows(GenreType type)
{
    if (type == GenreType::Other)
        return {QStringLiteral("Otros"),
                {QStringLiteral("Id"), QStringLiteral("Nombre"), QStringLiteral("Duracion"),
                 QStringLiteral("NomFisico"), QStringLiteral("Server"), QStringLiteral("CodGenero")},
                [](const ClipRow& r, QVariantList& v) {
                    v << r.Id << r.Nombre << r.Duracion << r.NomFisico << r.Server << r.CodGenero;
                }};
    return {LibraryDb::tableOf(type),
            {QStringLiteral("Id"), QStringLiteral("Nombre"), QStringLiteral("Descripcion"),
             QStringLiteral("Duracion"), QStringLiteral("NomFisico"), QStringLiteral("Server"),
             QStringLiteral("CodGenero")},
            [](const ClipRow& r, QVariantList& v) {
                v << r.Id << r.Nombre << QStringLiteral("Nada") << r.Duracion << r.NomFisico << r.Server
                  << r.CodGenero;
            }};
}

// One value as a field of COPY's text format: \N for Null; backslash, tab, line feed and carriage
// return escaped, everything else as it is in UTF-8 (the connection's encoding).
void appendCopyField(QByteArray& out, const QVariant& v)
{
    // Null as bound values are: a null string is Null too.
    if (v.isNull() ||
        (v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull())) {
        out += "\\N";
        return;
    }
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        out += QByteArray::number(v.toLongLong());
        return;
    }
    const QByteArray text = v.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

template <class Row>
std::function<void(qsizetype, QByteArray&)> copyLines(const QList<Row>& rows, const NewRows<Row>& spec)
{
    return [&rows, &spec, values = QVariantList()](qsizetype i, QByteArray& out) mutable {
        values.clear();
        spec.values(rows[i], values);
        for (qsizetype c = 0; c < values.size(); ++c) {
            if (c > 0)
                out += '\t';
            appendCopyField(out, values[c]);
        }
        out += '\n';
    };
}
} // namespace

bool LibraryDb::insertMusicRows(const QList<NewMusicRow>& rows, QString* error)
{
    const NewRows<NewMusicRow> spec = newMusicRows();
    return insertInStatements<NewMusicRow>(
        rows, int(spec.columns.size()), spec.insert(), spec.values,
        [this, error](const QString& sql, const QVariantList& v) { return change(sql, v, error); });
}

bool LibraryDb::insertClipRows(GenreType type, const QList<ClipRow>& rows, QString* error)
{
    if (type == GenreType::Music)
        return failWith(error, QStringLiteral("a music genre holds no clips"));
    const NewRows<ClipRow> spec = newClipRows(type);
    return insertInStatements<ClipRow>(
        rows, int(spec.columns.size()), spec.insert(), spec.values,
        [this, error](const QString& sql, const QVariantList& v) { return change(sql, v, error); });
}

bool LibraryDb::copyMusicRows(const QList<NewMusicRow>& rows, QString* error)
{
    if (backend() != SqlBackend::PostgreSQL)
        return insertMusicRows(rows, error);
    const NewRows<NewMusicRow> spec = newMusicRows();
    return copyIn(spec.copy(), rows.size(), copyLines(rows, spec), error);
}

bool LibraryDb::copyClipRows(GenreType type, const QList<ClipRow>& rows, QString* error)
{
    if (type == GenreType::Music)
        return failWith(error, QStringLiteral("a music genre holds no clips"));
    if (backend() != SqlBackend::PostgreSQL)
        return insertClipRows(type, rows, error);
    const NewRows<ClipRow> spec = newClipRows(type);
    return copyIn(spec.copy(), rows.size(), copyLines(rows, spec), error);
}

bool LibraryDb::copyIn(const QString& statement, qsizetype rows,
                       const std::function<void(qsizetype, QByteArray&)>& line, QString* error)
{
    const Guard guard(*this, error);
    if (rows == 0)
        return true;
    auto* connection = static_cast<PGconn*>(pgConnection());
    if (!isOpen() || !connection)
        return failWith(error, QStringLiteral("the database is not open"));
    // The driver reads a statement's last result only when its next statement starts; our statements
    // are read to their end before they return, so what is left here is that tail.
    while (PQtransactionStatus(connection) == PQTRANS_ACTIVE) {
        PGresult* left = PQgetResult(connection);
        if (!left)
            break;
        PQclear(left);
    }
    if (PQtransactionStatus(connection) == PQTRANS_ACTIVE)
        return failWith(error, QStringLiteral("another statement is still under way"));
    if (qstrcmp(pg_encoding_to_char(PQclientEncoding(connection)), "UTF8") != 0)
        return failWith(error, QStringLiteral("the connection does not speak UTF-8"));
    // The server's words for the first result that is not success; every result is read, so the
    // connection is ready for the next statement whatever happened.
    const auto finish = [&](ExecStatusType expected) {
        QString why;
        while (PGresult* result = PQgetResult(connection)) {
            if (why.isEmpty() && PQresultStatus(result) != expected)
                why = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
            progress(m_watch.get());
        }
        return why;
    };
    progress(m_watch.get());
    if (!PQsendQuery(connection, statement.toUtf8().constData()))
        return failWith(error, QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    PGresult* start = PQgetResult(connection);
    const bool copying = start && PQresultStatus(start) == PGRES_COPY_IN;
    QString why = start && !copying ? QString::fromUtf8(PQresultErrorMessage(start)).trimmed() : QString();
    PQclear(start);
    if (!copying) {
        const QString rest = finish(PGRES_COMMAND_OK);
        return failWith(error,
                        why.isEmpty() ? (rest.isEmpty() ? QStringLiteral("COPY was refused") : rest) : why);
    }
    // Sent in pieces as they are made: the server stores the first rows while the next are made.
    constexpr qsizetype kPiece = 64 * 1024;
    QByteArray piece;
    piece.reserve(kPiece + 4096);
    bool sent = true;
    for (qsizetype i = 0; i < rows && sent; ++i) {
        line(i, piece);
        if (piece.size() >= kPiece || i + 1 == rows) {
            progress(m_watch.get());
            sent = PQputCopyData(connection, piece.constData(), int(piece.size())) == 1;
            piece.clear();
        }
    }
    if (!sent)
        why = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    if (PQputCopyEnd(connection, sent ? nullptr : "the rows could not all be sent") != 1 && why.isEmpty())
        why = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    const QString result = finish(PGRES_COMMAND_OK);
    if (why.isEmpty())
        why = result;
    return why.isEmpty() || failWith(error, why);
}

bool LibraryDb::updateMusicProperties(const QString& id, const QString& title, const QString& artist,
                                      qint32 intro, qint32 outro, const QString& playOver, QString* error)
{
    const Guard guard(*this, error);
    return run(m_db, m_watch.get(),
               QStringLiteral("UPDATE Musik SET Tema = ?, Artista = ?, Intro = ?, Outro = ?, Pisador = ? "
                              "WHERE Id = ?"),
               {title, artist, intro, outro, playOver, id}, error)
        .has_value();
}

bool LibraryDb::deleteMusicByFile(const QString& fileName, QString* error)
{
    const Guard guard(*this, error);
    return run(m_db, m_watch.get(), QStringLiteral("DELETE FROM Musik WHERE Nom_Fisico = ?"), {fileName},
               error)
        .has_value();
}

bool LibraryDb::deleteClipByFile(GenreType type, const QString& fileName, QString* error)
{
    const Guard guard(*this, error);
    if (type == GenreType::Music)
        return deleteMusicByFile(fileName, error);
    return run(m_db, m_watch.get(), QStringLiteral("DELETE FROM %1 WHERE NomFisico = ?").arg(tableOf(type)),
               {fileName}, error)
        .has_value();
}

bool LibraryDb::insertCover(const QString& musicId, const QString& fileName, QString* error)
{
    const Guard guard(*this, error);
    return run(m_db, m_watch.get(), QStringLiteral("INSERT INTO Imgs (Id, NomFisico) VALUES (?, ?)"),
               {musicId, fileName}, error)
        .has_value();
}

std::optional<int> LibraryDb::schemaVersion(QString* error)
{
    const Guard guard(*this, error);
    return storedSchemaVersion(m_db.tables(), error);
}

std::optional<int> LibraryDb::storedSchemaVersion(const QStringList& tables, QString* error)
{
    if (!tables.contains(QStringLiteral("SchemaVersion"), Qt::CaseInsensitive))
        return isOpen() ? std::optional<int>(1) : std::nullopt;
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(), QStringLiteral("SELECT MAX(Version) FROM SchemaVersion"), {}, error);
    if (!q || !q->next())
        return std::nullopt;
    // No row (a table emptied by hand) reads as the first version, the one kept before the table.
    if (q->value(0).isNull())
        return 1;
    bool whole = false;
    const int version = q->value(0).toInt(&whole);
    return whole ? version : 0;
}

QStringList LibraryDb::missingColumns(const QString& table, QString* error)
{
    const Guard guard(*this, error);
    static const QHash<QString, QStringList> expected = {
        {QStringLiteral("Musik"),
         {QStringLiteral("Id"), QStringLiteral("Tema"), QStringLiteral("Artista"), QStringLiteral("Duracion"),
          QStringLiteral("Cod_Gen"), QStringLiteral("Server"), QStringLiteral("Nom_Fisico"),
          QStringLiteral("Canales"), QStringLiteral("Freq"), QStringLiteral("BitRate"),
          QStringLiteral("Intro"), QStringLiteral("Outro"), QStringLiteral("Pisador")}},
        {QStringLiteral("Comercial"),
         {QStringLiteral("Id"), QStringLiteral("Nombre"), QStringLiteral("Duracion"),
          QStringLiteral("NomFisico"), QStringLiteral("Server"), QStringLiteral("CodGenero")}},
        {QStringLiteral("Jingles"),
         {QStringLiteral("Id"), QStringLiteral("Nombre"), QStringLiteral("Duracion"),
          QStringLiteral("NomFisico"), QStringLiteral("Server"), QStringLiteral("CodGenero")}},
        {QStringLiteral("Otros"),
         {QStringLiteral("Id"), QStringLiteral("Nombre"), QStringLiteral("Duracion"),
          QStringLiteral("NomFisico"), QStringLiteral("Server"), QStringLiteral("CodGenero")}},
        {QStringLiteral("Imgs"), {QStringLiteral("Id"), QStringLiteral("NomFisico")}},
    };
    if (!hasTable(table))
        return {QStringLiteral("*")};
    const QSqlRecord record = columnsOf(table);
    QStringList missing;
    for (const QString& column : expected.value(table))
        if (record.indexOf(column) < 0)
            missing.append(column);
    return missing;
}

std::optional<QList<QPair<QString, qint64>>> LibraryDb::rowCounts(QString* error)
{
    const Guard guard(*this, error);
    QList<QPair<QString, qint64>> counts;
    const QStringList present = m_db.tables();
    for (const QString& table : tableNames()) {
        if (!present.contains(table, Qt::CaseInsensitive))
            continue; // SchemaVersion of an older library
        std::optional<QSqlQuery> q =
            run(m_db, m_watch.get(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {}, error);
        if (!q || !q->next())
            return std::nullopt;
        counts.append({table, q->value(0).toLongLong()});
    }
    return counts;
}

bool LibraryDb::replaceCover(const QString& musicId, const QString& fileName, QString* error)
{
    const Guard guard(*this, error);
    // Imgs holds at most one row per audio; the two statements go together or not at all.
    const bool own = !m_inTransaction && beginTransaction(); // a caller's transaction holds it
    const bool done =
        run(m_db, m_watch.get(), QStringLiteral("DELETE FROM Imgs WHERE Id = ?"), {musicId}, error) &&
        insertCover(musicId, fileName, error);
    if (!own)
        return done;
    if (!done) {
        rollback();
        return false;
    }
    return commit(error);
}

bool LibraryDb::removeCover(const QString& musicId, QString* error)
{
    const Guard guard(*this, error);
    return run(m_db, m_watch.get(), QStringLiteral("DELETE FROM Imgs WHERE Id = ?"), {musicId}, error)
        .has_value();
}

bool LibraryDb::updateMusicFields(const QString& id, const MusicChanges& c, QString* error)
{
    const Guard guard(*this, error);
    QStringList columns;
    QVariantList values;
    const auto set = [&](const char* column, const QVariant& value) {
        columns.append(QLatin1String(column) + QStringLiteral(" = ?"));
        values.append(value);
    };
    if (c.Tema)
        set("Tema", *c.Tema);
    if (c.Artista)
        set("Artista", *c.Artista);
    if (c.Intro)
        set("Intro", *c.Intro);
    if (c.Outro)
        set("Outro", *c.Outro);
    if (c.Pisador)
        set("Pisador", *c.Pisador);
    if (columns.isEmpty())
        return true;
    values.append(id);
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(),
            QStringLiteral("UPDATE Musik SET %1 WHERE Id = ?").arg(columns.join(QStringLiteral(", "))),
            values, error);
    if (!q)
        return false;
    return q->numRowsAffected() > 0 || failWith(error, QStringLiteral("no music row has the id %1").arg(id));
}

bool LibraryDb::deleteAudioById(GenreType type, const QString& id, QString* error)
{
    const Guard guard(*this, error);
    const bool own = !m_inTransaction && beginTransaction(); // a caller's transaction holds it
    std::optional<QSqlQuery> q = run(
        m_db, m_watch.get(), QStringLiteral("DELETE FROM %1 WHERE Id = ?").arg(tableOf(type)), {id}, error);
    bool done = q && q->numRowsAffected() > 0;
    if (q && !done)
        failWith(error, QStringLiteral("no row of %1 has the id %2").arg(tableOf(type), id));
    if (done && type == GenreType::Music)
        done = run(m_db, m_watch.get(), QStringLiteral("DELETE FROM Imgs WHERE Id = ?"), {id}, error)
                   .has_value();
    // Its figures and tags go with it: a later audio given the same id must not inherit them.
    for (const char* table : {"Loudness", "AudioTags"})
        if (done && hasTable(QLatin1String(table)))
            done = run(m_db, m_watch.get(),
                       QStringLiteral("DELETE FROM %1 WHERE Id = ?").arg(QLatin1String(table)), {id}, error)
                       .has_value();
    if (!own)
        return done;
    if (!done) {
        rollback();
        return false;
    }
    return commit(error);
}

std::optional<bool> LibraryDb::audioIdExists(GenreType type, const QString& id, QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q = run(
        m_db, m_watch.get(), QStringLiteral("SELECT 1 FROM %1 WHERE Id = ?").arg(tableOf(type)), {id}, error);
    if (!q)
        return std::nullopt;
    return q->next();
}

std::optional<QSet<QString>> LibraryDb::takenAudioIds(GenreType type, const QStringList& ids, QString* error)
{
    const Guard guard(*this, error);
    QSet<QString> taken;
    if (backend() == SqlBackend::PostgreSQL) {
        // One statement for all of them, the ids bound as one array: a round trip, not one per chunk.
        QString array = QStringLiteral("{");
        for (const QString& id : ids) {
            if (array.size() > 1)
                array += QLatin1Char(',');
            QString element = id;
            element.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('"'), QLatin1String("\\\""));
            array += QLatin1Char('"') + element + QLatin1Char('"');
        }
        array += QLatin1Char('}');
        QString sql =
            QStringLiteral("SELECT Id FROM %1 WHERE Id = ANY (CAST(? AS TEXT[]))").arg(tableOf(type));
        QVariantList values{array};
        if (type == GenreType::Music) {
            sql += QStringLiteral(" UNION ALL SELECT Id FROM Imgs WHERE Id = ANY (CAST(? AS TEXT[]))");
            values.append(array);
        }
        QSqlQuery* q = prepared(sql, values, error);
        if (!q)
            return std::nullopt;
        while ((progress(m_watch.get()), q->next()))
            taken.insert(q->value(0).toString());
        q->finish();
        return taken;
    }
    constexpr int kIdsPerStatement = 400; // twice over for music: within SQLite's 999 values
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        const QStringList some = ids.mid(from, kIdsPerStatement);
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < some.size(); ++i)
            marks += QStringLiteral(", ?");
        QVariantList values;
        for (const QString& id : some)
            values.append(id);
        QString sql = QStringLiteral("SELECT Id FROM %1 WHERE Id IN (%2)").arg(tableOf(type), marks);
        if (type == GenreType::Music) {
            sql += QStringLiteral(" UNION ALL SELECT Id FROM Imgs WHERE Id IN (%1)").arg(marks);
            values += values;
        }
        QSqlQuery* q = prepared(sql, values, error); // the same statement for every full chunk
        if (!q)
            return std::nullopt;
        while (q->next())
            taken.insert(q->value(0).toString());
        q->finish();
    }
    return taken;
}

std::optional<int> LibraryDb::countAudiosOfGenre(GenreType type, const QString& genre, const QString& server,
                                                 QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q =
        type == GenreType::Music
            ? run(m_db, m_watch.get(),
                  QStringLiteral("SELECT COUNT(*) FROM Musik WHERE Cod_Gen = ? AND Server = ?"),
                  {genre, server}, error)
            : run(m_db, m_watch.get(),
                  QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CodGenero = ?").arg(tableOf(type)), {genre},
                  error);
    if (!q || !q->next()) {
        if (q)
            failWith(error, QStringLiteral("no count"));
        return std::nullopt;
    }
    return q->value(0).toInt();
}

std::optional<StoredMusic> LibraryDb::findMusic(const QString& id, QString* error)
{
    const Guard guard(*this, error);
    const auto found = rows<StoredMusic>(m_db, m_watch.get(),
                                         QStringLiteral("SELECT * FROM Musik WHERE Id = ?"), {id}, error);
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

std::optional<StoredClip> LibraryDb::findClip(GenreType type, const QString& id, QString* error)
{
    const Guard guard(*this, error);
    if (type == GenreType::Music)
        return std::nullopt;
    const auto found = rows<StoredClip>(
        m_db, m_watch.get(), QStringLiteral("SELECT * FROM %1 WHERE Id = ?").arg(tableOf(type)), {id}, error);
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->first();
}

bool LibraryDb::beginTransaction(QString* error)
{
    const Guard guard(*this, error);
    // Kept here: PostgreSQL takes a BEGIN inside a transaction with a warning only.
    if (m_inTransaction)
        return failWith(error, QStringLiteral("a transaction is already open"));
    m_inTransaction = m_db.transaction();
    return m_inTransaction || failWith(error, m_db.lastError().text());
}

bool LibraryDb::commit(QString* error)
{
    const Guard guard(*this, error);
    m_inTransaction = false;
    if (m_db.commit())
        return true;
    const QString why = m_db.lastError().text();
    m_db.rollback();
    return failWith(error, why);
}

void LibraryDb::rollback()
{
    const Guard guard(*this, nullptr);
    m_inTransaction = false;
    m_loudnessReady = m_tagsReady = false; // a table made in the transaction is gone with it
    m_db.rollback();
}

bool LibraryDb::plain(const QString& sql, QString* error)
{
    const Guard guard(*this, error);
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return failWith(error, q.lastError().text());
    return true;
}

bool LibraryDb::savepoint(QString* error)
{
    return plain(QStringLiteral("SAVEPOINT kelvaro_rows"), error);
}

bool LibraryDb::releaseSavepoint(QString* error)
{
    return plain(QStringLiteral("RELEASE SAVEPOINT kelvaro_rows"), error);
}

bool LibraryDb::rollbackToSavepoint(QString* error)
{
    m_loudnessReady = m_tagsReady = false;
    return plain(QStringLiteral("ROLLBACK TO SAVEPOINT kelvaro_rows"), error);
}

std::optional<QList<QStringList>> LibraryDb::weatherCountries(QString* error)
{
    const Guard guard(*this, error);
    return wholeTable(m_db, m_watch.get(), QStringLiteral("tblWeatherCountry"), 2, error);
}

std::optional<QList<QStringList>> LibraryDb::weatherCities(QString* error)
{
    const Guard guard(*this, error);
    return wholeTable(m_db, m_watch.get(), QStringLiteral("tblWeatherCity"), 3, error);
}

namespace {
// -inf (silence) and anything else not finite is Null.
QVariant realOrNull(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> realAt(const QSqlQuery& q, int column)
{
    const QVariant v = q.value(column);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return !v.isNull() && ok ? std::optional<double>(d) : std::nullopt;
}

LoudnessRow loudnessAt(const QSqlQuery& q)
{
    LoudnessRow r;
    r.server = q.value(0).toString();
    r.id = q.value(1).toString();
    r.integratedLufs = realAt(q, 2);
    r.truePeakDbtp = realAt(q, 3);
    r.seconds = realAt(q, 4).value_or(0.0);
    r.measured = q.value(5).toString();
    r.cueIn = realAt(q, 6);
    r.cueOut = realAt(q, 7);
    r.fromReplayGain = q.value(8).toString() == QLatin1String("replaygain");
    return r;
}

const char* const kLoudnessColumns =
    "Server, Id, Integrated, TruePeak, Seconds, Measured, CueIn, CueOut, Origin";
const char* const kTagColumns = "Server, Id, Album, Year, Genre, Composer, Isrc, Label, Comment";

TagRow tagsAt(const QSqlQuery& q)
{
    TagRow r;
    r.server = q.value(0).toString();
    r.id = q.value(1).toString();
    r.album = q.value(2).toString();
    r.year = q.value(3).toString();
    r.genre = q.value(4).toString();
    r.composer = q.value(5).toString();
    r.isrc = q.value(6).toString();
    r.label = q.value(7).toString();
    r.comment = q.value(8).toString();
    return r;
}
} // namespace

bool LibraryDb::hasTable(const QString& name)
{
    return m_db.tables().contains(name, Qt::CaseInsensitive);
}

QSqlRecord LibraryDb::columnsOf(const QString& table)
{
    // The table's name as the database spells it, quoted, so that PostgreSQL does not fold it.
    for (const QString& name : m_db.tables())
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return m_db.record(m_db.driver()->escapeIdentifier(name, QSqlDriver::TableName));
    return {};
}

bool LibraryDb::makeLoudnessTable(QString* error)
{
    const Guard guard(*this, error);
    if (m_loudnessReady)
        return true;
    QSqlQuery q(m_db);
    if (!hasTable(QStringLiteral("Loudness"))) {
        if (!q.exec(schemaStatement(backend(), QLatin1String(kLoudnessTable))))
            return failWith(error, q.lastError().text());
    } else {
        // A table made before the cues: the columns it lacks are added, its rows kept.
        const QSqlRecord columns = columnsOf(QStringLiteral("Loudness"));
        for (const auto& [name, type] : kLoudnessLaterColumns)
            if (columns.indexOf(QLatin1String(name)) < 0 &&
                !q.exec(QStringLiteral("ALTER TABLE Loudness ADD COLUMN %1 %2")
                            .arg(QLatin1String(name), QLatin1String(type))))
                return failWith(error, q.lastError().text());
    }
    m_loudnessReady = true;
    return true;
}

bool LibraryDb::storeLoudness(const LoudnessRow& r, QString* error)
{
    if (!makeLoudnessTable(error))
        return false;
    return change(
        QStringLiteral(
            "INSERT INTO Loudness (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Server, Id) "
            "DO UPDATE SET Integrated = excluded.Integrated, TruePeak = excluded.TruePeak, "
            "Seconds = excluded.Seconds, Measured = excluded.Measured, CueIn = excluded.CueIn, "
            "CueOut = excluded.CueOut, Origin = excluded.Origin")
            .arg(QLatin1String(kLoudnessColumns)),
        {r.server, r.id, realOrNull(r.integratedLufs), realOrNull(r.truePeakDbtp), r.seconds, r.measured,
         realOrNull(r.cueIn), realOrNull(r.cueOut),
         r.fromReplayGain ? QVariant(QStringLiteral("replaygain")) : QVariant(QStringLiteral("measured"))},
        error);
}

bool LibraryDb::makeTagsTable(QString* error)
{
    const Guard guard(*this, error);
    if (m_tagsReady || hasTable(QStringLiteral("AudioTags")))
        return m_tagsReady = true;
    QSqlQuery q(m_db);
    if (!q.exec(schemaStatement(backend(), QLatin1String(kTagsTable))))
        return failWith(error, q.lastError().text());
    return m_tagsReady = true;
}

bool LibraryDb::storeTags(const TagRow& r, QString* error)
{
    if (!makeTagsTable(error))
        return false;
    return change(
        QStringLiteral(
            "INSERT INTO AudioTags (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Server, Id) "
            "DO UPDATE SET Album = excluded.Album, Year = excluded.Year, Genre = excluded.Genre, "
            "Composer = excluded.Composer, Isrc = excluded.Isrc, Label = excluded.Label, "
            "Comment = excluded.Comment")
            .arg(QLatin1String(kTagColumns)),
        {r.server, r.id, r.album, r.year, r.genre, r.composer, r.isrc, r.label, r.comment}, error);
}

std::optional<TagRow> LibraryDb::findTags(const QString& server, const QString& id, QString* error)
{
    const Guard guard(*this, error);
    if (!hasTable(QStringLiteral("AudioTags"))) {
        if (!isOpen())
            failWith(error, QStringLiteral("the library is not open"));
        return std::nullopt;
    }
    std::optional<QSqlQuery> q = run(m_db, m_watch.get(),
                                     QStringLiteral("SELECT %1 FROM AudioTags WHERE Server = ? AND Id = ?")
                                         .arg(QLatin1String(kTagColumns)),
                                     {server, id}, error);
    if (!q || !q->next())
        return std::nullopt;
    return tagsAt(*q);
}

std::optional<QSet<QString>> LibraryDb::filesOfServer(GenreType type, const QString& server, QString* error)
{
    const Guard guard(*this, error);
    const QString column =
        type == GenreType::Music ? QStringLiteral("Nom_Fisico") : QStringLiteral("NomFisico");
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(),
            QStringLiteral("SELECT %1 FROM %2 WHERE Server = ?").arg(column, tableOf(type)), {server}, error);
    if (!q)
        return std::nullopt;
    QSet<QString> files;
    while (q->next())
        if (!q->value(0).isNull())
            files.insert(q->value(0).toString());
    return files;
}

bool LibraryDb::updateDuration(GenreType type, const QString& id, qint32 seconds, QString* error)
{
    const Guard guard(*this, error);
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(), QStringLiteral("UPDATE %1 SET Duracion = ? WHERE Id = ?").arg(tableOf(type)),
            {seconds, id}, error);
    if (!q)
        return false;
    if (q->numRowsAffected() <= 0)
        return failWith(error, QStringLiteral("no row of %1 has the id %2").arg(tableOf(type), id));
    return true;
}

bool LibraryDb::readLoudness(const std::function<void(const LoudnessRow&)>& row, QString* error)
{
    const Guard guard(*this, error);
    if (!hasTable(QStringLiteral("Loudness")))
        return isOpen() || failWith(error, QStringLiteral("the library is not open"));
    if (!makeLoudnessTable(error)) // the later columns, for a table made before them
        return false;
    std::optional<QSqlQuery> q =
        run(m_db, m_watch.get(),
            QStringLiteral("SELECT %1 FROM Loudness").arg(QLatin1String(kLoudnessColumns)), {}, error);
    if (!q)
        return false;
    while (q->next())
        row(loudnessAt(*q));
    return true;
}

std::optional<LoudnessRow> LibraryDb::findLoudness(const QString& server, const QString& id, QString* error)
{
    const Guard guard(*this, error);
    if (!hasTable(QStringLiteral("Loudness"))) {
        if (!isOpen())
            failWith(error, QStringLiteral("the library is not open"));
        return std::nullopt;
    }
    if (!makeLoudnessTable(error))
        return std::nullopt;
    std::optional<QSqlQuery> q = run(m_db, m_watch.get(),
                                     QStringLiteral("SELECT %1 FROM Loudness WHERE Server = ? AND Id = ?")
                                         .arg(QLatin1String(kLoudnessColumns)),
                                     {server, id}, error);
    if (!q || !q->next())
        return std::nullopt;
    return loudnessAt(*q);
}

} // namespace kelvaro
