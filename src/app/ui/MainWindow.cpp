/*
 * Builds the frameless main window from three parts: an upper bar of menu buttons, user caption,
 * desktop switches, weather, mixer and on-air lamp; two QMdiArea desktops in a stack, one of them
 * shown; and a lower bar with the guide link and the clock. Working windows come from the window
 * catalogue, are wrapped in a DesktopFrame and are found again by their content's object name, and
 * openWindow and LoadLayout open a name only when no window has it yet. Login enables entries by
 * the user's flags and restores the saved layout. Logout and quit save the layout and close the
 * windows in turn, and quit then ends the air before the window closes; m_closing and m_quitting
 * stop a second round while one is pending.
 */
#include "MainWindow.h"

#include "ClockWidget.h"
#include "DesktopFrame.h"
#include "IconPopupMenu.h"

#include "app/InTurn.h"
#include "base/Logging.h"
#include "controls/ui/AirView.h"
#include "controls/ui/ClickLabel.h"
#include "controls/ui/ClosesAsking.h"
#include "controls/ui/ImageList.h"
#include "controls/ui/Messages.h"
#include "controls/ui/Pictures.h"
#include "controls/ui/Style.h"
#include "controls/ui/WindowCatalogue.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "station/Station.h"
#include "station/WindowNames.h"
#include "users/LoginService.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvaro::ui {

