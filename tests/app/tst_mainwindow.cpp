// The shell's windows offscreen: the language window, logging in with Enter, the main window's
// menus, desktops and layouts.
#include "TestStation.h"

#include "app/LanguageSetting.h"
#include "app/LayoutStore.h"
#include "app/ui/AppController.h"
#include "app/ui/ClockWidget.h"
#include "app/ui/IconPopupMenu.h"
#include "app/ui/LanguageWindow.h"
#include "app/ui/MainWindow.h"
#include "onair/audio/AudioSystem.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "users/LoginService.h"
#include "users/ui/LoginWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using kelvaro::test::TestStation;

namespace {
std::unique_ptr<AppController> startedApp(const TestStation& t)
{
    RegWriteText(QStringLiteral("Lang"), 2000);
    auto app = std::make_unique<AppController>(
        t.root(), std::make_unique<audio::AudioSystem>(audio::AudioSystem::Kind::NullManual));
    app->station().initialise();
    app->start();
    return app;
}

void pressEnter(QLineEdit* box)
{
    QTest::keyClick(box, Qt::Key_Return);
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void languageWindow()
    {
        LanguageWindow w;
        QVERIFY(!w.okButton()->isEnabled());
        QCOMPARE(w.list()->count(), 2);
        const QRect english = w.list()->visualItemRect(w.list()->item(1));
        w.show();
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, english.center());
        QVERIFY(w.okButton()->isEnabled());
        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QCOMPARE(w.chosen(), std::optional<int>(2000));

        LanguageWindow closed;
        closed.show();
        closed.reject();
        QVERIFY(!closed.chosen());
    }

    void firstStartAsksForTheLanguage()
    {
        TestStation t;
        {
            AppController app(t.root(),
                              std::make_unique<audio::AudioSystem>(audio::AudioSystem::Kind::NullManual));
            QSignalSpy ended(&app, &AppController::finished);
            app.start();
            QVERIFY(app.languageWindow());
            QVERIFY(!app.loginWindow());
            app.languageWindow()->reject(); // closed without "Ok"
            QCOMPARE(ended.size(), 1);
            QVERIFY(!app.loginWindow());
            QCOMPARE(RegReadText(QStringLiteral("Lang")), QString()); // nothing stored
        }
        AppController app(t.root(),
                          std::make_unique<audio::AudioSystem>(audio::AudioSystem::Kind::NullManual));
        app.start();
        app.languageWindow()->list()->setCurrentRow(1);
        app.languageWindow()->okButton()->setEnabled(true);
        QTest::mouseClick(app.languageWindow()->okButton(), Qt::LeftButton);
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QStringLiteral("2000"));
        QVERIFY(app.loginWindow() && app.loginWindow()->isVisible());
        QCOMPARE(app.station().GetText(9), QStringLiteral("Log-In"));
        QVERIFY(QFile::exists(t.file(QStringLiteral("data/ops.dat")))); // the login window saves it
    }

    void enterLogsInAndShowsTheMainWindow()
    {
        TestStation t;
        auto app = startedApp(t);
        QVERIFY(app);
        LoginWindow* login = app->loginWindow();
        QVERIFY(login->isVisible());
        QCOMPARE(login->idBox()->text(), QStringLiteral("user"));

        login->passwordBox()->setText(QStringLiteral("nope"));
        pressEnter(login->passwordBox());
        QVERIFY(!login->problemLine()->text().isEmpty());
        QVERIFY(!app->mainWindow());

        login->idBox()->setText(QStringLiteral("user"));
        login->passwordBox()->setText(QStringLiteral("40917263"));
        pressEnter(login->passwordBox());
        QVERIFY(app->mainWindow());
        QVERIFY(app->mainWindow()->isVisible());
        QVERIFY(!login->isVisible());
        QCOMPARE(app->mainWindow()->userLabel()->text(), QStringLiteral("Administrador"));
        QCOMPARE(ActivityLog(app->station().folder())
                     .readLines(QStringLiteral("user"), QDate::currentDate())
                     .size(),
                 1);
        // The clock shows the time with the English date pattern.
        QVERIFY(app->mainWindow()->clock()->text().contains(
            QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d [A-Z][a-z]{2}-\\d\\d-\\d{4}$"))));
        app->mainWindow()->close();
    }

    void menusFollowTheTextsAndPermissions()
    {
        TestStation t;
        auto app = startedApp(t);
        QVERIFY(app);
        pressEnter(app->loginWindow()->passwordBox());
        MainWindow* main = app->mainWindow();
        QVERIFY(main);
        IconPopupMenu* station = main->stationMenu();
        QCOMPARE(station->action(menucommands::Music)->text(), QStringLiteral("Music"));
        QVERIFY(!station->action(menucommands::Music)->isEnabled()); // its window comes with a later part
        QCOMPARE(main->usersMenu()->action(menucommands::LogInOut)->text(), QStringLiteral("Log-out System"));
        main->usersMenu()->action(menucommands::LogInOut)->trigger(); // log out: the login window returns
        QVERIFY(app->loginWindow()->isVisible());
        QCOMPARE(app->login().state(), LoginService::State::LoggedOut);
        main->close();
    }

    void layoutsComeBackPerUserAndDesktop()
    {
        TestStation t;
        {
            LibraryDb db(StationFolder(t.root()), StationConfig());
            QVERIFY(db.create());
            QVERIFY(db.insertUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("DJ")));
        }
        {
            auto app = startedApp(t);
            pressEnter(app->loginWindow()->passwordBox());
            MainWindow* main = app->mainWindow();
            main->setCurrentDesktop(1);
            QMdiSubWindow* sub =
                qobject_cast<QMdiSubWindow*>(main->openWindow(QStringLiteral("frmGuide"))->parentWidget());
            QVERIFY(sub);
            sub->move(40, 30);
            QCOMPARE(main->desktop(0)->subWindowList().size(), 0); // opened on the current desktop, B
            main->close();                                         // saves the layout
        }
        {
            auto app = startedApp(t);
            app->loginWindow()->idBox()->setText(QStringLiteral("bob"));
            app->loginWindow()->passwordBox()->setText(QStringLiteral("pw"));
            pressEnter(app->loginWindow()->passwordBox());
            QCOMPARE(app->mainWindow()->desktop(1)->subWindowList().size(), 0); // bob has his own (none)
            app->mainWindow()->close();
        }
        auto app = startedApp(t);
        pressEnter(app->loginWindow()->passwordBox());
        MainWindow* main = app->mainWindow();
        const QList<QMdiSubWindow*> onB = main->desktop(1)->subWindowList();
        QCOMPARE(onB.size(), 1);
        QCOMPARE(onB[0]->widget()->objectName(), QStringLiteral("frmGuide"));
        QCOMPARE(onB[0]->pos(), QPoint(40, 30));
        QCOMPARE(main->desktop(0)->subWindowList().size(), 0);
        QCOMPARE(main->CurrentDesktop(), 0);
        main->close();
        QVERIFY(LayoutStore(StationFolder(t.root())).LoadLayout(QStringLiteral("bob")).isEmpty());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestMainWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainwindow.moc"
