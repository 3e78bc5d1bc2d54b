#pragma once
// A throw-away PostgreSQL server for tests: initdb into a temporary folder, the server listening
// only on a Unix socket in that folder (no TCP port, so nothing on the machine is in its way),
// password authentication through a password file (PGPASSFILE) of the test's own, and the whole
// folder removed when it goes. PostgreSQL refuses to run as root: a test run by root runs the
// server as the unprivileged user "postgres" (or "nobody"). The server dies with the test process.
//
// Tests of the library run on SQLite, or on this server when KELVARO_TEST_DATABASE=postgresql
// (TestStation then gives every station a new database of its own on the process's server).

#include "storage/StationConfig.h"

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace kelvaro::test {

class PostgresServer
{
public:
    // initdb and start; see ok(). Unless durable, the server skips writing through to the disk
    // (fsync off): tests need no crash safety. Benchmarks want a server as a station has it.
    explicit PostgresServer(bool durable = false);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The process's server, started when first asked for.
    static PostgresServer& shared();
    // Whether the tests of this process run on PostgreSQL (KELVARO_TEST_DATABASE=postgresql).
    static bool wanted();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Fast shutdown (connections are closed), and start again on the same data.
    bool stop();
    bool start();
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; } // the server's first process

    // A new, empty database; its connection (no password: libpq reads it from PGPASSFILE).
    DatabaseConfig newDatabase();
    // The connection to a database of the server.
    DatabaseConfig connection(const QString& database) const;
    // Runs one statement on a database as the server's administrator; false (warning) if it fails.
    bool exec(const QString& database, const QString& statement) const;

    static constexpr const char* kUser = "kelvaro";

private:
    bool initdb();
    pid_t spawn(const QStringList& args, const QString& logFile) const;
    bool waitUntilReady();

    QTemporaryDir m_client; // the password file, the test user's own
    QString m_folder;       // the server's: data/, the socket, the log
    QString m_binDir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_switchUser = false;
    bool m_durable = false;
    pid_t m_pid = -1;
    QString m_error;
    int m_databases = 0;
};

} // namespace kelvaro::test
