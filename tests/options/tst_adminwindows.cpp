// The administration windows offscreen: who reaches the options dialog and its users page, what
// closing it untouched writes, the spinners' typed text, the audit viewer and the weather window.
#include "HttpStub.h"
#include "TestStation.h"

#include "app/IconMenu.h"
#include "app/ui/AppController.h"
#include "app/ui/IconPopupMenu.h"
#include "app/ui/MainWindow.h"
#include "controls/ui/Messages.h"
#include "options/OptionControls.h"
#include "options/ui/OptionsWindow.h"
#include "options/ui/UpDownField.h"
#include "options/ui/UsersPage.h"
#include "station/LanguageSetting.h"
#include "station/WindowNames.h"
#include "users/UserAdmin.h"
#include "users/ui/AuditWindow.h"
#include "users/ui/LoginWindow.h"
#include "weather/ui/WeatherWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using kelvaro::test::TestStation;

namespace {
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

// The program started on the station, logged in as id.
std::unique_ptr<TestProgram> loggedIn(const TestStation& t, const QString& id, const QString& password)
{
    RegWriteText(QStringLiteral("Lang"), 2000);
    auto app = std::make_unique<TestProgram>(t);
    app->start();
    if (!app->loginWindow())
        return app;
    app->loginWindow()->idBox()->setText(id);
    app->loginWindow()->passwordBox()->setText(password);
    QTest::keyClick(app->loginWindow()->passwordBox(), Qt::Key_Return);
    if (app->loginWindow()->newPasswordFrame()->isVisible()) {
        // The built-in password: a new one is set before the login is done.
        app->loginWindow()->newPasswordBox()->setText(QStringLiteral("a new passphrase"));
        app->loginWindow()->repeatPasswordBox()->setText(QStringLiteral("a new passphrase"));
        QTest::keyClick(app->loginWindow()->repeatPasswordBox(), Qt::Key_Return);
    }
    return app;
}

// Users made by the full administrator: flags as Usrs.Setting stores them.
void addUser(Station& s, const QString& id, const QString& setting)
{
    UserAdmin admin(s.folder(), s.config(), Actor::commandLine(QStringLiteral("test")), s.clock());
    QVERIFY(!admin.load());
    QVERIFY(!admin.create(id, QStringLiteral("password1"), QStringLiteral("c")));
    QVERIFY(!admin.setFlags(PermissionFlags::fromSetting(setting)));
    QVERIFY(!admin.save());
}

// A station with the seeded administrator and a user of the given flags.
void addUser(const TestStation& t, const QString& id, const QString& flags)
{
    Station s(t.root());
    UserAdmin admin(s.folder(), s.config(), Actor::commandLine(QStringLiteral("test")), s.clock());
    QVERIFY(!admin.load());
    QVERIFY(!admin.create(id, QStringLiteral("password1"), QStringLiteral("Staff")));
    admin.select(admin.indexOf(id));
    QVERIFY(!admin.setFlags(PermissionFlags::fromSetting(flags)));
    QVERIFY(!admin.save());
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int countOpen(MainWindow* main, const QString& name)
{
    int n = 0;
    for (QWidget* w : main->openWindows())
        n += w->objectName() == name;
    return n;
}

QTreeWidgetItem* treeEntry(OptionsWindow* w, OptionsWindow::Page p)
{
    for (QTreeWidgetItemIterator it(w->tree()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == int(p))
            return *it;
    return nullptr;
}
} // namespace

class TestAdminWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // General options need flag 3 and show no users page without flag 2; user control needs
    // flag 2 and opens the dialog on its users page; the dialog opens once.
    void permissionsDecideTheDialog()
    {
        TestStation t;
        QVERIFY(t.station()->initialise());
        addUser(t, QStringLiteral("opts"), QStringLiteral("0,0,0,1,0,0,0,0,0"));
        addUser(t, QStringLiteral("admin"), QStringLiteral("0,0,1,0,0,0,0,0,0"));
        {
            auto app = loggedIn(t, QStringLiteral("opts"), QStringLiteral("password1"));
            MainWindow* main = app->mainWindow();
            QVERIFY(main);
            QVERIFY(main->stationMenu()->action(menucommands::GeneralOptions)->isEnabled());
            QVERIFY(!main->usersMenu()->action(menucommands::UserControl)->isEnabled());
            main->dispatch(menucommands::UserControl);
            QCOMPARE(countOpen(main, windowname::OpcGenerales), 0);
            main->dispatch(menucommands::GeneralOptions);
            auto* options = qobject_cast<OptionsWindow*>(main->findWindow(windowname::OpcGenerales));
            QVERIFY(options);
            QVERIFY(!options->hasPage(OptionsWindow::Page::Users));
            QVERIFY(!options->usersPage());
            main->dispatch(menucommands::GeneralOptions);
            QCOMPARE(countOpen(main, windowname::OpcGenerales), 1);
            main->close();
        }
        auto app = loggedIn(t, QStringLiteral("admin"), QStringLiteral("password1"));
        MainWindow* main = app->mainWindow();
        QVERIFY(main);
        QVERIFY(!main->stationMenu()->action(menucommands::GeneralOptions)->isEnabled());
        QVERIFY(main->usersMenu()->action(menucommands::UserControl)->isEnabled());
        main->dispatch(menucommands::UserControl);
        auto* options = qobject_cast<OptionsWindow*>(main->findWindow(windowname::OpcGenerales));
        QVERIFY(options);
        QCOMPARE(options->currentPage(), OptionsWindow::Page::Users);
        QVERIFY(treeEntry(options, OptionsWindow::Page::Servers)->isDisabled());
        QVERIFY(!treeEntry(options, OptionsWindow::Page::Users)->isDisabled());
        main->close();
    }

    // Closing the dialog untouched leaves ops.dat and dtsrv.dat as they were; a typed spinner text
    // it does not take shows the value again; one sound output: warning, no Cue.
    void untouchedDialog()
    {
        TestStation t;
        QVERIFY(t.station()->initialise());
        t.writeServers({{QStringLiteral("Srv-01"), QStringLiteral("One"), {}, QStringLiteral("/m"), 0}});
        QByteArray ops = bytesOf(t.file(QStringLiteral("data/ops.dat")));
        ops[40] = '\x01'; // a reserved byte
        t.writeFile(QStringLiteral("data/ops.dat"), ops);
        // Slot padding a rewrite would clear.
        const QByteArray servers = bytesOf(t.file(QStringLiteral("data/dtsrv.dat"))) + QByteArray(20, '\x7f');
        t.writeFile(QStringLiteral("data/dtsrv.dat"), servers);
        auto app = loggedIn(t, QStringLiteral("user"), QStringLiteral("40917263"));
        MainWindow* main = app->mainWindow();
        QVERIFY(main);
        auto* options = qobject_cast<OptionsWindow*>(main->openWindow(windowname::OpcGenerales));
        QVERIFY(options);
        QCOMPARE(options->serverList()->count(), 1);
        QVERIFY(!options->oneOutputWarning()->isHidden());
        QVERIFY(!options->list(QStringLiteral("cboCue"))->isEnabled());

        UpDownField* block = options->spinner(QStringLiteral("UDBloque"));
        for (const char* typed : {"abc", "7", "300", "-1"}) {
            block->box()->setText(QLatin1String(typed));
            Q_EMIT block->box()->editingFinished();
            QCOMPARE(block->box()->text(), QStringLiteral("15"));
        }
        closeWorkingWindow(options);
        QTRY_COMPARE(countOpen(main, windowname::OpcGenerales), 0);
        QCOMPARE(bytesOf(t.file(QStringLiteral("data/ops.dat"))), ops);
        QCOMPARE(bytesOf(t.file(QStringLiteral("data/dtsrv.dat"))), servers);
        main->close();
    }

    // The users page: the seeded administrator's boxes greyed; a click turns them into ticks.
    void usersPageBoxes()
    {
        TestStation t;
        QVERIFY(t.station()->initialise());
        auto app = loggedIn(t, QStringLiteral("user"), QStringLiteral("40917263"));
        MainWindow* main = app->mainWindow();
        main->dispatch(menucommands::UserControl);
        auto* options = qobject_cast<OptionsWindow*>(main->findWindow(windowname::OpcGenerales));
        QVERIFY(options && options->usersPage());
        UsersPage* page = options->usersPage();
        page->selectUser(0);
        QVERIFY(page->allChoice()->isChecked());
        for (int i = 0; i < 9; ++i)
            QCOMPARE(page->box(i)->checkState(), Qt::PartiallyChecked);
        page->box(4)->click();
        for (int i = 0; i < 9; ++i)
            QCOMPARE(page->box(i)->checkState(), Qt::Checked);
        QVERIFY(!page->allChoice()->isChecked());
        main->close();
    }

    // The audit viewer: a user's days newest first, a day's rows arriving from the reader.
    void auditViewer()
    {
        TestStation t;
        t.writeFile(QStringLiteral("data/ana&24-12-2007.bck"),
                    "ana     ,Login,09:00:00, entro al sistema\r\n");
        t.writeFile(QStringLiteral("data/ana&25-12-2007.bck"), "ana     ,Login,10:00:00, entro al sistema\r\n"
                                                               "ana     ,Musica,10:01:00, A song\r\n");
        t.writeFile(QStringLiteral("data/anabel&26-12-2007.bck"), "x");
        AuditWindow w(StationFolder(t.root()), {QStringLiteral("ana"), QStringLiteral("anabel")},
                      Texts(2000));
        QCOMPARE(w.users()->item(0)->text(), QStringLiteral("(All users)"));
        w.users()->setCurrentRow(1);
        QCOMPARE(w.days()->count(), 2);
        QCOMPARE(w.days()->item(0)->text(), QStringLiteral("25-12-2007"));
        QSignalSpy shown(&w, &AuditWindow::dayShown);
        w.days()->setCurrentRow(0);
        QVERIFY(shown.wait(5000));
        QCOMPARE(w.log()->topLevelItemCount(), 2);
        QCOMPARE(w.log()->topLevelItem(1)->text(2), QStringLiteral("A song"));
        QCOMPARE(w.log()->topLevelItem(0)->text(2), QStringLiteral("logged in")); // in the viewer's language
        QCOMPARE(w.title()->text(), QStringLiteral("Log to  ana  25-12-2007"));
        // Every user's lines of a day, in the order they happened.
        w.users()->setCurrentRow(0);
        QCOMPARE(w.days()->item(0)->text(), QStringLiteral("26-12-2007"));
    }

    // The users page and the options as a user with no rights and as one who may only manage
    // users: what they may not do is not in the windows, and the core refuses it.
    void forbiddenIsAbsentAndRefused()
    {
        TestStation t;
        QVERIFY(t.station()->initialise());
        {
            auto s = t.station();
            addUser(*s, QStringLiteral("nobody"), QStringLiteral("0,0,0,0,0,0,0,0,0"));
            addUser(*s, QStringLiteral("mgr"), QStringLiteral("0,0,1,0,0,0,0,0,0"));
            addUser(*s, QStringLiteral("dj"), QStringLiteral("1,1,0,0,0,0,0,0,1"));
        }
        {
            auto app = loggedIn(t, QStringLiteral("nobody"), QStringLiteral("password1"));
            MainWindow* main = app->mainWindow();
            QVERIFY(main);
            QVERIFY(!main->openWindow(windowname::OpcGenerales));
            QVERIFY(!main->openWindow(windowname::frmAuditor));
            QVERIFY(!main->openWindow(windowname::frmGeneros));
            main->close();
        }
        auto app = loggedIn(t, QStringLiteral("mgr"), QStringLiteral("password1"));
        MainWindow* main = app->mainWindow();
        QVERIFY(main);
        QVERIFY(main->openWindow(windowname::frmAuditor));
        auto* options = qobject_cast<OptionsWindow*>(main->openWindow(windowname::OpcGenerales));
        QVERIFY(options && options->usersPage());
        QCOMPARE(options->currentPage(), OptionsWindow::Page::Users);
        // The station's options are not theirs: their pages cannot be reached, the core refuses.
        for (int i = 0; i < options->tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = options->tree()->topLevelItem(i);
            QCOMPARE(item->isDisabled(),
                     OptionsWindow::Page(item->data(0, Qt::UserRole).toInt()) != OptionsWindow::Page::Users);
        }
        QVERIFY(!options->session().setSpinner(*options::spinner(QStringLiteral("UDBloque")), 30));

        UsersPage* page = options->usersPage();
        UserAdmin& admin = *options->session().users();
        // The full administrator: nothing to change, nothing to remove.
        page->selectUser(admin.indexOf(QStringLiteral("user")));
        QVERIFY(!page->deleteButton()->isEnabled());
        QVERIFY(!page->passwordButton()->isEnabled());
        QVERIFY(!page->permissionFrame()->isEnabled());
        QVERIFY(admin.remove(admin.indexOf(QStringLiteral("user"))));
        // Themselves: not removed, and the page says so before any question.
        page->selectUser(admin.indexOf(QStringLiteral("mgr")));
        QVERIFY(!page->deleteButton()->isEnabled());
        // A user with less: only the flag they hold can be given.
        page->selectUser(admin.indexOf(QStringLiteral("nobody")));
        QVERIFY(page->permissionFrame()->isEnabled());
        QVERIFY(!page->allChoice()->isEnabled());
        for (int i = 0; i < 9; ++i)
            QCOMPARE(page->box(i)->isEnabled(), i == int(Permission::ManageUsers));
        QVERIFY(admin.setBox(int(Permission::Music), true));
        // One holding flags they lack (dj): out of their reach.
        page->selectUser(admin.indexOf(QStringLiteral("dj")));
        QVERIFY(!page->deleteButton()->isEnabled());
        QVERIFY(!page->permissionFrame()->isEnabled());
        closeWorkingWindow(options);
        main->close();
    }

    // The weather window: tmUpdate at 65,535 ms; the values of a fetch with their labels.
    void weatherWindow()
    {
        TestStation t;
        test::HttpStub stub;
        const QByteArray page =
            "<FONT CLASS='GENXHcityInfo'><B>Quito</B><FONT CLASS='GENXHobs1'>72&deg;F</FONT>"
            "Humidity: 40%<BR>";
        stub.serve(QStringLiteral("/check"), {});
        stub.serve(QStringLiteral("/weather/oap/QXTR00042"),
                   {test::HttpStub::Reply::Kind::Normal, 200, page});
        QSettings conf(t.file(QStringLiteral("data/kelvaro.conf")), QSettings::IniFormat);
        conf.setValue(QStringLiteral("weather/provider"), QStringLiteral("page")); // not the keyless default
        conf.setValue(QStringLiteral("hosts/weather"), stub.base());
        conf.setValue(QStringLiteral("hosts/connectivityCheck"), stub.base() + QStringLiteral("/check"));
        conf.setValue(QStringLiteral("services/weatherKey"), QStringLiteral("k"));
        conf.sync();
        Station s(t.root());
        s.LanguageBase = 2000;
        s.weather.LocationCode = QStringLiteral("QXTR00042");
        WeatherWindow w(s);
        QCOMPARE(w.updateTimer()->interval(), 65535);
        QVERIFY(w.updateTimer()->isActive());
        QTRY_COMPARE(w.label(QStringLiteral("lbTemp"))->text(), QStringLiteral("72ºF"));
        QCOMPARE(w.label(QStringLiteral("lbCity"))->text(), QStringLiteral("Quito"));
        QCOMPARE(w.label(QStringLiteral("lbHumedad"))->text(), QStringLiteral("Humidity: 40%"));
        QVERIFY(w.label(QStringLiteral("lbNotInternet"))->isHidden());
    }
};

QTEST_MAIN(TestAdminWindows)
#include "tst_adminwindows.moc"
