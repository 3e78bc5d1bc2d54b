#include "TestStation.h"

#include "app/IconMenu.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "users/LoginService.h"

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
        QTest::newRow("example") << "1,1,0,0,1,0,1,0,1"
                                 << QList<bool>{true, true, false, false, true, false, true, false, true};
        QTest::newRow("eight values") << "0,0,0,0,0,0,0,0" << QList<bool>(9, false);
        QTest::newRow("all") << "2,2,2,2,2,2,2,2,2" << QList<bool>(9, true);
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
        QCOMPARE(commands, (QList<int>{1100, 1200, 1001, 0, 1003, 1004, 1005, 1006, 0, 1008}));
        QCOMPARE(station[0].kind, IconMenuItem::Kind::Title);
        QCOMPARE(station[2].text, QStringLiteral(" Musica"));
        QCOMPARE(station[3].kind, IconMenuItem::Kind::Separator);

        const QList<IconMenuItem> users =
            buildIconMenu(QStringLiteral("Log-In System,-,Users Control,-,Users Logs"), 2000);
        commands.clear();
        for (const IconMenuItem& i : users)
            commands.append(i.command);
        QCOMPARE(commands, (QList<int>{2100, 2200, 0, 2002, 0, 2004}));
    }

    void loginAndLogoutLines()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2007, 12, 25), QTime(9, 5, 7)));
        auto station = t.station(&clock);
        station->LanguageBase = 1000;
        {
            LibraryDb db(station->folder(), station->config());
            QVERIFY(db.create());
            QVERIFY(db.insertUser(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("Locutora")));
        }
        LoginService login(*station);
        QCOMPARE(login.Login(QStringLiteral("ana"), QStringLiteral("wrong")),
                 LoginService::Result::WrongCredentials);
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        QCOMPARE(login.Login(QStringLiteral("  ana  "), QStringLiteral("pw")),
                 LoginService::Result::LoggedIn);
        QCOMPARE(login.currentUser().Id, QStringLiteral("ana     "));
        QCOMPARE(login.currentUser().trimmedCargo(), QStringLiteral("Locutora"));
        QVERIFY(!login.flags().granted(Permission::Music)); // a new user: nine "0"
        clock.advanceMs(60000);
        QVERIFY(login.DoLogin());
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        QVERIFY(!login.DoLogin());
        QCOMPARE(ActivityLog(station->folder()).readLines(QStringLiteral("ana"), QDate(2007, 12, 25)),
                 (QStringList{QStringLiteral("ana     ,Login,09:05:07, entro al sistema"),
                              QStringLiteral("ana     ,Login,09:06:07, salio del sistema")}));

        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263")),
                 LoginService::Result::LoggedIn);
        QVERIFY(login.flags().granted(Permission::AutoManual));
    }

    void brokenDatabaseIsReported()
    {
        TestStation t;
        t.writeFile(QStringLiteral("data/kelvaro.db"), QByteArray(4096, 'z'));
        auto station = t.station();
        LoginService login(*station);
        QString error;
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263"), &error),
                 LoginService::Result::Failed);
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
        QVERIFY(QDir().mkpath(logFile));
        LoginService login(*station);
        QString error;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("login of.*refused")));
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263"), &error),
                 LoginService::Result::Failed);
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
        QVERIFY(login.currentUser().Id.isEmpty());
        QVERIFY2(error.startsWith(Texts(1000)(OwnText::LoginNotRecorded)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("No se puede escribir el archivo")), qPrintable(error));

        QVERIFY(QDir().rmdir(logFile));
        QCOMPARE(login.Login(QStringLiteral("user"), QStringLiteral("40917263")),
                 LoginService::Result::LoggedIn);
        QVERIFY(QFile::remove(logFile));
        QVERIFY(QDir().mkpath(logFile));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("salio del sistema.*not written")));
        QVERIFY(login.DoLogin());
        QCOMPARE(login.state(), LoginService::State::LoggedOut);
    }
};

QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
