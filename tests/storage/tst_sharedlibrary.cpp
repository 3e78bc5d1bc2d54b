// A library shared between studios on a PostgreSQL server (one the test starts for itself):
// kelvaroctl init --postgres and db check, two stations on one library, moving a station's SQLite
// library there with db copy, and the server going away and coming back while a station runs.
#include "MusicStation.h"
#include "PostgresServer.h"
#include "TestStation.h"

#include "library/LibraryModel.h"
#include "library/LibraryStore.h"
#include "onair/BreakBuilder.h"
#include "onair/MusicList.h"
#include "station/TextTable.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "users/LoginService.h"
#include "users/UserAdmin.h"
#include "users/UserStore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::PostgresServer;
using kelvaro::test::TestStation;

namespace {

// Holds the exit code and the decoded output streams of one kelvaroctl run. A code of -1 with
// "timeout" as the error marks a run that did not finish within 60 s.
struct Result
{
    int code;
    QString out;
    QString err;
};

// Returns an empty array when the file cannot be opened, so a file that does not exist reads as no
// bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds server Srv-01, named Main, at the given music path; every other field keeps its default.
ServerRecord server(const QString& path)
{
    ServerRecord r;
    r.Code = QStringLiteral("Srv-01");
    r.Name = QStringLiteral("Main");
    r.Path = path;
    return r;
}

} // namespace

// m_server is one PostgreSQL server shared by all the tests. Each test asks it for a fresh
// database through newDatabase, so no test sees another's rows.
class TestSharedLibrary : public QObject
{
    Q_OBJECT
    PostgresServer m_server;

    // Builds a libpq keyword=value string naming host, port, database and user, with dbname third
    // and user last. It has no password keyword, so the password has to come from elsewhere.
    QString connectionTo(const QString& database) const
    {
        const DatabaseConfig c = m_server.connection(database);
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
            .arg(c.host)
            .arg(c.port)
            .arg(c.name, c.user);
    }

