/*
 * Opens, creates and queries the station's library database through a QSqlDatabase connection with
 * its own name. That connection is SQLite when the driver is QSQLITE, and otherwise a server
 * reached through the Qt driver, with libpq used directly for bulk COPY. connect prepares an
 * SQLite file if needed, adds and opens the connection, then checks the schema or makes it. Most
 * calls run inside a Call guard. On a server connection, the outermost guard arms a
 * StatementWatchdog over the socket. If the watchdog fires, the connection is marked broken and
 * the next outermost guard reopens it, unless a transaction is open. Statements run through exec,
 * or through prepared, which caches queries by SQL text until the connection is dropped.
 */
#include "LibraryDb.h"

#include "LibrarySchema.h"
#include "SqlDialect.h"
#include "StatementWatchdog.h"
#include "StationFolder.h"
#include "base/PathResolver.h"

#include <libpq-fe.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace kelvaro {
namespace {

QAtomicInt g_connectionCounter; // only makes connection names unique

// What a call has beyond the database's timeout before the watchdog ends it: the server's own
// timeouts answer first while it is alive.
constexpr std::chrono::seconds kAnswerMargin(1);

// Whether a file is an SQLite database or may become one: empty, or starting with SQLite's header.
bool sqliteOrEmpty(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true; // the driver says why it cannot be opened
    const QByteArray head = f.read(16);
    // The first 16 bytes, including the trailing NUL, must equal SQLite's header. A zero-length
    // file passes because SQLite accepts it as a new database, while a non-empty file shorter than
    // 16 bytes fails.
    return head.isEmpty() || head == QByteArray("SQLite format 3\0", 16);
}

} // namespace

