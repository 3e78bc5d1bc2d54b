/*
 * Runs a private PostgreSQL server for tests, reached only through a Unix socket in its own
 * temporary folder. The constructor finds the server programs, picks the server's user, makes the
 * folder, then runs initdb() and start(); spawn() forks and execs each program under that user
 * with LC_ALL=C and its output going to a log. initdb() sets a random password for kUser and
 * writes a pgpass file through PGPASSFILE, so later connections need none. start() waits until the
 * socket accepts a connection to the "postgres" database, stop() shuts the server down and waits
 * for it, and newDatabase() creates databases whose connection settings come from connection().
 */
#include "PostgresServer.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace kelvaro::test {
namespace {

constexpr int kPort = 5432; // only names the socket file in the server's own folder

// The folder of initdb, pg_ctl and postgres: KELVARO_PG_BINDIR, else Debian's newest.
QString findBinDir()
{
    const QString given = qEnvironmentVariable("KELVARO_PG_BINDIR");
    if (!given.isEmpty())
        return given;
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Sorted numerically and newest first, so "16" comes before "9"; the first folder that holds a
    // postgres program wins.
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : versions) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        if (QFile::exists(dir + QStringLiteral("/postgres")))
            return dir;
    }
    return {};
}

// A connection of the test's own, closed when it goes.
class AdminConnection
{
public:
    // The counter gives every instance its own connection name, so several can be open at once.
    explicit AdminConnection(const DatabaseConfig& c) : m_name(QStringLiteral("pg-admin-%1").arg(++s_count))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_db.setHostName(c.host);
        m_db.setPort(c.port);
        m_db.setDatabaseName(c.name);
        m_db.setUserName(c.user);
        // A server that does not answer gives up after two seconds; callers check isOpen() instead
        // of getting an error.
        m_db.setConnectOptions(QStringLiteral("connect_timeout=2"));
        m_db.open();
    }
    ~AdminConnection()
    {
        m_db.close();
        // The handle is dropped before removeDatabase, which expects no copy of the connection
        // left in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    static inline int s_count = 0;
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace

bool PostgresServer::wanted()
{
    return qEnvironmentVariable("KELVARO_TEST_DATABASE")
               .compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

PostgresServer& PostgresServer::shared()
{
    // Built on the first call and destroyed at the process's exit, which stops the server and
    // removes its folder.
    static PostgresServer server;
    return server;
}

PostgresServer::PostgresServer(bool durable) : m_durable(durable)
{
    m_binDir = findBinDir();
    if (m_binDir.isEmpty()) {
        m_error = QStringLiteral(
            "no PostgreSQL server programs (install the package postgresql, or set KELVARO_PG_BINDIR)");
        return;
    }
    // PostgreSQL never runs as root: then the server is an unprivileged user's.
    m_switchUser = geteuid() == 0;
    if (m_switchUser) {
        const passwd* pw = getpwnam("postgres");
        // A missing "postgres" user falls back to "nobody".
        if (!pw)
            pw = getpwnam("nobody");
        if (!pw) {
            m_error =
                QStringLiteral("running as root, and there is no user postgres or nobody to run the server");
            return;
        }
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
    }
    // The server's user must reach the folder (a TMPDIR in root's home it could not), and the
    // socket's path must stay short.
    QString temp = QDir::tempPath();
    if (m_switchUser || temp.size() > 60)
        temp = QStringLiteral("/tmp");
    QByteArray folder = QDir(temp).filePath(QStringLiteral("kelvaro-pg-XXXXXX")).toLocal8Bit();
    if (!mkdtemp(folder.data())) {
        m_error = QStringLiteral("cannot make the server's folder");
        return;
    }
    m_folder = QString::fromLocal8Bit(folder);
    // Others may reach the socket in it (root's test, with its file rights dropped), nothing else.
    chmod(folder.constData(), 0711);
    if (m_switchUser && chown(folder.constData(), m_uid, m_gid) != 0) {
        m_error = QStringLiteral("cannot hand the server's folder to its user");
        return;
    }
    if (!initdb() || !start())
        return;
}

PostgresServer::~PostgresServer()
{
    stop();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

pid_t PostgresServer::spawn(const QStringList& args, const QString& logFile) const
{
    // Arguments and environment are turned into byte arrays before fork; argv and envp point into
    // these vectors, which live until execve.
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray log = logFile.toLocal8Bit();
    const QByteArray dir = m_folder.toLocal8Bit();
    std::vector<QByteArray> envBytes;
    // Any LC_ALL of the caller is dropped, so the child has exactly one, LC_ALL=C.
    for (char** e = environ; *e; ++e)
        if (qstrncmp(*e, "LC_ALL=", 7) != 0)
            envBytes.emplace_back(*e);
    envBytes.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (QByteArray& b : envBytes)
        envp.push_back(b.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    // The parent gets the child's pid, or a negative value when fork failed.
    if (pid != 0)
        return pid;
    // The child: only calls that are safe after fork.
    if (m_switchUser && (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0))
        _exit(126);
    prctl(PR_SET_PDEATHSIG, SIGKILL); // the server goes with the test, whatever ends it
    const int fd = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    if (chdir(dir.constData()) != 0)
        _exit(126);
    // execve does not search PATH, so argv[0] must be the program's full path.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

bool PostgresServer::initdb()
{
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    const QString pwfile = m_folder + QStringLiteral("/pwfile");
    {
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            m_error = QStringLiteral("cannot write %1").arg(pwfile);
            return false;
        }
        f.write(password.toUtf8() + '\n');
    }
    if (m_switchUser && chown(pwfile.toLocal8Bit().constData(), m_uid, m_gid) != 0) {
        m_error = QStringLiteral("cannot hand the password file to the server's user");
        return false;
    }
    const pid_t pid =
        spawn({m_binDir + QStringLiteral("/initdb"), QStringLiteral("-D"), m_folder + QStringLiteral("/data"),
               QStringLiteral("-U"), QLatin1String(kUser), QStringLiteral("--pwfile=") + pwfile,
               QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
               QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
              m_folder + QStringLiteral("/initdb.log"));
    int status = 0;
    const bool done =
        pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The password file is removed whether initdb succeeded or not.
    QFile::remove(pwfile);
    if (!done) {
        QFile log(m_folder + QStringLiteral("/initdb.log"));
        log.open(QIODevice::ReadOnly);
        // The error text holds the last 2000 bytes of initdb's log.
        m_error = QStringLiteral("initdb failed: %1").arg(QString::fromLocal8Bit(log.readAll().right(2000)));
        return false;
    }
    // The client's password file, as libpq wants it: its user's only.
    const QString passFile = m_client.filePath(QStringLiteral("pgpass"));
    QFile f(passFile);
    if (!f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        m_error = QStringLiteral("cannot write %1").arg(passFile);
        return false;
    }
    // The wildcards match any host, port and database, with kUser and the password.
    f.write(QStringLiteral("*:*:*:%1:%2\n").arg(QLatin1String(kUser), password).toUtf8());
    f.close();
    // Set in this process's environment, so every later connection in it finds the password.
    qputenv("PGPASSFILE", passFile.toLocal8Bit());
    return true;
}

bool PostgresServer::start()
{
    if (m_pid > 0)
        return true;
    QStringList args{m_binDir + QStringLiteral("/postgres"),
                     QStringLiteral("-D"),
                     m_folder + QStringLiteral("/data"),
                     QStringLiteral("-k"),
                     m_folder,
                     QStringLiteral("-p"),
                     QString::number(kPort),
                     QStringLiteral("-c"),
                     QStringLiteral("listen_addresses="),
                     QStringLiteral("-c"),
                     QStringLiteral("unix_socket_permissions=0777")};
    if (!m_durable)
        args << QStringLiteral("-c") << QStringLiteral("fsync=off") << QStringLiteral("-c")
             << QStringLiteral("synchronous_commit=off") << QStringLiteral("-c")
             << QStringLiteral("full_page_writes=off");
    m_pid = spawn(args, m_folder + QStringLiteral("/server.log"));
    if (m_pid <= 0) {
        m_error = QStringLiteral("cannot start the server");
        return false;
    }
    return waitUntilReady();
}

bool PostgresServer::waitUntilReady()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        int status = 0;
        // The server died: m_pid is reset so running() is false, and the error text holds the
        // log's last 2000 bytes.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            QFile log(m_folder + QStringLiteral("/server.log"));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("the server ended at start: %1")
                          .arg(QString::fromLocal8Bit(log.readAll().right(2000)));
            return false;
        }
        // The socket file alone is not enough; the check also needs a connection that opens.
        if (QFile::exists(m_folder + QStringLiteral("/.s.PGSQL.%1").arg(kPort))) {
            AdminConnection admin(connection(QStringLiteral("postgres")));
            if (admin.db().isOpen())
                return true;
        }
        QThread::msleep(50);
    }
    m_error = QStringLiteral("the server did not answer within a minute");
    return false;
}

bool PostgresServer::stop()
{
    if (m_pid <= 0)
        return true;
    // SIGINT is the postmaster's fast shutdown.
    kill(m_pid, SIGINT); // fast shutdown: open connections are ended
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (waitpid(m_pid, &status, WNOHANG) != m_pid) {
        // After 30 seconds SIGKILL is sent on every pass until the process is reaped.
        if (waited.elapsed() > 30000)
            kill(m_pid, SIGKILL);
        QThread::msleep(20);
    }
    // The data folder stays, so start() brings the server back on the same data.
    m_pid = -1;
    return true;
}

DatabaseConfig PostgresServer::connection(const QString& database) const
{
    DatabaseConfig c;
    c.driver = QStringLiteral("QPSQL");
    c.name = database;
    // A host that begins with "/" makes libpq look for the socket in that folder; the port only
    // names the socket file, .s.PGSQL.5432.
    c.host = m_folder;
    c.port = kPort;
    c.user = QLatin1String(kUser);
    return c;
}

bool PostgresServer::exec(const QString& database, const QString& statement) const
{
    AdminConnection admin(connection(database));
    QSqlQuery q(admin.db());
    if (!admin.db().isOpen() || !q.exec(statement)) {
        // The warning shows the statement with both the connection's and the query's error.
        qWarning() << statement << admin.db().lastError().text() << q.lastError().text();
        return false;
    }
    return true;
}

DatabaseConfig PostgresServer::newDatabase()
{
    // The process id and a counter make every name new: process 4242's second call gives
    // station_4242_2.
    const QString name = QStringLiteral("station_%1_%2").arg(getpid()).arg(++m_databases);
    // Sorted as people read (ICU's English), as a server set up for a studio would: the library
    // must not depend on the server comparing texts byte by byte.
    exec(QStringLiteral("postgres"),
         QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'en-US'")
             .arg(name));
    return connection(name);
}

} // namespace kelvaro::test
