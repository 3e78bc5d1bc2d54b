// The shell's windows offscreen: the language window, logging in with Enter, the main window's
// menus, desktops and layouts.
#include "MusicStation.h"
#include "TestStation.h"

#include "app/LayoutStore.h"
#include "app/ui/AppController.h"
#include "app/ui/ClockWidget.h"
#include "app/ui/IconPopupMenu.h"
#include "app/ui/LanguageWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Theme.h"
#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "onair/AsRunFile.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "programming/ProgrammeFiles.h"
#include "programming/ui/FormatEditorWindow.h"
#include "programming/ui/WeeklyWindow.h"
#include "station/LanguageSetting.h"
#include "station/WindowNames.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "users/LoginService.h"
#include "users/UserStore.h"
#include "users/ui/LoginWindow.h"

#include "app/ui/DesktopFrame.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using kelvaro::test::TestStation;

namespace {
// The program on a test station: the station and its on-air runtime (null output), then the
// start-up controller over them.
struct Running
{
    explicit Running(const TestStation& t) : running(t) {}
    test::OnAirStation running;
};
struct TestProgram : Running, AppController
{
    explicit TestProgram(const TestStation& t) : Running(t), AppController(*running.station, *running.onAir)
    {
    }
};

std::unique_ptr<TestProgram> startedApp(const TestStation& t)
{
    RegWriteText(QStringLiteral("Lang"), 2000);
    auto app = std::make_unique<TestProgram>(t);
    app->station().initialise();
    app->start();
    return app;
}

const QString kAdminPassword = QStringLiteral("admin passphrase");

// Enter in a box of the login window; when the login asks for a new password (the built-in one
// was typed), the administrator's is set.
void pressEnter(QLineEdit* box)
{
    auto* login = qobject_cast<LoginWindow*>(box->window());
    QTest::keyClick(box, Qt::Key_Return);
    if (login && login->newPasswordFrame()->isVisible()) {
        login->newPasswordBox()->setText(kAdminPassword);
        login->repeatPasswordBox()->setText(kAdminPassword);
        QTest::keyClick(login->repeatPasswordBox(), Qt::Key_Return);
    }
}

// Logs the login window's id in with Enter. An empty password box gets the built-in password
// while the user still has it (the administrator's then replaces it), else the administrator's.
void logIn(AppController& app)
{
    LoginWindow* login = app.loginWindow();
    if (login->passwordBox()->text().isEmpty()) {
        const QString builtIn = QString::fromLatin1(LoginService::kBuiltInPassword);
        LibraryDb db(app.station().folder(), app.station().config());
        const bool hasBuiltIn =
            db.open() && UserStore(db).findUserByCredentials(login->idBox()->text(), builtIn);
        login->passwordBox()->setText(hasBuiltIn ? builtIn : kAdminPassword);
    }
    pressEnter(login->passwordBox());
}

QMdiSubWindow* subWindowOf(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p))
            return sub;
    return nullptr;
}

