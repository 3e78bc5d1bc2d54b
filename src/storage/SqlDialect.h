#pragma once
// What differs between the two databases a station's library may live in: SQLite (a file in
// data/) and PostgreSQL (a library shared between studios). The statements of the library's
// stores are the same on both; only the schema's column types, the connection's options and the
// naming of a connection differ, and they are decided here.

#include "StationConfig.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

enum class SqlBackend
{
    SQLite,
    PostgreSQL,
};

SqlBackend backendOf(const DatabaseConfig& config);

// A CREATE statement of the schema as the backend takes it. On PostgreSQL every text column
// compares and sorts byte by byte (collation "C"), as SQLite does, and holds any length, as
// SQLite does: the library gives the same rows in the same order on both.
QString schemaStatement(SqlBackend backend, const QString& sql);

// The driver's connection options for PostgreSQL: the time a connection attempt, a statement or
// a lock may take, and how soon a connection to a host that no longer answers is given up.
QString postgresConnectOptions(int timeoutSeconds);

// A libpq connection string ("host=… port=… dbname=… user=…") as the command line gives it. Only
// these four keywords are taken; a password never is (it would be seen in the process list and
// written to kelvaro.conf): libpq reads it from ~/.pgpass, PGPASSFILE or PGPASSWORD.
// Nothing (error set) for a string that cannot be read; the error never repeats a value.
std::optional<DatabaseConfig> parsePostgresConnection(const QString& text, QString* error = nullptr);

// The connection for the operator's eyes: "SQLite <file>" or "PostgreSQL dbname=… host=… …".
// It never holds a password: the configuration has none.
QString describeConnection(const DatabaseConfig& config, const QString& sqlitePath = {});

} // namespace kelvaro