LibraryDb::LibraryDb(const StationFolder& station, const StationConfig& config)
    : m_connectionName(QStringLiteral("kelvaro-db-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1))),
      m_config(config.database), m_station(config)
{
    // The driver name is compared without regard to case. For any other driver m_sqlitePath stays
    // empty, and that emptiness is what the other methods test to tell SQLite from a server.
    if (m_config.driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0) {
        // A relative name is taken as a file in the station's data folder.
        m_sqlitePath = QDir::isAbsolutePath(m_config.name) ? m_config.name : station.dataFile(m_config.name);
    }
}

LibraryDb::~LibraryDb()
{
    if (!m_broken) {
        // Freeing the cached statements talks to the server, so it runs under a Call and the
        // watchdog. A connection already known to be broken is dropped directly.
        const Call call(*this, nullptr); // prepared statements are given back to the server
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

// In Open mode, a missing path gives DatabaseMissing and a directory gives NotADatabase. An
// existing file that is not SQLite gives NotADatabase in every mode. Create and Empty make a
// missing file.
bool LibraryDb::prepareSqliteFile(bool create, OpenFailure::Kind& kind, QString& detail)
{
    const QFileInfo file(m_sqlitePath);
    if (!create && !file.isFile()) {
        kind = file.exists() ? OpenFailure::Kind::NotADatabase : OpenFailure::Kind::DatabaseMissing;
        return false;
    }
    if (file.exists() && (!file.isFile() || !sqliteOrEmpty(m_sqlitePath))) {
        kind = OpenFailure::Kind::NotADatabase; // never replaced: it may be a damaged library
        return false;
    }
    if (create && !file.exists()) {
        // Made here, owner-only, so SQLite's journals (which copy its mode) are private too.
        QFile f(m_sqlitePath);
        if (!makePath(file.absolutePath()) ||
            !f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            kind = OpenFailure::Kind::DatabaseUnavailable;
            detail = QStringLiteral("cannot create it: %1").arg(f.errorString());
            return false;
        }
    }
    // In Create and Empty mode an existing file is also set to owner-only access.
    if (create)
        QFile::setPermissions(m_sqlitePath, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void LibraryDb::addConnection()
{
    // The old connection must be removed before the same connection name can be added again.
    dropConnection(); // opened before
    // A new connection may see different tables, so tables already checked by ensureTable are
    // checked again.
    m_readyTables.clear();
    m_db = QSqlDatabase::addDatabase(m_config.driver, m_connectionName);
    m_driver = m_db.driver();
    if (!m_sqlitePath.isEmpty()) {
        m_db.setDatabaseName(m_sqlitePath);
        return;
    }
    m_db.setDatabaseName(m_config.name);
    m_db.setHostName(m_config.host);
    // Zero or a negative port leaves the driver's default port in place.
    if (m_config.port > 0)
        m_db.setPort(m_config.port);
    m_db.setUserName(m_config.user);
    m_db.setConnectOptions(postgresConnectOptions(m_config.timeoutSeconds));
    // SQLite gets no watchdog. For a server, the watchdog is made once and kept across reconnects.
    // Its limit is the timeout, at least 1 s, plus the margin: a timeout of 0 gives 2 s and a
    // timeout of 10 gives 11 s. The lambda asks for the current socket every time, so it follows
    // reopened connections.
    if (!m_watch)
        m_watch = std::make_unique<StatementWatchdog>(std::chrono::seconds(qMax(1, m_config.timeoutSeconds)) +
                                                          kAnswerMargin,
                                                      [this] { return socket(); });
}

bool LibraryDb::connect(Mode mode, OpenFailure& failure)
{
    // Create and Empty may both make the SQLite file, and they differ only in checkTables.
    const bool create = mode != Mode::Open;
    std::optional<Call> call;
    // Cleared first so that a Call built inside this method does not try to reopen the connection
    // again in a loop.
    m_broken = false;
    // The call ends before the database closes, so ~Call runs while the connection is still there.
    // The failure records describe() for the message.
    const auto fail = [&](OpenFailure::Kind kind, const QString& detail = {}) {
        call.reset(); // the connection closes with no call under way
        if (m_db.isValid())
            m_db.close();
        failure = {kind, describe(), detail};
        return false;
    };
    OpenFailure::Kind kind = OpenFailure::Kind::DatabaseUnavailable;
    QString detail;
    if (!m_sqlitePath.isEmpty() && !prepareSqliteFile(create, kind, detail))
        return fail(kind, detail);
    addConnection();
    // The handle is invalid when Qt cannot load the driver.
    if (!m_db.isValid())
        return fail(OpenFailure::Kind::DatabaseUnavailable,
                    QStringLiteral("database driver %1 is not available").arg(m_config.driver));
    // The driver talks to the server as it opens: the watchdog runs from here on.
    QString noAnswer;
    call.emplace(*this, &noAnswer);
    // Ends the call and reports whether the watchdog fired during it, in which case noAnswer holds
    // the time-out text.
    const auto unanswered = [&] {
        call.reset();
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
    // tables() reports nothing on failure, so its error shows only in lastError.
    if (m_db.lastError().isValid() && m_db.lastError().type() != QSqlError::NoError)
        return fail(OpenFailure::Kind::DatabaseUnavailable, m_db.lastError().text());
    if (!checkTables(mode, tables, kind, detail))
        return fail(kind, detail);
    return true;
}

bool LibraryDb::checkTables(Mode mode, const QStringList& tables, OpenFailure::Kind& kind, QString& detail)
{
    kind = OpenFailure::Kind::DatabaseUnavailable;
    // Empty mode accepts a database with no tables at all and names the first table when it
    // refuses.
    if (mode == Mode::Empty) {
        if (tables.isEmpty())
            return true;
        detail = QStringLiteral("it is not empty: it holds the table %1").arg(tables.first());
        return false;
    }
    if (tables.contains(QStringLiteral("Usrs"), Qt::CaseInsensitive)) {
        // A station's library (on a shared server, made by another station): one whose tables are
        // of a version this program does not know is refused, never read or written.
        const std::optional<int> version = storedSchemaVersion(tables, &detail);
        if (!version)
            return false;
        // Version 0, which storedSchemaVersion gives for a value that is not a whole number, and
        // any version newer than this program's are refused. In Create mode an existing library
        // that passes is used as it is, without making any tables.
        if (*version < 1 || *version > schema::kVersion) {
            kind = OpenFailure::Kind::UnknownSchemaVersion;
            detail = QString::number(*version);
            return false;
        }
        return true;
    }
    // Opening a database that holds no Usrs table is refused, whatever other tables it has.
    if (mode == Mode::Open) {
        kind = OpenFailure::Kind::NoStationTables;
        return false;
    }
    // Never mixed into another program's tables.
    if (!tables.isEmpty()) {
        detail = QStringLiteral("it holds another schema: the table %1 is not one of the station's")
                     .arg(tables.first());
        return false;
    }
    return makeSchema(&detail);
}

// Only the Call built when no other Call is active is the outer one. Nested Calls, and any Call on
// an SQLite connection, only count.
LibraryDb::Call::Call(LibraryDb& db, QString* error) : m_db(db), m_error(error), m_outer(db.m_guards == 0)
{
    if (!m_outer || !db.m_watch) {
        ++db.m_guards;
        return;
    }
    // The counter goes up only after reopen, because reopen's connect builds its own Call, and
    // that Call must see zero guards to be the outer one and arm the watchdog.
    if (db.m_broken && !db.m_inTransaction)
        db.reopen(); // a transaction is not carried over: its calls fail until it ends
    ++db.m_guards;
    db.m_watch->arm();
}

LibraryDb::Call::~Call()
{
    --m_db.m_guards;
    if (!m_outer || !m_db.m_watch)
        return;
    m_db.m_watch->disarm();
    // When the watchdog fired, the connection is marked broken and the caller gets the time-out
    // text. Otherwise, if an earlier reopen failed, the caller gets that failure. Either text is
    // given only when an error pointer was passed.
    if (m_db.m_watch->takeFired()) {
        m_db.m_broken = true;
        if (m_error)
            *m_error = m_db.noAnswerText();
    } else if (m_db.m_broken && !m_db.m_reopenError.isEmpty() && m_error) {
        *m_error = m_db.m_reopenError;
    }
}

void LibraryDb::Call::progress() const
{
    if (m_db.m_watch)
        m_db.m_watch->touch();
}

void LibraryDb::dropConnection()
{
    // Cached queries belong to this connection and go first. m_driver is cleared before the close,
    // so pgConnection, which the watchdog's socket callback uses, finds no connection during the
    // teardown.
    m_prepared.clear();
    m_driver = nullptr;
    if (!m_db.isValid())
        return;
    m_db.close();
    // The handle is reset before removeDatabase so that no copy of the connection is still in use
    // when it is removed.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void LibraryDb::reopen()
{
    OpenFailure failure;
    if (connect(Mode::Open, failure)) {
        m_reopenError.clear();
    } else {
        // The connection stays broken, so the next outer Call tries again, and ~Call hands the
        // stored text to that call's caller.
        m_broken = true;
        m_reopenError = failure.toString();
    }
}

QString LibraryDb::noAnswerText() const
{
    // The number of seconds is the same as the watchdog's timeout before its margin is added, at
    // least 1.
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
    // The QVariant holds the pointer itself, so constData points at a PGconn*.
    return *static_cast<PGconn* const*>(handle.constData());
}

int LibraryDb::socket() const
{
    auto* connection = static_cast<PGconn*>(pgConnection());
    // -1 tells the watchdog there is no socket to act on.
    return connection ? PQsocket(connection) : -1;
}

bool LibraryDb::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

bool LibraryDb::makeTables(QString* error)
{
    for (const QString& sql : schema::statements()) {
        QSqlQuery q(m_db);
        // Each statement is adapted to the backend before it runs. The first failure stops the
        // loop and its text is returned.
        if (!q.exec(schemaStatement(backend(), sql)))
            return failWith(error, q.lastError().text());
    }
    return exec(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (?)"), {schema::kVersion}, error)
        .has_value();
}

bool LibraryDb::makeSchema(QString* error)
{
    // Tables, the version row and the seed rows are committed together, or rolled back together on
    // any failure.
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
    // The seed rows come from schema::seedRows for this station and are inserted in order. The
    // first failure stops the seeding.
    for (const schema::SeedRow& row : schema::seedRows(m_station))
        if (!exec(row.sql, row.values, error))
            return false;
    return true;
}

// exec opens no Call of its own, so it runs under its caller's Call. Queries are forward-only
// because callers read the rows once, in order, and values are bound by position.
std::optional<QSqlQuery> LibraryDb::exec(const QString& sql, const QVariantList& values, QString* error)
{
    progress();
    if (!m_db.isOpen()) { // a connection that could not be opened again
        failWith(error, QStringLiteral("the database is not open"));
        return std::nullopt;
    }
    QSqlQuery q(m_db);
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

void LibraryDb::progress() const
{
    if (m_watch)
        m_watch->touch();
}

// There is one cached query per exact SQL text. A second call with the same text binds and runs
// the same object again, so rows still being read from the first call are lost. The pointer stays
// valid until the connection is dropped.
QSqlQuery* LibraryDb::prepared(const QString& sql, const QVariantList& values, QString* error)
{
    const Call call(*this, error);
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // A statement that fails to prepare is not cached, so the next call prepares it again.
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
        // finish releases a failed execution, so the cached query holds no result into its next
        // use.
        q.finish();
        return nullptr;
    }
    return &q;
}

bool LibraryDb::change(const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery* q = prepared(sql, values, error);
    // change is for statements without rows, so the result is released right away.
    if (q)
        q->finish();
    return q != nullptr;
}

// Sends rows through PostgreSQL's COPY on the driver's own libpq connection. line(i, piece)
// appends the text of row i to piece. Zero rows succeed even without a PostgreSQL connection.
bool LibraryDb::copyIn(const QString& statement, qsizetype rows,
                       const std::function<void(qsizetype, QByteArray&)>& line, QString* error)
{
    const Call call(*this, error);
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
    // The statement is sent as UTF-8, so the connection must read UTF-8.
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
            progress();
        }
        return why;
    };
    progress();
    if (!PQsendQuery(connection, statement.toUtf8().constData()))
        return failWith(error, QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    PGresult* start = PQgetResult(connection);
    // Anything other than COPY_IN means the statement was not taken as a copy. The first error
    // found is reported, or else the error of a later result, or else a fallback text.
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
            progress();
            sent = PQputCopyData(connection, piece.constData(), int(piece.size())) == 1;
            piece.clear();
        }
    }
    if (!sent)
        why = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    // An error message given to PQputCopyEnd makes the server abort the COPY instead of storing a
    // partial set of rows.
    if (PQputCopyEnd(connection, sent ? nullptr : "the rows could not all be sent") != 1 && why.isEmpty())
        why = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    const QString result = finish(PGRES_COMMAND_OK);
    // A send failure is reported before the server's final answer.
    if (why.isEmpty())
        why = result;
    return why.isEmpty() || failWith(error, why);
}

std::optional<int> LibraryDb::schemaVersion(QString* error)
{
    const Call call(*this, error);
    return storedSchemaVersion(m_db.tables(), error);
}

std::optional<int> LibraryDb::storedSchemaVersion(const QStringList& tables, QString* error)
{
    // A library without the SchemaVersion table reads as version 1 when it is open. A closed
    // connection gives nothing.
    if (!tables.contains(QStringLiteral("SchemaVersion"), Qt::CaseInsensitive))
        return isOpen() ? std::optional<int>(1) : std::nullopt;
    std::optional<QSqlQuery> q = exec(QStringLiteral("SELECT MAX(Version) FROM SchemaVersion"), {}, error);
    if (!q || !q->next())
        return std::nullopt;
    // No row (a table emptied by hand) reads as the first version, the one kept before the table.
    if (q->value(0).isNull())
        return 1;
    bool whole = false;
    const int version = q->value(0).toInt(&whole);
    // A stored value that is not a whole number reads as 0, which checkTables refuses.
    return whole ? version : 0;
}

QStringList LibraryDb::missingColumns(const QString& table, QString* error)
{
    const Call call(*this, error);
    // "*" stands for the whole table being absent. Otherwise the result lists each column that
    // schema::readColumns expects and the table lacks.
    if (!hasTable(table))
        return {QStringLiteral("*")};
    const QSqlRecord record = columnsOf(table);
    QStringList missing;
    for (const QString& column : schema::readColumns(table))
        if (record.indexOf(column) < 0)
            missing.append(column);
    return missing;
}

std::optional<QList<QPair<QString, qint64>>> LibraryDb::rowCounts(QString* error)
{
    const Call call(*this, error);
    QList<QPair<QString, qint64>> counts;
    const QStringList present = m_db.tables();
    for (const QString& table : schema::tableNames()) {
        if (!present.contains(table, Qt::CaseInsensitive))
            continue; // SchemaVersion of an older library
        // The table name comes from the schema's own list, not from input, so it is inserted into
        // the SQL text directly.
        std::optional<QSqlQuery> q = exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {}, error);
        if (!q || !q->next())
            return std::nullopt;
        counts.append({table, q->value(0).toLongLong()});
    }
    return counts;
}

bool LibraryDb::beginTransaction(QString* error)
{
    const Call call(*this, error);
    // Kept here: PostgreSQL takes a BEGIN inside a transaction with a warning only.
    if (m_inTransaction)
        return failWith(error, QStringLiteral("a transaction is already open"));
    // The flag follows what the driver reports, so a failed BEGIN leaves it cleared.
    m_inTransaction = m_db.transaction();
    return m_inTransaction || failWith(error, m_db.lastError().text());
}

bool LibraryDb::commit(QString* error)
{
    const Call call(*this, error);
    // The flag is cleared before the commit whether or not it succeeds. On failure, the rollback
    // leaves no transaction open.
    m_inTransaction = false;
    if (m_db.commit())
        return true;
    const QString why = m_db.lastError().text();
    m_db.rollback();
    return failWith(error, why);
}

void LibraryDb::rollback()
{
    const Call call(*this, nullptr);
    m_inTransaction = false;
    m_readyTables.clear(); // a table made in the transaction is gone with it
    m_db.rollback();
}

bool LibraryDb::plain(const QString& sql, QString* error)
{
    const Call call(*this, error);
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return failWith(error, q.lastError().text());
    return true;
}

bool LibraryDb::savepoint(QString* error)
{
    // There is only one savepoint name, so these methods do not nest: a second savepoint hides the
    // first one until it is released.
    return plain(QStringLiteral("SAVEPOINT kelvaro_rows"), error);
}

bool LibraryDb::releaseSavepoint(QString* error)
{
    return plain(QStringLiteral("RELEASE SAVEPOINT kelvaro_rows"), error);
}

bool LibraryDb::rollbackToSavepoint(QString* error)
{
    // A table made after the savepoint disappears with it, so the tables ensureTable has checked
    // must be checked again.
    m_readyTables.clear();
    return plain(QStringLiteral("ROLLBACK TO SAVEPOINT kelvaro_rows"), error);
}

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
    // An empty record means no table has that name in any letter case.
    return {};
}

bool LibraryDb::ensureTable(const QString& table, const QList<QPair<QString, QString>>& laterColumns,
                            QString* error)
{
    const Call call(*this, error);
    // Each table is checked once per connection. The cache is cleared by reconnecting and by
    // rollbacks, including rollbacks to the savepoint.
    if (m_readyTables.contains(table))
        return true;
    QSqlQuery q(m_db);
    if (!hasTable(table)) {
        if (!q.exec(schemaStatement(backend(), schema::createStatement(table))))
            return failWith(error, q.lastError().text());
    } else if (!laterColumns.isEmpty()) {
        // A table made before these columns: the columns it lacks are added, its rows kept.
        const QSqlRecord columns = columnsOf(table);
        // Each (name, type) pair the table lacks is added. For example ("Notes","TEXT") on a table
        // T without that column runs "ALTER TABLE T ADD COLUMN Notes TEXT", and the first failure
        // stops the loop.
        for (const auto& [name, type] : laterColumns)
            if (columns.indexOf(name) < 0 &&
                !q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, name, type)))
                return failWith(error, q.lastError().text());
    }
    m_readyTables.insert(table);
    return true;
}

} // namespace kelvaro