namespace {
QToolButton* pictureButton(const QPixmap& picture, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(QIcon(picture));
    b->setIconSize(picture.size());
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

MainWindow::MainWindow(Station& station, const LoginService& login, OnAirRuntime& onAir,
                       const WindowCatalogue& windows, QWidget* parent)
    : QWidget(parent), m_station(station), m_login(login), m_onAir(onAir), m_windows(windows)
{
    setObjectName(windowname::frmMain);
    setWindowTitle(QStringLiteral("Kelvaro"));
    // Frameless: the upper bar carries its own minimise and close labels.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_stack = new QStackedWidget(this);
    // Desktops 0 and 1 sit at the same stack indices, so m_current also serves as the stack index.
    for (int i = 0; i < 2; ++i) {
        m_desktops[i] = new QMdiArea(m_stack);
        m_desktops[i]->setObjectName(i == 0 ? QStringLiteral("DesktopA") : QStringLiteral("DesktopB"));
        m_desktops[i]->setBackground(Qt::black);
        m_stack->addWidget(m_desktops[i]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildUpperBar());
    layout->addWidget(m_stack, 1);
    layout->addWidget(buildLowerBar());

    // The c < 2000 tests below take commands under 2000 to belong to the station menu and the rest
    // to the users menu.
    m_stationMenu = new IconPopupMenu(buildIconMenu(text(TextId::StationMenuEntries), 1000), this);
    m_usersMenu = new IconPopupMenu(buildIconMenu(text(TextId::UsersMenuEntries), 2000), this);
    connect(m_stationMenu, &IconPopupMenu::command, this, &MainWindow::dispatch);
    connect(m_usersMenu, &IconPopupMenu::command, this, &MainWindow::dispatch);
    // Entries whose windows this program does not have yet stay disabled.
    for (const auto& [c, name] : commandWindows())
        if (QAction* a = c < 2000 ? m_stationMenu->action(c) : m_usersMenu->action(c))
            a->setEnabled(m_windows.has(name));

    m_schedulesMenu = new QMenu(this);
    QMenu* music = m_schedulesMenu->addMenu(text(TextId::MusicProgramme));
    // Each schedules entry is kept with its window name in m_scheduleEntries so that enableEntries
    // can later set it by the user's permissions. Here, only whether the catalogue has the window
    // counts.
    const auto entry = [this](QMenu* menu, const QString& caption, const QString& window) {
        QAction* a = menu->addAction(caption);
        a->setEnabled(m_windows.has(window));
        connect(a, &QAction::triggered, this, [this, window] { openWindow(window); });
        m_scheduleEntries.append({a, window});
    };
    entry(music, QStringLiteral("FMT"), windowname::frmFmtMusik);
    entry(music, text(TextId::Weekly), windowname::frmPrgDiaria);
    entry(music, text(TextId::Blocks), windowname::frmPrgMus);
    entry(m_schedulesMenu, text(TextId::CommercialProgramme), windowname::frmPrgComercial);

    setCurrentDesktop(0);
    // The lamp follows the air at once and blinks with the dead-air alarm.
    connect(&m_onAir.desk(), &OnAirDesk::airChanged, this, &MainWindow::showAir);
    m_airTimer = new QTimer(this);
    m_airTimer->setInterval(500);
    // Every 500 ms the blink phase flips. showAir uses the phase only while the dead-air alarm is
    // set, so the lamp is then on for 500 ms and off for 500 ms.
    connect(m_airTimer, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        showAir();
    });
    m_airTimer->start();
    showAir();

    // A file or table the station found damaged (at start-up, or as the air reads it): told once.
    connect(&m_station.damageNotes(), &DamageNotes::fileDamaged, this, &MainWindow::showDamage);
    // Queued so that notes gathered before this window existed are shown once the event loop runs,
    // after construction has finished.
    QMetaObject::invokeMethod(this, &MainWindow::showDamage, Qt::QueuedConnection);
}

void MainWindow::showAir()
{
    const OnAirDesk& desk = m_onAir.desk();
    const bool alarm = desk.deadAirAlarm();
    // With the alarm set, the lamp follows the blink phase whatever plays; without it, the lamp is
    // lit only while something is on air.
    const bool lit = alarm ? m_blinkOn : desk.somethingOnAir();
    style::setState(m_onAirLamp, "lit", lit);
    m_deadAir->setVisible(alarm);
}

void MainWindow::showDamage()
{
    DamageNotes& notes = m_station.damageNotes();
    for (const DamageNote& first : notes.takeUnshown())
        showMessage(this, m_station.texts(), QStringLiteral("Kelvaro"),
                    notes.noticeText(m_station.texts(), first), QMessageBox::Warning);
}

QString MainWindow::text(TextId id) const
{
    return m_station.texts()(id);
}

QWidget* MainWindow::buildUpperBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("upperBar"));
    // The bar's pictures are picked by the language. The station and schedules buttons start
    // disabled and get other pictures, and are enabled, in applyLogin.
    const int lang = m_station.LanguageBase;
    m_stationButton = pictureButton(GetPicture(lang, 16), bar);
    m_stationButton->setEnabled(false);
    m_schedulesButton = pictureButton(GetPicture(lang, 18), bar);
    m_schedulesButton->setEnabled(false);
    m_usersButton = pictureButton(GetPicture(lang, 19), bar);
    connect(m_stationButton, &QToolButton::clicked, this,
            [this] { showMenu(m_stationMenu, TextId::StationMenuTitle, m_stationButton); });
    connect(m_schedulesButton, &QToolButton::clicked, this, [this] {
        m_schedulesMenu->popup(m_schedulesButton->mapToGlobal(QPoint(0, m_schedulesButton->height())));
    });
    connect(m_usersButton, &QToolButton::clicked, this,
            [this] { showMenu(m_usersMenu, TextId::UsersMenuTitle, m_usersButton); });