    // Runs kelvaroctl on the given station folder. XDG_CONFIG_HOME is pointed into the test's own
    // folder so the run reads and writes no configuration outside it. The run waits up to 60 s for
    // the process to finish.
    Result ctl(const TestStation& t, const QString& station, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), t.file(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVAROCTL_PATH), QStringList{QStringLiteral("--station"), station} + args);
        if (!p.waitForFinished(60000))
            return {-1, {}, QStringLiteral("timeout")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Every file of a station's folder, as one text: where a password could have been written.
    static QByteArray everyFile(const QString& root)
    {
        QByteArray all;
        // Hidden files are included and subfolders are walked, so no file in the folder escapes
        // the search.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all += fileBytes(it.next());
        return all;
    }

private Q_SLOTS:
    // Every test needs the server running, so if it did not start, the whole case fails here with
    // the server's own error.
    void initTestCase() { QVERIFY2(m_server.ok(), qPrintable(m_server.error())); }

    // The first station makes the library, a second joins it; db check tells what both use.
    void initOnPostgresMakesOrJoinsTheLibrary()
    {
        TestStation t;
        const QString db = m_server.newDatabase().name;
        const QString a = t.file(QStringLiteral("a")), b = t.file(QStringLiteral("b"));
        Result r = ctl(t, a, {QStringLiteral("init"), QStringLiteral("--postgres"), connectionTo(db)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("library: PostgreSQL dbname=") + db), qPrintable(r.out));
        // A station whose library is on PostgreSQL gets no SQLite library file, and its
        // kelvaro.conf names the QPSQL driver and the database.
        QVERIFY(!QFile::exists(a + QStringLiteral("/data/kelvaro.db")));
        const QByteArray conf = fileBytes(a + QStringLiteral("/data/kelvaro.conf"));
        QVERIFY(conf.contains("driver=QPSQL") && conf.contains("name=" + db.toUtf8()));

        // The second station is initialised against the same database, so it joins the library
        // instead of creating one.
        r = ctl(t, b, {QStringLiteral("init"), QStringLiteral("--postgres"), connectionTo(db)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        for (const QString& station : {a, b}) {
            r = ctl(t, station, {QStringLiteral("db"), QStringLiteral("check")});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY2(r.out.contains(QStringLiteral("database: PostgreSQL dbname=") + db) &&
                         r.out.contains(QLatin1String("reachable: yes")) &&
                         r.out.contains(QLatin1String("schema version: 1")) &&
                         r.out.contains(QLatin1String("  Usrs: 1\n")) && // seeded once, joined once
                         r.out.contains(QLatin1String("  Musik: 0\n")),
                     qPrintable(r.out));
        }
        // The joining station can list the shared library.
        r = ctl(t, b, {QStringLiteral("library")});
        QCOMPARE(r.code, 0);

        // A station with a library elsewhere is not pointed away from it.
        const QString c = t.file(QStringLiteral("c"));
        // Station c is first initialised with the default library, whose kelvaro.conf names
        // QSQLITE. The later init onto PostgreSQL must then fail with exit code 1, point the user
        // to db copy --to, and leave the conf unchanged.
        QCOMPARE(ctl(t, c, {QStringLiteral("init")}).code, 0);
        r = ctl(t, c, {QStringLiteral("init"), QStringLiteral("--postgres"), connectionTo(db)});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("db copy --to")), qPrintable(r.err));
        QVERIFY(fileBytes(c + QStringLiteral("/data/kelvaro.conf")).contains("driver=QSQLITE"));
    }

    // What init --postgres refuses, saying why without repeating a password, and writing nothing.
    void initOnPostgresRefuses_data()
    {
        // connection is a connection string in which {db} is replaced by the test database's
        // connection string at run time. why is a text that the error output must contain.
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("why");
        // A database already holding a table of its own, invoices, is refused as another schema,
        // and the error names that table.
        QTest::newRow("another schema") << QStringLiteral("{db}") << QStringLiteral("invoices");
        QTest::newRow("a password") << QStringLiteral("{db} password=Sw0rdf1sh") << QStringLiteral(".pgpass");
        QTest::newRow("a quoted password")
            << QStringLiteral("password = 'Sw0rdf1sh x' {db}") << QStringLiteral("PGPASSWORD");
        // A string without dbname is refused, and the error names the missing keyword.
        QTest::newRow("no database") << QStringLiteral("host=/tmp user=kelvaro") << QStringLiteral("dbname");
        QTest::newRow("another keyword") << QStringLiteral("{db} sslcert=/x") << QStringLiteral("sslcert");
        // Appending _gone changes the value of the last keyword, which is user in connectionTo, so
        // the connection cannot be opened.
        QTest::newRow("no such database")
            << QStringLiteral("{db}_gone") << QStringLiteral("cannot be opened");
    }
    void initOnPostgresRefuses()
    {
        QFETCH(QString, connection);
        QFETCH(QString, why);
        TestStation t;
        const QString db = m_server.newDatabase().name;
        // Every row's database gets the invoices table. Only the "another schema" row's expected
        // text names it; the other rows fail for their own reason first.
        QVERIFY(m_server.exec(db, QStringLiteral("CREATE TABLE invoices (n INTEGER)")));
        const QString station = t.file(QStringLiteral("s"));
        const Result r = ctl(t, station,
                             {QStringLiteral("init"), QStringLiteral("--postgres"),
                              connection.replace(QLatin1String("{db}"), connectionTo(db))});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(why), qPrintable(r.err));
        // The password may appear in neither output stream, even when the command refuses it.
        QVERIFY(!r.err.contains(QLatin1String("Sw0rdf1sh")) && !r.out.contains(QLatin1String("Sw0rdf1sh")));
        // A refused init writes no kelvaro.conf into the station folder.
        QVERIFY(!QFile::exists(station + QStringLiteral("/data/kelvaro.conf")));
    }

    // Two studios, one library: what one imports, removes or adds as a user the other sees at its
    // next library load or login; settings, programme files and logs stay each station's own.
    void twoStationsShareOneLibrary()
    {
        // Both stations are built on the same database.
        const DatabaseConfig library = m_server.newDatabase();
        TestStation one(library), two(library);
        // Each station gets its own server file pointing at its own music folder, and its own
        // catalogue, before it initialises against the shared library.
        for (const TestStation* t : {&one, &two}) {
            t->writeServers({server(t->file(QStringLiteral("music")))});
            t->writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Rock"), 0}});
            QVERIFY(t->station()->initialise());
        }
        auto first = one.station();
        auto second = two.station();
        QVERIFY(first->LoadAll());
        QVERIFY(second->LoadAll());
        {
            LibraryDb db(first->folder(), first->config());
            QVERIFY(db.open());
            // The song and the user are added through the first station's connection. The second
            // station has to pick them up from the database.
            QVERIFY(LibraryStore(db).insertMusic(
                test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"),
                               QStringLiteral("Srv-01"), QString::fromUtf8("Mägo de Oz"))));
            QVERIFY(
                UserStore(db).insertUser(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("DJ")));
        }
        // Walks the station's library in memory, from server Srv-01 to genre M00001 to that
        // genre's audios. It reads only what the last library load brought in.
        const auto rock = [](const Station& s) -> const clsAudios& {
            return s.Biblio->Item(QStringLiteral("Srv-01"))
                ->GensInSrv.Item(QStringLiteral("M00001"))
                ->AudiosInGen;
        };
        QCOMPARE(rock(*second).Count(), 0); // until its next load
        QVERIFY(second->loadLibrary());
        QCOMPARE(rock(*second).Count(), 1);
        QCOMPARE(rock(*second).Item(1)->Artist, QString::fromUtf8("Mägo de Oz"));
        // The server path comes from the second station's own server file, not from the shared
        // database.
        QCOMPARE(second->Biblio->Item(QStringLiteral("Srv-01"))->SrvPath, two.file(QStringLiteral("music")));

        // The station's texts are set to English before logging in.
        second->LanguageBase = TextTable::kEnglish;
        LoginService login(*second);
        QString error;
        QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("pw"), &error),
                 LoginService::Result::LoggedIn);
        const QDate today = second->clock().now().date();
        // The user is shared, but the activity log of the login is written only in the folder of
        // the station that logged in.
        QVERIFY(QFile::exists(ActivityLog(second->folder()).filePath(QStringLiteral("ana"), today)));
        QVERIFY(!QFile::exists(ActivityLog(first->folder()).filePath(QStringLiteral("ana"), today)));

        {
            LibraryDb db(second->folder(), second->config());
            QVERIFY(db.open());
            // A song removed through the second station disappears from the first once the first
            // reloads its library.
            QVERIFY(LibraryStore(db).deleteMusicByFile(QStringLiteral("M-00000001.mp3")));
        }
        QVERIFY(first->loadLibrary());
        QCOMPARE(rock(*first).Count(), 0);
    }

    // A station's SQLite library moves to an empty PostgreSQL database: every row, the station
    // switched over and loading the same library, the SQLite file as it was.
    void copyMovesTheLibrary()
    {
        TestStation t; // on SQLite
        // Initialising without --postgres gives the station a SQLite library.
        QCOMPARE(ctl(t, t.root(), {QStringLiteral("init")}).code, 0);
        t.writeServers({server(t.file(QStringLiteral("music")))});
        // Two genres are set up, Rock with type 0 and IDs with type 2.
        t.writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Rock"), 0}, {QStringLiteral("IDs"), 2}});
        {
            LibraryDb db(StationFolder(t.root()), t.config());
            QVERIFY(db.open());
            for (int i = 1; i <= 3; ++i)
                QVERIFY(LibraryStore(db).insertMusic(
                    test::musicRow(QStringLiteral("M-0000000%1").arg(i), QStringLiteral("M00001"),
                                   QStringLiteral("Srv-01"), QString::fromUtf8("Niño €%1").arg(i))));
            QVERIFY(LibraryStore(db).updateMusicProperties(QStringLiteral("M-00000002"), QStringLiteral("T "),
                                                           QStringLiteral("A"), 3, 4,
                                                           QStringLiteral("id.mp3")));
            QVERIFY(LibraryStore(db).insertCover(QStringLiteral("M-00000003"), QStringLiteral("c.jpg")));
            QVERIFY(LibraryStore(db).insertClip(GenreType::Jingle,
                                                {QStringLiteral("S-00000001"), QStringLiteral("ID"), 5,
                                                 QStringLiteral("id.mp3"), QStringLiteral("Srv-01"),
                                                 QStringLiteral("S00002")}));
            QVERIFY(
                UserStore(db).insertUser(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("DJ")));
        }
        // The JSON listing taken before the copy must come out identical afterwards, from the
        // PostgreSQL library.
        const Result before = ctl(t, t.root(), {QStringLiteral("library"), QStringLiteral("--json")});
        QCOMPARE(before.code, 0);
        const QString sqlite = t.file(QStringLiteral("data/kelvaro.db"));
        // The bytes of the SQLite file are kept to show that the copy leaves it exactly as it was.
        const QByteArray file = fileBytes(sqlite);

        // Never into a database that holds anything.
        const QString taken = m_server.newDatabase().name;
        QVERIFY(m_server.exec(taken, QStringLiteral("CREATE TABLE invoices (n INTEGER)")));
        Result r =
            ctl(t, t.root(),
                {QStringLiteral("db"), QStringLiteral("copy"), QStringLiteral("--to"), connectionTo(taken)});
        // The copy refuses a database that is not empty, with exit code 1, and the error names the
        // table found there.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("invoices")), qPrintable(r.err));

        const QString target = m_server.newDatabase().name;
        r = ctl(t, t.root(),
                {QStringLiteral("db"), QStringLiteral("copy"), QStringLiteral("--to"), connectionTo(target)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Usrs is 2 because init seeds one user and ana makes a second. The other counts match the
        // rows inserted above.
        QVERIFY2(r.out.contains(QLatin1String("  Musik: 3\n")) &&
                     r.out.contains(QLatin1String("  Usrs: 2\n")) &&
                     r.out.contains(QLatin1String("  Imgs: 1\n")) &&
                     r.out.contains(QLatin1String("  Jingles: 1\n")),
                 qPrintable(r.out));
        // After the copy, the station's configuration names the target database.
        QCOMPARE(t.config().database.name, target);
        QCOMPARE(fileBytes(sqlite), file);
        const Result after = ctl(t, t.root(), {QStringLiteral("library"), QStringLiteral("--json")});
        QCOMPARE(after.code, 0);
        QCOMPARE(after.out, before.out);
        // The users came along, passwords (hashes) and permissions with them.
        auto station = t.station();
        LoginService login(*station);
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263")),
                 LoginService::Result::NewPasswordNeeded); // the built-in password, checked by its hash
        std::optional<UserProblem> refused;
        QCOMPARE(login.setFirstPassword(QStringLiteral("a new passphrase"), &refused),
                 LoginService::Result::LoggedIn);
        // The built-in user still has all permissions after setting its first password.
        QVERIFY(login.currentUser().Todas);
    }

    // A value PostgreSQL's column cannot take ends the copy with nothing copied and the station
    // left on its SQLite library.
    void copyIsAllOrNothing()
    {
        TestStation t;
        QCOMPARE(ctl(t, t.root(), {QStringLiteral("init")}).code, 0);
        {
            LibraryDb db(StationFolder(t.root()), t.config());
            QVERIFY(db.open());
            for (int i = 1; i <= 3; ++i)
                QVERIFY(LibraryStore(db).insertMusic(
                    test::musicRow(QStringLiteral("M-0000000%1").arg(i), QStringLiteral("M00001"),
                                   QStringLiteral("Srv-01"), QStringLiteral("A"))));
        }
        // Writes text straight into the SQLite file where a duration belongs, in row 3. The copy
        // must reject it, and the error must name both the table and the value.
        QVERIFY(t.sql({QStringLiteral("UPDATE Musik SET Duracion = 'long' WHERE Id = 'M-00000003'")}));
        const QString target = m_server.newDatabase().name;
        const Result r =
            ctl(t, t.root(),
                {QStringLiteral("db"), QStringLiteral("copy"), QStringLiteral("--to"), connectionTo(target)});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("Musik")) && r.err.contains(QLatin1String("long")),
                 qPrintable(r.err));
        // Opening the target through its own test station shows that no tables are left there, not
        // even the ones for the rows that came before the bad one.
        TestStation probe(m_server.connection(target));
        QVERIFY(probe.databaseTables().isEmpty());
        // The station stays configured on its SQLite library.
        QCOMPARE(t.config().database.driver, QStringLiteral("QSQLITE"));
    }

    // The server stops while a station runs: breaks are still built from the library in memory,
    // every database statement fails at once with a clear error (the login window shows it),
    // db check says so; when the server is back the next statement works again.
    void serverStopsAndComesBack()
    {
        // The station runs on a fresh PostgreSQL database, with twelve songs of length 200 in one
        // music genre.
        TestStation t(m_server.newDatabase());
        test::MusicStation m(t);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        for (int i = 0; i < 12; ++i)
            m.addSong({rock, QStringLiteral("Artist %1").arg(i), QString(), 200});
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        RandomSource random(7);
        auto s = m.load(&clock);
        s->station->LanguageBase = TextTable::kEnglish;
        MusicList list;
        BreakBuilder builder(*s->station, list, random);
        builder.start();
        // This connection is opened while the server is still up, to show that an already open
        // connection also fails once the server stops.
        LibraryDb before(s->station->folder(), s->station->config());
        QVERIFY(before.open());

        // The timer covers every failing call up to the db check. All of them together must take
        // under 10 s.
        QVERIFY(m_server.stop());
        QElapsedTimer took;
        took.start();
        // A 20-minute break can still be built from the library in memory, with at least five
        // rows.
        QVERIFY(builder.BuildBreak(20));
        QVERIFY(list.rows().size() >= 5);
        QString error;
        QVERIFY(!LibraryStore(before).selectMusicOfGenre(rock, QStringLiteral("Srv-01"), &error));
        QVERIFY2(!error.isEmpty(), "no error");
        OpenFailure failure;
        LibraryDb after(s->station->folder(), s->station->config());
        // A new connection fails as DatabaseUnavailable, and its message names the database.
        QVERIFY(!after.open(failure));
        QCOMPARE(failure.kind, OpenFailure::Kind::DatabaseUnavailable);
        QVERIFY2(failure.toString().contains(t.config().database.name), qPrintable(failure.toString()));
        LoginService login(*s->station);
        // With the database gone, logging in fails, and the error names the database.
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263"), &error),
                 LoginService::Result::Failed);
        QVERIFY2(error.contains(t.config().database.name), qPrintable(error));
        // Reloading the library fails, but the library in memory stays as it was.
        QVERIFY(!s->station->loadLibrary());
        QCOMPARE(s->station->Biblio->findAudio(QStringLiteral("Srv-01"), rock,
                                               QStringLiteral("M-00000001")) != nullptr,
                 true); // the library in memory stays
        QVERIFY2(took.elapsed() < 10000, "a stopped server kept the station waiting");
        Result r = ctl(t, t.root(), {QStringLiteral("db"), QStringLiteral("check")});
        QCOMPARE(r.code, 1);
        // db check exits with 1 and reports the server as unreachable.
        QVERIFY2(r.out.contains(QLatin1String("reachable: no")), qPrintable(r.out));

        QVERIFY(m_server.start());
        LibraryDb again(s->station->folder(), s->station->config());
        // After the restart, a new connection sees all twelve songs, and logging in reaches the
        // password step again.
        QVERIFY(again.open(&error));
        QCOMPARE(LibraryStore(again).selectMusicOfGenre(rock, QStringLiteral("Srv-01")).value().size(), 12);
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263")),
                 LoginService::Result::NewPasswordNeeded); // the database answers again
        QVERIFY(s->station->loadLibrary());
        r = ctl(t, t.root(), {QStringLiteral("db"), QStringLiteral("check")});
        QVERIFY2(r.code == 0 && r.out.contains(QLatin1String("  Musik: 12\n")), qPrintable(r.out + r.err));
    }

    // A statement that waits (here for a lock another connection holds) gives up after the
    // station's database timeout, with an error, instead of holding the station.
    void statementsGiveUpAfterTheTimeout()
    {
        DatabaseConfig library = m_server.newDatabase();
        // The station's statements wait at most 2 seconds.
        library.timeoutSeconds = 2;
        TestStation t(library);
        QVERIFY(t.config().database.timeoutSeconds == 2);
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // A second connection takes an ACCESS EXCLUSIVE lock on Musik inside a transaction. Under
        // PostgreSQL this blocks every read of the table until the transaction ends.
        QSqlDatabase holder = t.openConnection(QStringLiteral("lock-holder"));
        {
            QVERIFY(holder.transaction());
            QSqlQuery lock(holder);
            QVERIFY2(lock.exec(QStringLiteral("LOCK TABLE Musik IN ACCESS EXCLUSIVE MODE")),
                     qPrintable(lock.lastError().text()));
            QElapsedTimer took;
            took.start();
            QString error;
            QVERIFY(!LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01"),
                                                         &error));
            // The limit of 8 s leaves room above the 2-second timeout, but is far less than
            // waiting for the lock.
            QVERIFY2(took.elapsed() < 8000, qPrintable(QString::number(took.elapsed())));
            QVERIFY2(error.contains(QLatin1String("timeout")), qPrintable(error));
            // Rolling back ends the transaction, which releases the lock.
            holder.rollback();
        }
        holder.close();
        holder = QSqlDatabase();
        // The handle is closed and emptied before removeDatabase, because Qt warns when a
        // connection is removed while a QSqlDatabase still refers to it.
        QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
        // Once the lock is gone, the same query succeeds on the station's connection.
        QVERIFY(LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01")));
    }

    // The password reaches libpq through its password file only: no station file holds it, and no
    // kelvaroctl run is given it.
    void passwordIsNeverWritten()
    {
        TestStation t;
        const QString db = m_server.newDatabase().name;
        QCOMPARE(
            ctl(t, t.root(), {QStringLiteral("init"), QStringLiteral("--postgres"), connectionTo(db)}).code,
            0);
        const QByteArray passFile = fileBytes(qEnvironmentVariable("PGPASSFILE"));
        // In a libpq password file, the password is the last colon-separated field. Trimming drops
        // the final newline.
        const QByteArray password = passFile.trimmed().split(':').last();
        // A password of at least 8 bytes keeps the search below from matching by chance.
        QVERIFY(password.size() >= 8);
        // No file under the station folder, hidden ones included, may contain the password.
        QVERIFY(!everyFile(t.root()).contains(password));
    }
};

QTEST_GUILESS_MAIN(TestSharedLibrary)
#include "tst_sharedlibrary.moc"
