// A PostgreSQL server that stops answering with its connections open (its processes stopped):
// a call returns with a clear error within the timeout and a margin, never hangs, and the next
// call after the server is back works on a new connection.
#include "PostgresServer.h"
#include "TestStation.h"

#include "storage/LibraryDb.h"
#include "storage/StationFolder.h"
#include "users/UserStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <csignal>

using namespace kelvaro;
using kelvaro::test::PostgresServer;
using kelvaro::test::TestStation;

namespace {
constexpr int kTimeout = 2;   // seconds; libpq's shortest connection timeout
constexpr qint64 kBound = 10; // seconds: the timeout, the margin, and room for a loaded machine

// The server's first process and every process it started.
QList<pid_t> serverProcesses(pid_t first)
{
    QList<pid_t> pids{first};
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')'); // the name may hold blanks
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == first)
            pids.append(pid);
    }
    return pids;
}

void signalServer(const PostgresServer& server, int signal)
{
    for (pid_t pid : serverProcesses(server.pid()))
        ::kill(pid, signal);
}
} // namespace

class TestDbWatchdog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stoppedServer()
    {
        PostgresServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        DatabaseConfig database = server.newDatabase();
        database.timeoutSeconds = kTimeout;
        TestStation t(database);
        const StationFolder folder(t.root());
        LibraryDb db(folder, t.config());
        QString error;
        QVERIFY2(db.create(&error), qPrintable(error));
        QVERIFY(UserStore(db).selectAllUsers(&error));

        signalServer(server, SIGSTOP);
        const auto resume = qScopeGuard([&] { signalServer(server, SIGCONT); });
        // A statement on the open connection.
        QElapsedTimer took;
        took.start();
        QVERIFY(!UserStore(db).selectAllUsers(&error));
        QVERIFY2(took.elapsed() < kBound * 1000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(error.contains(QStringLiteral("did not answer within %1 s").arg(kTimeout)),
                 qPrintable(error));
        QVERIFY(error.contains(database.name));
        // A new connection: opening it talks to the server too.
        took.restart();
        LibraryDb other(folder, t.config());
        QVERIFY(!other.open(&error));
        QVERIFY2(took.elapsed() < kBound * 1000, qPrintable(QString::number(took.elapsed())));
        // Still stopped: the next call tries a new connection and fails as soon.
        took.restart();
        QVERIFY(!UserStore(db).insertUser(QStringLiteral("eva"), QStringLiteral("pw"), QStringLiteral("DJ"),
                                          &error));
        QVERIFY2(took.elapsed() < 2 * kBound * 1000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!error.isEmpty());

        signalServer(server, SIGCONT);
        // Back: the same object connects again, and nothing was half written.
        QVERIFY2(UserStore(db).insertUser(QStringLiteral("eva"), QStringLiteral("pw"), QStringLiteral("DJ"),
                                          &error),
                 qPrintable(error));
        const auto users = UserStore(db).selectAllUsers(&error);
        QVERIFY2(users, qPrintable(error));
        QCOMPARE(users->size(), 2);
        QVERIFY2(other.open(&error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestDbWatchdog)
#include "tst_dbwatchdog.moc"