    auto* userIcon = new QLabel(bar);
    userIcon->setPixmap(ImageList::icon(QStringLiteral("user1")).pixmap(16, 16));
    m_userLabel = new QLabel(QStringLiteral("Desconocido"), bar);
    m_userLabel->setObjectName(QStringLiteral("lbUser"));
    for (int i = 0; i < 2; ++i) {
        m_desktopLabels[i] = new ClickLabel(m_station.texts()(TextId::DesktopA, i), bar);
        connect(m_desktopLabels[i], &ClickLabel::released, this, [this, i] { setCurrentDesktop(i); });
    }
    auto* weather = new ClickLabel(text(TextId::WeatherMonitor), bar);
    weather->setObjectName(QStringLiteral("lbWeather"));
    // Enabled by the catalogue alone; opening it still goes through mayOpen in openWindow.
    weather->setEnabled(m_windows.has(windowname::frmWeather));
    connect(weather, &ClickLabel::released, this, [this] { openWindow(windowname::frmWeather); });
    m_mixerLabel = new ClickLabel(QStringLiteral("Mixer"), bar);
    m_mixerLabel->setObjectName(QStringLiteral("lbMixer"));
    m_mixerLabel->setEnabled(false); // until a user who may open it logs in
    connect(m_mixerLabel, &ClickLabel::released, this, [this] { openWindow(windowname::frmMixer); });
    m_onAirLamp = new QLabel(QStringLiteral("● ON AIR"), bar);
    m_onAirLamp->setObjectName(QStringLiteral("lbOnAir"));
    style::setRole(m_onAirLamp, "onAirLamp");
    m_onAirLamp->setToolTip(QStringLiteral("Aire"));
    m_deadAir = new QLabel(m_station.texts()(OwnText::DeadAirAlarm), bar);
    m_deadAir->setObjectName(QStringLiteral("lbDeadAir"));
    m_deadAir->hide();
    auto* minimise = new ClickLabel(QStringLiteral("-"), bar);
    auto* close = new ClickLabel(QStringLiteral("x"), bar);
    connect(minimise, &ClickLabel::released, this, &QWidget::showMinimized);
    // Closing goes through closeEvent, which turns it into quit() unless a quit has already
    // finished.
    connect(close, &ClickLabel::released, this, &QWidget::close);

    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(6, 4, 6, 4);
    l->setSpacing(8);
    l->addWidget(m_stationButton);
    l->addWidget(m_schedulesButton);
    l->addWidget(m_usersButton);
    l->addSpacing(12);
    l->addWidget(userIcon);
    l->addWidget(m_userLabel);
    l->addSpacing(24);
    l->addWidget(m_desktopLabels[0]);
    l->addWidget(m_desktopLabels[1]);
    l->addStretch();
    l->addWidget(weather);
    l->addWidget(m_mixerLabel);
    l->addSpacing(16);
    l->addWidget(m_deadAir);
    l->addWidget(m_onAirLamp);
    l->addSpacing(16);
    l->addWidget(minimise);
    l->addWidget(close);
    return bar;
}

QWidget* MainWindow::buildLowerBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lowerBar"));
    auto* help = new ClickLabel(text(TextId::QuickGuide), bar);
    help->setObjectName(QStringLiteral("lbGuide"));
    auto* helpIcon = new QLabel(bar);
    helpIcon->setPixmap(ImageList::icon(QStringLiteral("info")).pixmap(16, 16));
    connect(help, &ClickLabel::released, this, [this] { openWindow(windowname::frmGuide); });
    // The clock's callback captures the station by pointer, not this window, and on each tick
    // formats the station clock's current time with its texts.
    const Station* station = &m_station;
    m_clock = new ClockWidget([station] { return station->texts().clockText(station->clock().now()); }, bar);
    m_clock->leftCap()->setToolTip(text(TextId::ExactTime));
    // The cap's click goes out as announceTimeRequested, which AppController connects to the air's
    // time announcement.
    connect(m_clock, &ClockWidget::announceRequested, this, &MainWindow::announceTimeRequested);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(6, 3, 6, 3);
    l->addWidget(helpIcon);
    l->addWidget(help);
    l->addStretch();
    l->addWidget(m_clock);
    return bar;
}

