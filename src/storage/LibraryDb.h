#pragma once
// One connection to the library database: opening and making it, its dialect (SQLite or
// PostgreSQL), the schema's version and checks, transactions, COPY, the copy of a whole library and
// the watchdog that ends a statement the server does not answer. Only create() (the station's
// initialisation) makes a database, its schema, the first user and the weather locations; open()
// refuses a database that is missing or holds no station tables, so a lost database is never
// silently replaced by an empty one with an all-permission user. An SQLite file and its journals
// are readable by the station's user only. The statements that read and write rows are the
// stores' (UserStore, LibraryStore, LoudnessStore, TagStore, WeatherStore), each a named function
// with bound values over a connection it is given. Each window or loader opens its own LibraryDb
// and drops it when done; the connection closes with the object. One thread at a time.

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
    // The version of the library's schema. open() refuses a library of a version this program
    // does not know (1 up to schema::kVersion).
    std::optional<int> schemaVersion(QString* error = nullptr);
    // The columns the station reads that table lacks (a column dropped by hand); {"*"} when the
    // table itself is missing.
    QStringList missingColumns(const QString& table, QString* error = nullptr);
    // The rows of each of the station's tables.
    std::optional<QList<QPair<QString, qint64>>> rowCounts(QString* error = nullptr);
    // Copies every table of this library into target, opened with openEmpty: the schema, then the
    // rows, in one transaction of target's, committed only when every table's row count matches.
    // This library is only read.
    bool copyTo(LibraryDb& target, QString* error = nullptr);

    // A transaction on this connection: everything between begin and commit is written whole or not
    // at all.
    bool beginTransaction(QString* error = nullptr);
    bool commit(QString* error = nullptr);
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // A savepoint inside the transaction: undoing back to it keeps what came before and lets the
    // transaction go on (PostgreSQL refuses every statement after a failed one until then).
    // Savepoints follow one another; they are not nested.
    bool savepoint(QString* error = nullptr);
    bool releaseSavepoint(QString* error = nullptr);
    bool rollbackToSavepoint(QString* error = nullptr);

    // What the stores build their statements on.

    // Held by every call that talks to the database, around the statement and the reading of its
    // rows. On PostgreSQL, while the outermost is held, the watchdog gives each blocking call the
    // timeout (and a margin) to answer; a connection it had to break is opened again when the next
    // call begins (never inside a transaction), and the call's error then says the database did
    // not answer.
    class Call
    {
    public:
        Call(LibraryDb& db, QString* error);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        void progress() const; // a row came: the call's limit starts again

    private:
        LibraryDb& m_db;
        QString* m_error;
        bool m_outer;
    };
    // Prepares sql, binds values in order and runs it, forward-only; nothing (error set) when it
    // fails. Under a Call.
    std::optional<QSqlQuery> exec(const QString& sql, const QVariantList& values, QString* error);
    // Runs a change the station makes many of in a row (an import's inserts), prepared once per
    // connection: on PostgreSQL a statement prepared anew costs two more round trips.
    bool change(const QString& sql, const QVariantList& values, QString* error);
    // The same for a statement read in turn (finish() it when done); nullptr when it failed.
    QSqlQuery* prepared(const QString& sql, const QVariantList& values, QString* error);
    // A row was read: the watchdog's limit for the call starts again.
    void progress() const;
    bool hasTable(const QString& name);
    // The columns of a table, whatever letter case the database keeps its name in.
    QSqlRecord columnsOf(const QString& table);
    // A table of the schema that older libraries lack, made when first needed: made when missing,
    // given the columns of laterColumns (name, type) it lacks when there. Checked once per
    // connection until a rollback undoes what it made.
    bool ensureTable(const QString& table, const QList<QPair<QString, QString>>& laterColumns,
                     QString* error);
    // Sends rows lines of COPY's text format (line appends one) to the statement (COPY … FROM
    // STDIN), PostgreSQL only.
    bool copyIn(const QString& statement, qsizetype rows,
                const std::function<void(qsizetype, QByteArray&)>& line, QString* error);

private:
    enum class Mode
    {
        Open,   // an existing library
        Create, // an existing library, or a new one in an empty database
        Empty,  // a database without tables
    };
    bool connect(Mode mode, OpenFailure& failure);
    bool prepareSqliteFile(bool create, OpenFailure::Kind& kind, QString& detail);
    void addConnection();
    bool checkTables(Mode mode, const QStringList& tables, OpenFailure::Kind& kind, QString& detail);
    QString describe() const;
    bool makeTables(QString* error); // the tables and the schema's version, no rows
    std::optional<int> storedSchemaVersion(const QStringList& tables, QString* error);
    bool makeSchema(QString* error);
    // A statement without values run as it is (no preparing: PostgreSQL prepares no savepoints).
    bool plain(const QString& sql, QString* error);
    bool seed(QString* error);

    void reopen();
    void dropConnection();
    QString noAnswerText() const;
    int socket() const;         // the connection's, for the watchdog's thread
    void* pgConnection() const; // libpq's PGconn of the open connection, or nullptr

    QString m_connectionName;
    QSqlDatabase m_db;
    QHash<QString, QSqlQuery> m_prepared;
    bool m_inTransaction = false; // begun by beginTransaction
    QSet<QString> m_readyTables;  // made by ensureTable on this connection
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
