/*
 * Exercises logging in: permission flags parsed from their stored comma list, icon menus built
 * from their text, and LoginService's paths for login, logout, first password, throttling and
 * password change. Each test makes its own station over a temporary folder, mostly with a
 * ManualClock so that times in the activity log and throttle waits are exact. User rows are
 * prepared through a short-lived LibraryDb and UserStore before LoginService reads them. The
 * activity log, read back through ActivityLog::readLines, is the visible record of what each
 * attempt did.
 */
#include "TestStation.h"

#include "app/IconMenu.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "users/LoginService.h"
#include "users/UserAdmin.h"
#include "users/UserStore.h"

#include <QDir>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void permissionFlags_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QList<bool>>("granted");
        // Each "1" at a position grants the permission with that index.
        QTest::newRow("example") << "1,1,0,0,1,0,1,0,1"
                                 << QList<bool>{true, true, false, false, true, false, true, false, true};
        // Eight values leave the ninth permission ungranted.
        QTest::newRow("eight values") << "0,0,0,0,0,0,0,0" << QList<bool>(9, false);
        QTest::newRow("all") << "2,2,2,2,2,2,2,2,2" << QList<bool>(9, true);
        // "2" grants like "1", a non-number grants nothing, and missing positions are false.
        QTest::newRow("short and odd")
            << "1,x,2" << QList<bool>{true, false, true, false, false, false, false, false, false};
        QTest::newRow("empty") << "" << QList<bool>(9, false);
    }
    void permissionFlags()
    {
        QFETCH(QString, setting);
        QFETCH(QList<bool>, granted);
        const PermissionFlags f = PermissionFlags::fromSetting(setting);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(f.granted(Permission(i)), granted[i]);
        // toSetting always writes nine values, so eight commas, whatever length was read.
        QCOMPARE(f.toSetting().count(QLatin1Char(',')), 8);
    }

    void menusAndTheirCommands()
    {
        const QList<IconMenuItem> station = buildIconMenu(
            QStringLiteral(
                "Comerciales, Musica,-,Generos,Importador Mp3,Navegador Mp3,QuickPlay,-,Opciones Generales"),
            1000);
        QList<int> commands;
        for (const IconMenuItem& i : station)
            commands.append(i.command);
        // The first text becomes a title at base + 100, an item at base + 200 follows it, and each
        // later text gets base plus its 0-based position in the list, separators 0. So Musica, at
        // position 1, gets 1001, and nine texts give ten items.
        QCOMPARE(commands, (QList<int>{1100, 1200, 1001, 0, 1003, 1004, 1005, 1006, 0, 1008}));
        QCOMPARE(station[0].kind, IconMenuItem::Kind::Title);
        // The blank after the comma in the menu text is kept.
        QCOMPARE(station[2].text, QStringLiteral(" Musica"));
        QCOMPARE(station[3].kind, IconMenuItem::Kind::Separator);

        const QList<IconMenuItem> users =
            buildIconMenu(QStringLiteral("Log-In System,-,Users Control,-,Users Logs"), 2000);
        commands.clear();
        for (const IconMenuItem& i : users)
            commands.append(i.command);
        // The same numbering with base 2000: five texts give six items.
        QCOMPARE(commands, (QList<int>{2100, 2200, 0, 2002, 0, 2004}));
    }

    void loginAndLogoutLines()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2007, 12, 25), QTime(9, 5, 7)));
        auto station = t.station(&clock);
        // LanguageBase 1000 is set so the comparison below holds; the login and logout lines do
        // not depend on the interface's language.
        station->LanguageBase = 1000;
        {
            // The block closes the database before LoginService opens its own connection.
            LibraryDb db(station->folder(), station->config());
            QVERIFY(db.create());
            QVERIFY(UserStore(db).insertUser(QStringLiteral("ana"), QStringLiteral("pw"),
                                             QStringLiteral("Locutora")));
        }
        LoginService login(*station, QStringLiteral("desk-1"));
        QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("wrong")),
                 LoginService::Result::WrongCredentials);
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        // The typed id is trimmed before the lookup, while the stored id is padded to eight
        // characters ("ana     ").
        QCOMPARE(login.Login(QStringLiteral("  ana  "), QStringLiteral("pw")),
                 LoginService::Result::LoggedIn);
        const QDateTime loggedInAt = clock.now();
        QCOMPARE(login.currentUser().Id, QStringLiteral("ana     "));
        QCOMPARE(login.currentUser().trimmedCargo(), QStringLiteral("Locutora"));
        QVERIFY(!login.flags().granted(Permission::Music)); // a new user: nine "0"
        // A minute passes, so the logout line's time differs from the login's.
        clock.advanceMs(60000);
        // DoLogin while logged in logs out and returns true; with nobody logged in it returns
        // false.
        QVERIFY(login.DoLogin());
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        QVERIFY(!login.DoLogin());
        // The failed try, the login and the logout, the same whatever the interface's language.
        const QString at = logtext::timeWithOffset(loggedInAt);
        QCOMPARE(ActivityLog(station->folder()).readLines(QStringLiteral("ana"), QDate(2007, 12, 25)),
                 (QStringList{
                     QStringLiteral("ana     ,Login,%1,login.failed {\"id\":\"ana\",\"terminal\":\"desk-1\"}")
                         .arg(at),
                     QStringLiteral("ana     ,Login,%1, entro al sistema").arg(at),
                     QStringLiteral("ana     ,Login,%1, salio del sistema")
                         .arg(logtext::timeWithOffset(clock.now()))}));
    }

    // The built-in password opens a new station only to be replaced: the login waits for a new
    // password, which the users' rules check (and which cannot be the built-in one again).
    void builtInPasswordMustBeReplaced()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        auto station = t.station(&clock);
        // initialise() creates the station's built-in user "user" with the built-in password used
        // below.
        QVERIFY(station->initialise());
        LoginService login(*station, QStringLiteral("desk-1"));
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263")),
                 LoginService::Result::NewPasswordNeeded);
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        // The id waiting for its new password is kept, but nobody is logged in yet.
        QCOMPARE(login.pendingId(), QStringLiteral("user"));
        std::optional<UserProblem> refused;
        QCOMPARE(login.setFirstPassword(QStringLiteral("short"), &refused), LoginService::Result::Failed);
        QCOMPARE(refused->kind, UserProblem::Kind::PasswordTooShort);
        QCOMPARE(login.setFirstPassword(QStringLiteral("40917263"), &refused), LoginService::Result::Failed);
        QCOMPARE(refused->kind, UserProblem::Kind::PasswordBuiltIn);
        // A long passphrase is accepted: 19 characters plus 100, that is, 119.
        const QString passphrase = QStringLiteral("a long passphrase, ") + QString(100, QLatin1Char('x'));
        QCOMPARE(login.setFirstPassword(passphrase, &refused), LoginService::Result::LoggedIn);
        // The built-in user holds every permission.
        QVERIFY(login.flags().holdsAll());
        QVERIFY(login.DoLogin());
        // Once replaced, the built-in password no longer opens the account.
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263")),
                 LoginService::Result::WrongCredentials);
        QCOMPARE(login.Login(QStringLiteral("user"), passphrase), LoginService::Result::LoggedIn);
    }

    // After three failed tries an id, and the terminal, wait: 2 s, then twice as long each time;
    // a wait refuses even the right password; a success clears the count.
    void failedLoginsAreSlowedAndLogged()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        auto station = t.station(&clock);
        QVERIFY(station->initialise());
        {
            LibraryDb db(station->folder(), station->config());
            QVERIFY(db.open());
            QVERIFY(UserStore(db).insertUser(QStringLiteral("ana"), QStringLiteral("right pw"),
                                             QStringLiteral("c")));
        }
        LoginService login(*station, QStringLiteral("desk-1"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("guess")),
                     LoginService::Result::WrongCredentials);
        // The third failure starts the first wait of 2 seconds.
        QCOMPARE(login.waitSeconds(QStringLiteral("ana")), 2);
        QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("right pw")),
                 LoginService::Result::Throttled);
        // Another id at the same terminal waits too.
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("whatever")),
                 LoginService::Result::Throttled);
        // Another terminal is not slowed for another id, but is for ana.
        LoginService other(*station, QStringLiteral("desk-2"));
        QCOMPARE(other.waitSeconds(QStringLiteral("user")), 0);
        // Once the 2 seconds have passed a try is allowed, and its failure doubles the wait to 4.
        clock.advanceMs(2000);
        QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("guess")),
                 LoginService::Result::WrongCredentials);
        QCOMPARE(login.waitSeconds(QStringLiteral("ana")), 4);
        clock.advanceMs(4000);
        QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("right pw")),
                 LoginService::Result::LoggedIn);
        // A successful login clears the failure count, so ana no longer waits.
        QCOMPARE(login.waitSeconds(QStringLiteral("ana")), 0);

        // Each failure is in the audit trail: ana's in her log, an id that is nobody's under
        // its own pseudo-user, its text escaped (no line is split by it).
        const QStringList lines =
            ActivityLog(station->folder()).readLines(QStringLiteral("ana"), clock.today());
        // Four lines: three failures before the wait and one after it. The refused try during the
        // wait adds no login.failed line.
        QCOMPARE(lines.filter(QStringLiteral("login.failed")).size(), 4);
        LoginService third(*station, QStringLiteral("desk-3"));
        QCOMPARE(third.Login(QStringLiteral("evil\r\nx"), QStringLiteral("pw")),
                 LoginService::Result::WrongCredentials);
        const QStringList unknown =
            ActivityLog(station->folder())
                .readLines(QString::fromLatin1(LoginService::kUnknownUserId), clock.today());
        QCOMPARE(unknown.size(), 1);
        // The CR and LF are written as escapes, so the attempt stays on one log line.
        QVERIFY2(unknown[0].contains(QStringLiteral("evil\\u000d\\u000ax")), qPrintable(unknown[0]));
    }

    // A user changes their own password at the login window: the present one is asked.
    void ownPasswordChange()
    {
        TestStation t;
        auto station = t.station();
        QVERIFY(station->initialise());
        {
            LibraryDb db(station->folder(), station->config());
            QVERIFY(db.open());
            QVERIFY(UserStore(db).insertUser(QStringLiteral("ana"), QStringLiteral("old password"),
                                             QStringLiteral("c")));
        }
        LoginService login(*station, QStringLiteral("desk-1"));
        std::optional<UserProblem> refused;
        QCOMPARE(login.changePassword(QStringLiteral("ana"), QStringLiteral("wrong"),
                                      QStringLiteral("new password"), &refused),
                 LoginService::Result::WrongCredentials);
        // The right current password with a 3-character new one is refused by the users' rules.
        QCOMPARE(login.changePassword(QStringLiteral("ana"), QStringLiteral("old password"),
                                      QStringLiteral("new"), &refused),
                 LoginService::Result::Failed);
        QCOMPARE(login.changePassword(QStringLiteral("ana"), QStringLiteral("old password"),
                                      QStringLiteral("new password"), &refused),
                 LoginService::Result::PasswordChanged);
        // A password change does not log the user in.
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("new password")),
                 LoginService::Result::LoggedIn);
    }

    void brokenDatabaseIsReported()
    {
        TestStation t;
        // 4096 bytes of 'z' take the place of the SQLite file, so opening it fails as not a
        // database.
        t.writeFile(QStringLiteral("data/kelvaro.db"), QByteArray(4096, 'z'));
        auto station = t.station();
        LoginService login(*station);
        QString error;
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263"), &error),
                 LoginService::Result::Failed);
        // The error is the station's own text for that failure, naming the file.
        QCOMPARE(error, station->texts()(OpenFailure{
                            OpenFailure::Kind::NotADatabase, t.file(QStringLiteral("data/kelvaro.db")), {}}));
    }

    // A login the activity log cannot record ends with a message in the interface's language,
    // and nobody is logged in; the logout line is written when it can be, and the logout stands.
    void unwritableLoginLineEndsTheAttempt()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2007, 12, 25), QTime(9, 5, 7)));
        auto station = t.station(&clock);
        station->LanguageBase = 1000;
        QVERIFY(station->initialise());
        // A folder where the day's log file goes.
        const QString logFile =
            ActivityLog(station->folder()).filePath(QStringLiteral("user"), clock.today());
        // A directory at the log file's path makes writing the login line fail.
        QVERIFY(QDir().mkpath(logFile));
        LoginService login(*station);
        QString error;
        {
            LibraryDb db(station->folder(), station->config());
            QVERIFY(db.open());
            // A new password for the built-in user lets the login reach LoggedIn instead of
            // NewPasswordNeeded.
            QVERIFY(UserStore(db).setUserPassword(QStringLiteral("user"), QStringLiteral("admin password")));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("login of.*refused")));
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("admin password"), &error),
                 LoginService::Result::Failed);
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        QVERIFY(login.currentUser().Id.isEmpty());
        // The message starts with the interface's text for an unrecorded login and then gives the
        // reason.
        QVERIFY2(error.startsWith(Texts(1000)(OwnText::LoginNotRecorded)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("No se puede escribir el archivo")), qPrintable(error));

        // With the directory gone, the login line can be written and the login succeeds.
        QVERIFY(QDir().rmdir(logFile));
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("admin password")),
                 LoginService::Result::LoggedIn);
        // Swapping the written log for a directory makes the logout line fail.
        QVERIFY(QFile::remove(logFile));
        QVERIFY(QDir().mkpath(logFile));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("salio del sistema.*not written")));
        // The logout still takes effect even though its line could not be written.
        QVERIFY(login.DoLogin());
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