void MainWindow::showMenu(IconPopupMenu* menu, TextId title, QWidget* anchor)
{
    menu->setStripTitle(text(title));
    // The strip title is set on each showing before the popup, so sizeHint sees it; the menu drops
    // below the button's lower-left corner.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void MainWindow::setCurrentDesktop(int desktop)
{
    // Any value other than 1 selects desktop 0.
    m_current = desktop == 1 ? 1 : 0;
    m_stack->setCurrentIndex(m_current);
    for (int i = 0; i < 2; ++i)
        style::setState(m_desktopLabels[i], "current", i == m_current);
}

QMdiSubWindow* MainWindow::openInCurrentDesktop(QWidget* w)
{
    auto* frame = new DesktopFrame(w, text(TextId::CloseWindow));
    frame->setObjectName(w->objectName() + QStringLiteral("Frame"));
    // The frame is the window plus the 1-pixel border on each side and the 24-pixel strip; for
    // example, 620×480 becomes 622×506.
    const QSize wanted = w->size() + QSize(2, DesktopFrame::kStripHeight + 2);
    // A frameless subwindow leaves the DesktopFrame's strip as the only title.
    QMdiSubWindow* sub = m_desktops[m_current]->addSubWindow(frame, Qt::SubWindow | Qt::FramelessWindowHint);
    sub->resize(wanted);
    // Clamped into the current desktop's view at the default place; LoadLayout clamps again at the
    // saved place.
    keepInView(sub, sub->pos());
    // The subwindow is deleted on close, so the lookups by name stop finding the window once it is
    // closed.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    sub->show();
    return sub;
}

QSize MainWindow::desktopView() const
{
    // Both desktops fill the same place; only the one shown has its size kept up to date.
    return qobject_cast<QMdiArea*>(m_stack->currentWidget())->viewport()->size();
}

void MainWindow::keepInView(QMdiSubWindow* sub, const QPoint& wanted) const
{
    // Within the desktop's view, so nothing stands half out of sight: as much of the window as
    // fits, its title strip and left edge first.
    const QSize view = desktopView();
    // The view may have no size yet, for example before the window is laid out; then the wanted
    // place is used unclamped.
    if (!view.isValid() || view.isEmpty()) {
        sub->move(wanted);
        return;
    }
    // Example: a 700×500 window wanted at (400,300) in a 900×600 view keeps its size and moves to
    // x = min(400,200) = 200, y = min(300,100) = 100. A window larger than the view is first cut
    // to the view's size and then placed at 0.
    sub->resize(sub->size().boundedTo(view));
    sub->move(qBound(0, wanted.x(), qMax(0, view.width() - sub->width())),
              qBound(0, wanted.y(), qMax(0, view.height() - sub->height())));
}

namespace {
QWidget* contentOf(QMdiSubWindow* sub)
{
    auto* frame = qobject_cast<DesktopFrame*>(sub->widget());
    // A subwindow not wrapped in a DesktopFrame counts as its own content.
    return frame ? frame->content() : sub->widget();
}
} // namespace

QMdiSubWindow* MainWindow::subWindowOf(const QString& name, int* desktop) const
{
    // Desktop A is searched first, each desktop in creation order; the first match is returned,
    // with its desktop index if asked for.
    for (int d = 0; d < 2; ++d)
        for (QMdiSubWindow* sub : m_desktops[d]->subWindowList(QMdiArea::CreationOrder))
            if (QWidget* w = contentOf(sub); w && w->objectName() == name) {
                if (desktop)
                    *desktop = d;
                return sub;
            }
    return nullptr;
}

QWidget* MainWindow::findWindow(const QString& name) const
{
    QMdiSubWindow* sub = subWindowOf(name);
    return sub ? contentOf(sub) : nullptr;
}

QList<QWidget*> MainWindow::openWindows() const
{
    QList<QWidget*> windows;
    for (QMdiArea* area : m_desktops)
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
            if (QWidget* w = contentOf(sub))
                windows.append(w);
    return windows;
}

bool MainWindow::mayOpen(const QString& name) const
{
    return m_windows.allowed(name, m_login.flags());
}

QWidget* MainWindow::openWindow(const QString& name)
{
    if (!mayOpen(name))
        return nullptr;
    int desktop = 0;
    if (QMdiSubWindow* sub = subWindowOf(name, &desktop)) {
        // Already open: to the front, where it is.
        setCurrentDesktop(desktop);
        m_desktops[desktop]->setActiveSubWindow(sub);
        sub->raise();
        return contentOf(sub);
    }
    // Made with the window context and opened on the desktop now shown. A null from the catalogue
    // opens nothing and is returned as it is.
    QWidget* w = m_windows.make(name, context());
    if (w)
        openInCurrentDesktop(w);
    return w;
}

void MainWindow::applyLogin()
{
    const CurrentUser& user = m_login.currentUser();
    // The label shows the user's trimmedCargo().
    m_userLabel->setText(user.trimmedCargo());
    // Users menu position 1 becomes the log-out entry.
    if (QAction* a = m_usersMenu->action(menucommands::LogInOut))
        a->setText(text(TextId::LogOutEntry));
    enableEntries();
    m_stationButton->setIcon(QIcon(GetPicture(m_station.LanguageBase, 15)));
    m_schedulesButton->setIcon(QIcon(GetPicture(m_station.LanguageBase, 17)));
    m_stationButton->setEnabled(true);
    m_schedulesButton->setEnabled(true);
    setEnabled(true);
    // Called last, after AppController has shown the window maximised, so keepInView clamps to the
    // real desktop size.
    LoadLayout();
}

void MainWindow::enableEntries()
{
    for (const auto& [c, name] : commandWindows())
        if (QAction* a = c < 2000 ? m_stationMenu->action(c) : m_usersMenu->action(c))
            a->setEnabled(mayUse(c, name));
    for (const auto& [a, name] : m_scheduleEntries)
        a->setEnabled(mayOpen(name));
    m_mixerLabel->setEnabled(mayOpen(windowname::frmMixer));
}

void MainWindow::closeUserWindows(std::function<void(bool)> done)
{
    if (m_closing) { // already closing them: that round decides
        if (done)
            done(false);
        return;
    }
    m_closing = true;
    // Saved before anything closes, so the layout records the windows as they stand.
    SaveLayout();
    QList<Step> steps;
    for (QWidget* window : openWindows()) {
        // A QPointer, because the window may be deleted by an earlier step or by its own close
        // before its step runs.
        QPointer<QWidget> w = window;
        const QString name = window->objectName();
        steps.append([this, w, name](Continuation goOn) {
            // A window this round closes stays in the layout should the round stop later.
            const auto closed = [this, name, goOn](bool ok) {
                if (ok)
                    m_closedInRound.append(name);
                goOn(ok);
            };
            // A window that is already gone counts as closed.
            if (!w)
                return closed(true);
            if (auto* air = dynamic_cast<AirView*>(w.data())) { // the air goes on: only the view closes
                air->closeLeavingAir();
                // Counts as closed when closeLeavingAir deleted or hid the view.
                return closed(!w || !w->isVisible());
            }
            if (auto* asking = dynamic_cast<ClosesAsking*>(w.data()))
                return asking->closeThen(closed);
            // Other windows close at once; a window still visible afterwards means the close was
            // refused.
            closeWorkingWindow(w);
            closed(!w || !w->isVisible());
        });
    }
    // When the round ends without every window closed, the window stays enabled and both
    // m_layoutAtClose and m_closedInRound are kept for layoutToSave on the next attempt.
    runInTurn(std::move(steps), [this, done](bool allClosed) {
        m_closing = false;
        if (allClosed) {
            m_layoutAtClose.clear(); // the next round starts from the windows open then
            m_closedInRound.clear();
            setEnabled(false); // nobody is logged in until the next login
        }
        if (done)
            done(allClosed);
    });
}

QList<WindowPlace> MainWindow::currentPlaces() const
{
    QList<WindowPlace> places;
    for (int d = 0; d < 2; ++d)
        for (QMdiSubWindow* sub : m_desktops[d]->subWindowList(QMdiArea::CreationOrder))
            if (QWidget* w = contentOf(sub))
                places.append({d, w->objectName(), sub->y(), sub->x()});
    return places;
}

QList<WindowPlace> MainWindow::layoutToSave()
{
    const QList<WindowPlace> now = currentPlaces();
    if (m_layoutAtClose.isEmpty() && m_closedInRound.isEmpty()) {
        m_layoutAtClose = now; // the layout the operator had when the exit or logout began
        return now;
    }
    // An exit or logout that stopped at a window is tried again: the windows it closed keep
    // their places from before, the ones still open are where they are now.
    QList<WindowPlace> places;
    // Example: the first try saw A, B and C and closed A before B refused. On the retry, A keeps
    // its old place, B and C take their places now, and a window D opened in between is appended.
    for (const WindowPlace& p : m_layoutAtClose) {
        const auto open =
            std::find_if(now.begin(), now.end(), [&](const WindowPlace& o) { return o.name == p.name; });
        if (open != now.end())
            places.append(*open);
        else if (m_closedInRound.contains(p.name))
            places.append(p);
    }
    for (const WindowPlace& o : now)
        if (std::none_of(places.begin(), places.end(),
                         [&](const WindowPlace& p) { return p.name == o.name; }))
            places.append(o);
    m_layoutAtClose = places;
    return places;
}

void MainWindow::SaveLayout()
{
    if (m_login.state() != LoginService::State::LoggedIn)
        return; // nobody's layout to save
    const QList<WindowPlace> places = layoutToSave();
    // Stored under the trimmed id of the logged-in user; a failed write is only logged.
    if (!LayoutStore(m_station.folder()).SaveLayout(m_login.currentUser().trimmedId(), places))
        qCWarning(lcApp) << "the window layout of" << m_login.currentUser().trimmedId() << "was not saved";
}

void MainWindow::LoadLayout()
{
    // m_current is set to each saved desktop so that openInCurrentDesktop places the window there,
    // then restored so the desktop shown does not change.
    const int before = m_current;
    for (const WindowPlace& p :
         LayoutStore(m_station.folder()).LoadLayout(m_login.currentUser().trimmedId())) {
        // A window is opened once, and only when the user may open it.
        if (!mayOpen(p.name) || findWindow(p.name))
            continue;
        m_current = p.desktop;
        QWidget* w = m_windows.make(p.name, context());
        if (!w)
            continue;
        // openInCurrentDesktop clamps at the default place; this clamps again at the saved left
        // and top.
        keepInView(openInCurrentDesktop(w), QPoint(p.left, p.top));
    }
    m_current = before;
}

void MainWindow::dispatch(int command)
{
    // The log-in/out entry opens no window; it asks the controller for a logout.
    if (command == menucommands::LogInOut) {
        Q_EMIT logoutRequested();
        return;
    }
    // Every pair with this command that the user may use is opened; for UserControl, the window's
    // showUsersPage slot is then invoked by name.
    for (const auto& [c, name] : commandWindows())
        if (c == command && mayUse(c, name))
            if (QWidget* w = openWindow(name); w && command == menucommands::UserControl)
                QMetaObject::invokeMethod(w, "showUsersPage");
}

bool MainWindow::mayUse(int command, const QString& window) const
{
    // A command needs its window allowed and, only where commandGate gives a permission, that
    // permission granted in the user's flags.
    const std::optional<Permission> gate = commandGate(command);
    return mayOpen(window) && (!gate || m_login.flags().granted(*gate));
}

void MainWindow::quit(QWidget* askOver, std::function<void(bool)> done)
{
    if (m_quitting) { // already on its way: that one decides
        if (done)
            done(false);
        return;
    }
    m_quitting = true;
    // stay clears m_quitting so a later quit can ask again, and tells the caller that nobody
    // quits.
    const auto stay = [this, done] {
        m_quitting = false;
        if (done)
            done(false);
    };
    // Each window closes as its close box would (questions asked, edits saved); then the air
    // ends, what plays cut and logged as cut, and the program ends once it is quiet.
    const auto closeAll = [this, done, stay] {
        closeUserWindows([this, done, stay](bool allClosed) {
            if (!allClosed)
                return stay();
            // The air ends only after all windows have closed; its callback records whether the
            // air logs were written, which AppController turns into exit code 1.
            m_onAir.desk().endAir([this, done](bool written) {
                m_airLogsWritten = written;
                m_readyToClose = true;
                // When quit runs from inside closeEvent, that event finishes the close itself, so
                // close() is called only outside it.
                if (!m_inCloseEvent)
                    close();
                if (done)
                    done(true);
            });
        });
    };
    if (!m_onAir.desk().playersOnAir())
        return closeAll();
    const Texts& t = m_station.texts();
    // The question stands over askOver (the login window while it is in front) or over this
    // window.
    askYesNo(askOver ? askOver : this, t, QStringLiteral("Kelvaro"), t(OwnText::QuitWhileOnAir),
             [closeAll, stay](bool yes) { yes ? closeAll() : stay(); });
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // A close not prepared by quit starts quit. The close is accepted only if quit finished at
    // once: no question asked, every window closed at once and the air ended at once. Otherwise
    // the event is ignored and quit calls close() later.
    if (!m_readyToClose) {
        m_inCloseEvent = true;
        quit(this);
        m_inCloseEvent = false;
        if (!m_readyToClose) {
            e->ignore();
            return;
        }
    }
    // Remaining subwindows are closed and the station's Biblio is reset before closed() lets
    // AppController log out and end the program.
    for (QMdiArea* area : m_desktops)
        area->closeAllSubWindows();
    m_station.Biblio.reset();
    QWidget::closeEvent(e);
    Q_EMIT closed();
}

} // namespace kelvaro::ui