QMessageBox* openBox(QWidget* w)
{
    for (QMessageBox* box : w->findChildren<QMessageBox*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

int countOpen(MainWindow* main, const QString& name)
{
    int n = 0;
    for (QWidget* w : main->openWindows())
        n += w->objectName() == name;
    return n;
}

// The main server's format file, with one format so the format editor has something to edit.
QString writeFormats(AppController& app)
{
    const QString path = app.station().folder().formatFile(app.station().settings.MainServerCode);
    SalvaFMT(path, {{QStringLiteral("Pop"), FmtRec::paddedName(QStringLiteral("Hits")), false}});
    return path;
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

        LanguageWindow keyboard; // chosen with the keyboard: Ok is enabled too
        keyboard.show();
        QApplication::setActiveWindow(&keyboard);
        keyboard.list()->setFocus();
        QVERIFY(!keyboard.okButton()->isEnabled()); // the list's current row is no choice
        QTest::keyClick(keyboard.list(), Qt::Key_Down);
        QVERIFY(keyboard.okButton()->isEnabled());
        QTest::mouseClick(keyboard.okButton(), Qt::LeftButton);
        QVERIFY(keyboard.chosen().has_value());

        LanguageWindow closed;
        closed.show();
        closed.reject();
        QVERIFY(!closed.chosen());
    }

    void firstStartAsksForTheLanguage()
    {
        TestStation t;
        {
            TestProgram app(t);
            QSignalSpy ended(&app, &AppController::finished);
            app.start();
            QVERIFY(app.languageWindow());
            QVERIFY(!app.loginWindow());
            app.languageWindow()->reject(); // closed without "Ok"
            QCOMPARE(ended.size(), 1);
            QVERIFY(!app.loginWindow());
            QCOMPARE(RegReadText(QStringLiteral("Lang")), QString()); // nothing stored
        }
        TestProgram app(t);
        app.start();
        app.languageWindow()->list()->setCurrentRow(1);
        app.languageWindow()->okButton()->setEnabled(true);
        QTest::mouseClick(app.languageWindow()->okButton(), Qt::LeftButton);
        QCOMPARE(RegReadText(QStringLiteral("Lang")), QStringLiteral("2000"));
        QVERIFY(app.loginWindow() && app.loginWindow()->isVisible());
        QCOMPARE(app.station().texts()(TextId::LogIn), QStringLiteral("Log-In"));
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
        // The failed try, the new password in place of the built-in one, the login.
        const QStringList lines =
            ActivityLog(app->station().folder()).readLines(QStringLiteral("user"), QDate::currentDate());
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].contains(QStringLiteral("login.failed")));
        QVERIFY(lines[1].contains(QStringLiteral("user.password.first")));
        QVERIFY(lines[2].endsWith(QStringLiteral(", entro al sistema")));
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
        logIn(*app);
        MainWindow* main = app->mainWindow();
        QVERIFY(main);
        IconPopupMenu* station = main->stationMenu();
        QCOMPARE(station->action(menucommands::Music)->text(), QStringLiteral("Music"));
        QVERIFY(
            station->action(menucommands::Music)->isEnabled()); // every permission: the music window opens
        QCOMPARE(main->usersMenu()->action(menucommands::LogInOut)->text(), QStringLiteral("Log-out System"));
        main->usersMenu()->action(menucommands::LogInOut)->trigger(); // log out: the login window returns
        QVERIFY(app->loginWindow()->isVisible());
        QCOMPARE(app->login().state(), LoginService::State::LoggedOut);
        main->close();
    }

    void menusReadWholeAndGreyedEntriesLookDisabled()
    {
        applyConsoleTheme(*qApp);
        TestStation t;
        RegWriteText(QStringLiteral("Lang"), 1000);
        TestProgram app(t);
        app.station().initialise();
        app.start();
        logIn(app);
        IconPopupMenu* users = app.mainWindow()->usersMenu();
        users->setStripTitle(QStringLiteral("Usuarios"));
        QFont bold = users->font();
        bold.setBold(true);
        QVERIFY(users->sizeHint().height() >=
                QFontMetrics(bold).horizontalAdvance(QStringLiteral("Usuarios")) + 8);

        // The brightest text of a greyed entry is clearly darker than that of an enabled one.
        users->action(menucommands::Audit)->setEnabled(false); // greyed as for a user who may not
        users->popup(QPoint(0, 0));
        const QImage image = users->grab().toImage();
        const auto brightest = [&image, users](QAction* a) {
            int most = 0;
            const QRect r = users->actionGeometry(a);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    most = qMax(most, qGray(image.pixel(x, y)));
            return most;
        };
        QAction* enabled = users->action(menucommands::LogInOut);
        QAction* greyed = users->action(menucommands::Audit);
        QVERIFY(enabled->isEnabled() && !greyed->isEnabled());
        QVERIFY2(brightest(greyed) + 60 < brightest(enabled),
                 qPrintable(QStringLiteral("%1 vs %2").arg(brightest(greyed)).arg(brightest(enabled))));
        users->hide();
        app.mainWindow()->close();
        qApp->setPalette(QPalette());
    }

    // What a user may not open stays closed however it is asked for: its menu entry is greyed,
    // opening it by name gives nothing and a layout naming it passes it over.
    void windowsFollowTheUsersPermissions()
    {
        TestStation t;
        {
            LibraryDb db(StationFolder(t.root()), StationConfig());
            QVERIFY(db.create());
            QVERIFY(
                UserStore(db).insertUser(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("DJ")));
            UserRow ana =
                UserStore(db).findUserByCredentials(QStringLiteral("ana"), QStringLiteral("pw")).value();
            ana.Setting = QStringLiteral("0,0,0,0,1,0,0,0,0"); // hour blocks only
            QVERIFY(UserStore(db).updateUserPermissions(ana));
        }
        QVERIFY(LayoutStore(StationFolder(t.root()))
                    .SaveLayout(QStringLiteral("ana"), {{0, windowname::frmPrgComercial, 10, 10},
                                                        {0, windowname::frmPrgMus, 20, 20},
                                                        {1, windowname::frmGuide, 30, 30}}));
        auto app = startedApp(t);
        app->loginWindow()->idBox()->setText(QStringLiteral("ana"));
        app->loginWindow()->passwordBox()->setText(QStringLiteral("pw"));
        logIn(*app);
        MainWindow* main = app->mainWindow();
        QVERIFY(main);
        QStringList open;
        for (QWidget* w : main->openWindows())
            open.append(w->objectName());
        QCOMPARE(open, (QStringList{windowname::frmPrgMus, windowname::frmGuide}));
        QVERIFY(!main->openWindow(windowname::frmPrgComercial));
        QVERIFY(main->openWindow(windowname::frmFmtMusik)); // ana makes music programmes

        QHash<QString, bool> enabled;
        for (QAction* a : main->schedulesMenu()->actions()) {
            enabled.insert(a->text(), a->isEnabled());
            if (a->menu())
                for (QAction* sub : a->menu()->actions())
                    enabled.insert(sub->text(), sub->isEnabled());
        }
        QCOMPARE(enabled.value(QStringLiteral("Blocks")), true);
        QCOMPARE(enabled.value(QStringLiteral("FMT")), true);
        QCOMPARE(enabled.value(QStringLiteral("Prg. Commercial")), false);
        main->close();
    }

    void layoutsComeBackPerUserAndDesktop()
    {
        TestStation t;
        {
            LibraryDb db(StationFolder(t.root()), StationConfig());
            QVERIFY(db.create());
            QVERIFY(
                UserStore(db).insertUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("DJ")));
        }
        {
            auto app = startedApp(t);
            logIn(*app);
            MainWindow* main = app->mainWindow();
            main->setCurrentDesktop(1);
            QMdiSubWindow* sub = subWindowOf(main->openWindow(windowname::frmGuide));
            QVERIFY(sub);
            sub->move(40, 30);
            QCOMPARE(main->desktop(0)->subWindowList().size(), 0); // opened on the current desktop, B
            main->close();                                         // saves the layout
        }
        {
            auto app = startedApp(t);
            app->loginWindow()->idBox()->setText(QStringLiteral("bob"));
            app->loginWindow()->passwordBox()->setText(QStringLiteral("pw"));
            logIn(*app);
            QCOMPARE(app->mainWindow()->desktop(1)->subWindowList().size(), 0); // bob has his own (none)
            app->mainWindow()->close();
        }
        auto app = startedApp(t);
        logIn(*app);
        MainWindow* main = app->mainWindow();
        const QList<QMdiSubWindow*> onB = main->desktop(1)->subWindowList();
        QCOMPARE(onB.size(), 1);
        QCOMPARE(qobject_cast<DesktopFrame*>(onB[0]->widget())->content()->objectName(),
                 windowname::frmGuide);
        QCOMPARE(onB[0]->pos(), QPoint(40, 30));
        QCOMPARE(main->desktop(0)->subWindowList().size(), 0);
        QCOMPARE(main->CurrentDesktop(), 0);
        main->close();
        QVERIFY(LayoutStore(StationFolder(t.root())).LoadLayout(QStringLiteral("bob")).isEmpty());
    }
    void aWindowIsOpenOnceAndComesToTheFront()
    {
        TestStation t;
        auto app = startedApp(t);
        logIn(*app);
        MainWindow* main = app->mainWindow();
        QWidget* guide = main->openWindow(windowname::frmGuide);
        QMdiSubWindow* sub = subWindowOf(guide);
        QVERIFY(sub);
        // The program's own title strip, not the toolkit's frame.
        QVERIFY(sub->windowFlags() & Qt::FramelessWindowHint);
        auto* frame = qobject_cast<DesktopFrame*>(sub->widget());
        QVERIFY(frame);
        QCOMPARE(frame->caption()->text(), guide->windowTitle());
        QCOMPARE(frame->closeBox()->toolTip(), QStringLiteral("Close Window"));

        main->setCurrentDesktop(1);
        QCOMPARE(main->openWindow(windowname::frmGuide), guide); // the same window, not a copy
        QCOMPARE(main->CurrentDesktop(), 0);                     // shown where it is
        QCOMPARE(main->desktop(0)->activeSubWindow(), sub);
        QCOMPARE(countOpen(main, windowname::frmGuide), 1);
        frame->closeBox()->click();
        QCOMPARE(countOpen(main, windowname::frmGuide), 0);
        main->close();
    }

    void logoutClosesTheWindowsAndLoginOpensTheLayoutOnce()
    {
        TestStation t;
        auto app = startedApp(t);
        const QString formatFile = writeFormats(*app);
        logIn(*app);
        MainWindow* main = app->mainWindow();
        main->openWindow(windowname::frmGuide);
        auto* editor = qobject_cast<FormatEditorWindow*>(main->openWindow(windowname::frmFmtMusik));
        QVERIFY(editor);
        editor->formatsList()->setCurrentRow(0);
        editor->dropGenre(QStringLiteral("Rock")); // pending
        QVERIFY(editor->editor().pending());

        main->usersMenu()->action(menucommands::LogInOut)->trigger();
        QMessageBox* box = openBox(editor); // the editor asks before it closes
        QVERIFY(box);
        QCOMPARE(app->login().state(), LoginService::State::LoggedIn); // not out before the answer
        box->button(QMessageBox::No)->click();
        QCOMPARE(app->login().state(), LoginService::State::LoggedOut);
        QVERIFY(main->openWindows().isEmpty());
        QVERIFY(app->loginWindow()->isVisible());
        QVERIFY(!main->isEnabled()); // no commands while nobody is logged in
        QList<FmtRec> formats;
        LoadFmts(formatFile, formats);
        QCOMPARE(formats[0].sGeneros, QStringLiteral("Pop")); // "No" kept the file as it was

        // The layout was saved before the windows closed; logging in opens it once.
        QCOMPARE(LayoutStore(StationFolder(t.root())).LoadLayout(QStringLiteral("user")).size(), 2);
        logIn(*app);
        QVERIFY(main->isEnabled());
        QCOMPARE(countOpen(main, windowname::frmGuide), 1);
        QCOMPARE(countOpen(main, windowname::frmFmtMusik), 1);
        main->usersMenu()->action(menucommands::LogInOut)->trigger();
        logIn(*app);
        QCOMPARE(main->openWindows().size(), 2);
        QCOMPARE(LayoutStore(StationFolder(t.root())).LoadLayout(QStringLiteral("user")).size(), 2);
        main->close();
    }

    // The air outlives a logout: the ON AIR lamp stays lit and the next login's music window
    // shows the same player; quitting asks first, then ends the air, what it cuts logged as cut.
    void logoutLeavesTheAirAndQuittingAsks()
    {
        TestStation t;
        {
            test::MusicStation m(t);
            const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
            for (int i = 0; i < 6; ++i)
                m.addSong({pop, QStringLiteral("Artist %1").arg(i), QString(), 60});
            m.load(nullptr);
        }
        RegWriteText(QStringLiteral("Lang"), 2000);
        auto app = std::make_unique<TestProgram>(t);
        app->start();
        QSignalSpy ended(app.get(), &AppController::finished);
        logIn(*app);
        MainWindow* main = app->mainWindow();
        QVERIFY(main->openWindow(windowname::frmAire2));
        app->onAir().audio().engine(-1)->advance(44100); // a second of air
        MusicPlayout* player = app->onAir().desk().music();
        QVERIFY(player && app->onAir().Aire2OnAir);
        QVERIFY(main->onAirLamp()->property("lit").toBool());

        main->usersMenu()->action(menucommands::LogInOut)->trigger();
        QCOMPARE(app->login().state(), LoginService::State::LoggedOut);
        QVERIFY(main->openWindows().isEmpty());
        QVERIFY(app->onAir().Aire2OnAir); // no question, no silence
        QVERIFY(main->onAirLamp()->property("lit").toBool());
        logIn(*app);
        QCOMPARE(countOpen(main, windowname::frmAire2), 1); // the layout's, over the same player
        QCOMPARE(app->onAir().desk().music(), player);

        // Quitting asks while on air; No keeps everything as it was.
        QVERIFY(!main->close());
        QMessageBox* box = openBox(main);
        QVERIFY(box);
        box->button(QMessageBox::No)->click();
        QVERIFY(app->onAir().Aire2OnAir);
        QCOMPARE(countOpen(main, windowname::frmAire2), 1);
        QVERIFY(!main->close());
        openBox(main)->button(QMessageBox::Yes)->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QVERIFY(!app->onAir().Aire2OnAir);
        QCOMPARE(app->exitCode(), 0);
        const std::optional<AsRunFile::Day> day =
            AsRunFile::read(StationFolder(t.root()).asRunFile(app->station().clock().today()));
        QVERIFY(day && !day->items.isEmpty());
        QCOMPARE(day->items.last().note, QStringLiteral("cut"));
    }

    // SIGTERM (terminate()): no question; the air ends and the song on air is in the as-run, cut.
    void aSignalEndsTheAirInOrder()
    {
        TestStation t;
        {
            test::MusicStation m(t);
            const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
            for (int i = 0; i < 4; ++i)
                m.addSong({pop, QStringLiteral("Artist %1").arg(i), QString(), 60});
            m.load(nullptr);
        }
        RegWriteText(QStringLiteral("Lang"), 2000);
        auto app = std::make_unique<TestProgram>(t);
        app->start();
        QSignalSpy ended(app.get(), &AppController::finished);
        logIn(*app);
        QVERIFY(app->mainWindow()->openWindow(windowname::frmAire2));
        app->onAir().audio().engine(-1)->advance(44100); // a second of air
        const QString artist = app->onAir().desk().music()->nowPlaying().artist;
        app->terminate();
        QVERIFY(!openBox(app->mainWindow()));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(app->exitCode(), 0);
        const std::optional<AsRunFile::Day> day =
            AsRunFile::read(StationFolder(t.root()).asRunFile(app->station().clock().today()));
        QVERIFY(day && !day->items.isEmpty());
        QCOMPARE(day->items.last().artist, artist);
        QCOMPARE(day->items.last().note, QStringLiteral("cut"));
    }

    void exitAsksTheEditorsAndWaitsForTheAnswers()
    {
        TestStation t;
        auto app = startedApp(t);
        const QString formatFile = writeFormats(*app);
        QSignalSpy ended(app.get(), &AppController::finished);
        logIn(*app);
        MainWindow* main = app->mainWindow();
        auto* editor = qobject_cast<FormatEditorWindow*>(main->openWindow(windowname::frmFmtMusik));
        editor->formatsList()->setCurrentRow(0);
        editor->dropGenre(QStringLiteral("Rock"));
        auto* weekly = qobject_cast<WeeklyWindow*>(main->openWindow(windowname::frmPrgDiaria));
        QVERIFY(weekly);
        weekly->day(2)->setCurrentText(QStringLiteral("a,b")); // cannot be stored

        QVERIFY(!main->close()); // the editor's question comes first
        QVERIFY(main->isVisible());
        QMessageBox* box = openBox(editor);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Data changed. Do you want to save?"));
        box->button(QMessageBox::Yes)->click();
        QList<FmtRec> formats;
        LoadFmts(formatFile, formats);
        QCOMPARE(formats[0].sGeneros, QStringLiteral("Pop,Rock"));
        // The weekly window cannot save: it says why and stays, and so does the program.
        QVERIFY(openBox(weekly));
        QVERIFY(weekly->isVisible());
        QVERIFY(main->isVisible());
        QCOMPARE(ended.size(), 0);
        QCOMPARE(app->login().state(), LoginService::State::LoggedIn);
        openBox(weekly)->close();
        weekly->day(2)->setCurrentText(QStringLiteral("Random"));
        QVERIFY(main->close());
        QVERIFY(!main->isVisible());
        QTRY_COMPARE(ended.size(), 1);
    }

    // An exit or a logout stopped by a window that cannot save, then tried again, saves the layout
    // the operator had when it began: the windows the first try closed are in it.
    void anInterruptedExitKeepsTheWholeLayout_data()
    {
        QTest::addColumn<bool>("logout");
        QTest::newRow("exit") << false;
        QTest::newRow("logout") << true;
    }
    void anInterruptedExitKeepsTheWholeLayout()
    {
        QFETCH(bool, logout);
        TestStation t;
        auto app = startedApp(t);
        writeFormats(*app);
        logIn(*app);
        MainWindow* main = app->mainWindow();
        for (const QString& name : {QString(windowname::frmGuide), QString(windowname::frmPrgMus),
                                    QString(windowname::frmPrgDiaria), QString(windowname::frmFmtMusik)})
            QVERIFY(main->openWindow(name));
        subWindowOf(main->findWindow(windowname::frmGuide))->move(30, 20);
        auto* weekly = qobject_cast<WeeklyWindow*>(main->findWindow(windowname::frmPrgDiaria));
        weekly->day(0)->setCurrentText(QStringLiteral("x,y")); // cannot be stored
        const auto leave = [&] {
            if (logout)
                main->usersMenu()->action(menucommands::LogInOut)->trigger();
            else
                main->close();
        };
        leave(); // the guide and the hour blocks close, the weekly window asks
        QMessageBox* box = openBox(weekly);
        QVERIFY(box);
        box->button(QMessageBox::No)->click();
        QCOMPARE(main->openWindows().size(), 2);
        weekly->day(0)->setCurrentText(QStringLiteral("Random"));
        leave();
        QCOMPARE(app->login().state(), LoginService::State::LoggedOut); // quitting logs out too
        QStringList saved;
        for (const WindowPlace& p : LayoutStore(StationFolder(t.root())).LoadLayout(QStringLiteral("user"))) {
            saved.append(p.name);
            if (p.name == windowname::frmGuide)
                QCOMPARE(QPoint(p.left, p.top), QPoint(30, 20));
        }
        QCOMPARE(saved, (QStringList{windowname::frmGuide, windowname::frmPrgMus, windowname::frmPrgDiaria,
                                     windowname::frmFmtMusik}));
        if (logout) {
            logIn(*app);
            QCOMPARE(main->openWindows().size(), 4);
            main->close();
        }
    }

    // Windows a layout puts partly beyond the desktop come back within its view, as new ones open.
    void restoredWindowsStayWithinTheDesktop()
    {
        TestStation t;
        QVERIFY(LayoutStore(StationFolder(t.root()))
                    .SaveLayout(QStringLiteral("user"), {{0, windowname::frmPrgMus, 400, 552},
                                                         {1, windowname::frmGuide, 2000, 2000},
                                                         {0, windowname::frmPrgDiaria, -50, -80}}));
        auto app = startedApp(t);
        logIn(*app);
        MainWindow* main = app->mainWindow();
        QCOMPARE(main->openWindows().size(), 3);
        const QRect view(QPoint(0, 0), main->desktop(0)->viewport()->size());
        QVERIFY(view.width() > 300 && view.height() > 200);
        for (QWidget* w : main->openWindows()) {
            const QRect r = subWindowOf(w)->geometry();
            QVERIFY2(view.contains(r) || (r.topLeft() == QPoint(0, 0) && view.contains(r.topLeft())),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                    .arg(w->objectName())
                                    .arg(r.x())
                                    .arg(r.y())
                                    .arg(r.width())
                                    .arg(r.height())
                                    .arg(view.width())
                                    .arg(view.height())));
        }
        main->close();
    }

    // A login the activity log cannot record ends on the login window with the reason, in the
    // interface's language; nobody is logged in and the main window does not open.
    void aLoginTheLogCannotRecordIsRefused()
    {
        TestStation t;
        auto app = startedApp(t);
        const QString logFile =
            ActivityLog(app->station().folder()).filePath(QStringLiteral("user"), QDate::currentDate());
        QVERIFY(QDir().mkpath(logFile));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("login of.*refused")));
        logIn(*app);
        QVERIFY(!app->mainWindow());
        QCOMPARE(app->login().state(), LoginService::State::LoggedOut);
        QMessageBox* box = openBox(app->loginWindow());
        QVERIFY(box);
        QVERIFY2(box->text().startsWith(app->station().texts()(OwnText::LoginNotRecorded)),
                 qPrintable(box->text()));
        box->close();
        QVERIFY(QDir().rmdir(logFile));
        logIn(*app);
        QVERIFY(app->mainWindow() && app->mainWindow()->isVisible());
        app->mainWindow()->close();
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestMainWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainwindow.moc"
