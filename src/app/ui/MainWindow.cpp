#include "MainWindow.h"

#include "ClockWidget.h"
#include "DesktopFrame.h"
#include "GuideWindow.h"
#include "IconPopupMenu.h"
#include "controls/ui/ClickLabel.h"
#include "controls/ui/ClosesAsking.h"
#include "controls/ui/ImageList.h"
#include "controls/ui/Messages.h"

#include "library/GenreCatalog.h"
#include "programming/ProgrammeFiles.h"
#include "programming/ui/FormatEditorWindow.h"
#include "programming/ui/HourBlockWindow.h"
#include "programming/ui/ScheduleWindow.h"
#include "storage/LibraryDb.h"

#include "programming/ui/WeeklyWindow.h"
#include "storage/Helpers.h"

#include "app/InTurn.h"
#include "controls/ui/Pictures.h"
#include "station/Station.h"
#include "users/LoginService.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvaro::ui {

namespace {
// The window each menu command opens.
const std::map<int, QString>& commandWindows()
{
    using namespace menucommands;
    static const std::map<int, QString> m = {
        {Commercials, QStringLiteral("frmAire1")},
        {Music, QStringLiteral("frmAire2")},
        {Genres, QStringLiteral("frmGeneros")},
        {Importer, QStringLiteral("mp3Import")},
        {Browser, QStringLiteral("frmMp3Browser")},
        {QuickPlay, QStringLiteral("frmQuickPlay")},
        {GeneralOptions, QStringLiteral("OpcGenerales")},
        {UserControl, QStringLiteral("OpcGenerales")},
        {Audit, QStringLiteral("frmAuditor")},
    };
    return m;
}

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

MainWindow::MainWindow(Station& station, LoginService& login, QWidget* parent)
    : QWidget(parent), m_station(station), m_login(login)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelvaro"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_factories[QStringLiteral("frmGuide")] = [this] {
        return new GuideWindow(m_station.folder(), m_station.texts());
    };
    m_factories[QStringLiteral("frmPrgDiaria")] = [this] {
        const QStringList names = formatNames();
        return new WeeklyWindow(m_station.folder().weeklyFile(), names, m_station.texts());
    };
    m_factories[QStringLiteral("frmPrgMus")] = [this] {
        const QStringList names = formatNames();
        clGeneros catalogue;
        catalogue.CargarGeneros(m_station.folder().catalogueFile(m_station.servers.MainServer.Code));
        QList<QPair<QString, QString>> jingles;
        for (const clEstrucGenero& g : catalogue)
            if (g.bTipo == 2)
                jingles.append({g.CodGenero, g.sNombre});
        return new HourBlockWindow(m_station.folder().blocksFile(), jingles, names,
                                   toWhole(m_station.settings.BlockMinutes),
                                   toWhole(m_station.settings.MaxBreakMinutes), m_station.texts());
    };
    m_factories[QStringLiteral("frmPrgComercial")] = [this] {
        QList<QPair<QString, int>> commercials;
        LibraryDb db(m_station.folder(), m_station.config());
        if (db.open())
            if (const auto rows = db.selectCommercials())
                for (const StoredClip& c : *rows)
                    commercials.append({c.Nombre.value_or(QString()), c.Duracion.value_or(0)});
        return new ScheduleWindow(m_station, commercials, m_login.currentUser().trimmedId());
    };
    m_factories[QStringLiteral("frmFmtMusik")] = [this] {
        clGeneros catalogue;
        catalogue.CargarGeneros(m_station.folder().catalogueFile(m_station.servers.MainServer.Code));
        QStringList genres;
        for (const clEstrucGenero& g : catalogue)
            genres.append(g.sNombre);
        return new FormatEditorWindow(m_station.folder().formatFile(m_station.settings.MainServerCode),
                                      genres, m_station.texts());
    };

    m_stack = new QStackedWidget(this);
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

    m_stationMenu = new IconPopupMenu(buildIconMenu(text(TextId::StationMenuEntries), 1000), this);
    m_usersMenu = new IconPopupMenu(buildIconMenu(text(TextId::UsersMenuEntries), 2000), this);
    connect(m_stationMenu, &IconPopupMenu::command, this, &MainWindow::dispatch);
    connect(m_usersMenu, &IconPopupMenu::command, this, &MainWindow::dispatch);
    // Entries whose windows this program does not have yet stay disabled.
    for (const auto& [c, name] : commandWindows())
        if (QAction* a = c < 2000 ? m_stationMenu->action(c) : m_usersMenu->action(c))
            a->setEnabled(hasWindow(name));

    m_schedulesMenu = new QMenu(this);
    QMenu* music = m_schedulesMenu->addMenu(text(TextId::MusicProgramme));
    QAction* fmt = music->addAction(QStringLiteral("FMT"));
    connect(fmt, &QAction::triggered, this, [this] { openWindow(QStringLiteral("frmFmtMusik")); });
    connect(music->addAction(text(TextId::Weekly)), &QAction::triggered, this,
            [this] { openWindow(QStringLiteral("frmPrgDiaria")); });
    m_blocksEntry = music->addAction(text(TextId::Blocks));
    connect(m_blocksEntry, &QAction::triggered, this, [this] { openWindow(QStringLiteral("frmPrgMus")); });
    m_commercialEntry = m_schedulesMenu->addAction(text(TextId::CommercialProgramme));
    connect(m_commercialEntry, &QAction::triggered, this,
            [this] { openWindow(QStringLiteral("frmPrgComercial")); });
    m_commercialEntry->setEnabled(hasWindow(QStringLiteral("frmPrgComercial")));

    setCurrentDesktop(0);
}

QString MainWindow::text(TextId id) const
{
    return m_station.texts()(id);
}

QStringList MainWindow::formatNames() const
{
    QList<FmtRec> formats;
    LoadFmts(m_station.folder().formatFile(m_station.settings.MainServerCode), formats);
    QStringList names;
    for (const FmtRec& f : formats)
        names.append(f.sNombre);
    return names;
}

QWidget* MainWindow::buildUpperBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("upperBar"));
    bar->setStyleSheet(
        QStringLiteral("#upperBar { background: #1b1d22; border-bottom: 1px solid #2f333b; }"
                       "QLabel { color: #e1e4e8; font-size: 14px; } QLabel:disabled { color: #6e7076; }"));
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
    auto* weather = new QLabel(text(TextId::WeatherMonitor), bar);
    weather->setEnabled(false); // the weather window comes later
    auto* mixer = new QLabel(QStringLiteral("Mixer"), bar);
    mixer->setEnabled(false); // so does the mixer
    auto* onAir = new QLabel(QStringLiteral("● ON AIR"), bar);
    onAir->setStyleSheet(QStringLiteral("color: #5a1c1c; font-weight: bold;"));
    onAir->setToolTip(QStringLiteral("Aire"));
    auto* minimise = new ClickLabel(QStringLiteral("-"), bar);
    auto* close = new ClickLabel(QStringLiteral("x"), bar);
    connect(minimise, &ClickLabel::released, this, &QWidget::showMinimized);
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
    l->addWidget(mixer);
    l->addSpacing(16);
    l->addWidget(onAir);
    l->addSpacing(16);
    l->addWidget(minimise);
    l->addWidget(close);
    return bar;
}

QWidget* MainWindow::buildLowerBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("lowerBar"));
    bar->setStyleSheet(QStringLiteral("#lowerBar { background: #1b1d22; border-top: 1px solid #2f333b; }"
                                      "QLabel { color: #e1e4e8; font-size: 14px; }"));
    auto* help = new ClickLabel(text(TextId::QuickGuide), bar);
    help->setObjectName(QStringLiteral("lbGuide"));
    auto* helpIcon = new QLabel(bar);
    helpIcon->setPixmap(ImageList::icon(QStringLiteral("info")).pixmap(16, 16));
    connect(help, &ClickLabel::released, this, [this] { openWindow(QStringLiteral("frmGuide")); });
    const Station* station = &m_station;
    m_clock = new ClockWidget([station] { return station->texts().clockText(station->clock().now()); }, bar);
    m_clock->leftCap()->setToolTip(text(TextId::ExactTime));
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
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void MainWindow::setCurrentDesktop(int desktop)
{
    m_current = desktop == 1 ? 1 : 0;
    m_stack->setCurrentIndex(m_current);
    for (int i = 0; i < 2; ++i)
        m_desktopLabels[i]->setStyleSheet(i == m_current
                                              ? QStringLiteral("background: rgb(64,64,64); padding: 3px 8px;")
                                              : QStringLiteral("background: black; padding: 3px 8px;"));
}

QMdiSubWindow* MainWindow::openInCurrentDesktop(QWidget* w)
{
    auto* frame = new DesktopFrame(w, text(TextId::CloseWindow));
    frame->setObjectName(w->objectName() + QStringLiteral("Frame"));
    const QSize wanted = w->size() + QSize(2, DesktopFrame::kStripHeight + 2);
    QMdiSubWindow* sub = m_desktops[m_current]->addSubWindow(frame, Qt::SubWindow | Qt::FramelessWindowHint);
    sub->resize(wanted);
    // Keep it within the desktop's view, so nothing opens half out of sight.
    const QSize view = m_desktops[m_current]->viewport()->size();
    if (view.isValid() && !view.isEmpty())
        sub->move(qBound(0, sub->x(), qMax(0, view.width() - sub->width())),
                  qBound(0, sub->y(), qMax(0, view.height() - sub->height())));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    sub->show();
    return sub;
}

namespace {
QWidget* contentOf(QMdiSubWindow* sub)
{
    auto* frame = qobject_cast<DesktopFrame*>(sub->widget());
    return frame ? frame->content() : sub->widget();
}
} // namespace

QMdiSubWindow* MainWindow::subWindowOf(const QString& name, int* desktop) const
{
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

QWidget* MainWindow::openWindow(const QString& name)
{
    const auto it = m_factories.find(name);
    if (it == m_factories.end())
        return nullptr;
    int desktop = 0;
    if (QMdiSubWindow* sub = subWindowOf(name, &desktop)) {
        // Already open: to the front, where it is.
        setCurrentDesktop(desktop);
        m_desktops[desktop]->setActiveSubWindow(sub);
        sub->raise();
        return contentOf(sub);
    }
    QWidget* w = it->second();
    openInCurrentDesktop(w);
    return w;
}

void MainWindow::applyLogin()
{
    const CurrentUser& user = m_login.currentUser();
    m_userLabel->setText(user.trimmedCargo());
    // Users menu position 1 becomes the log-out entry.
    if (QAction* a = m_usersMenu->action(menucommands::LogInOut))
        a->setText(text(TextId::LogOutEntry));
    const QSet<int> off = disabledStationCommands(m_login.flags());
    for (const auto& [c, name] : commandWindows())
        if (QAction* a = c < 2000 ? m_stationMenu->action(c) : nullptr)
            a->setEnabled(hasWindow(name) && !off.contains(c));
    m_blocksEntry->setEnabled(m_login.flags().granted(Permission::MusicSchedules));
    m_commercialEntry->setEnabled(hasWindow(QStringLiteral("frmPrgComercial")) &&
                                  m_login.flags().granted(Permission::CommercialSchedules));
    m_stationButton->setIcon(QIcon(GetPicture(m_station.LanguageBase, 15)));
    m_schedulesButton->setIcon(QIcon(GetPicture(m_station.LanguageBase, 17)));
    m_stationButton->setEnabled(true);
    m_schedulesButton->setEnabled(true);
    setEnabled(true);
    LoadLayout();
}

void MainWindow::closeUserWindows(std::function<void(bool)> done)
{
    if (m_closing) { // already closing them: that round decides
        if (done)
            done(false);
        return;
    }
    m_closing = true;
    SaveLayout();
    QList<Step> steps;
    for (QWidget* window : openWindows()) {
        QPointer<QWidget> w = window;
        steps.append([w](Continuation goOn) {
            if (!w)
                return goOn(true);
            if (auto* asking = dynamic_cast<ClosesAsking*>(w.data()))
                return asking->closeThen(goOn);
            closeWorkingWindow(w);
            goOn(!w || !w->isVisible());
        });
    }
    runInTurn(std::move(steps), [this, done](bool allClosed) {
        m_closing = false;
        if (allClosed)
            setEnabled(false); // nobody is logged in until the next login
        if (done)
            done(allClosed);
    });
}

void MainWindow::SaveLayout()
{
    if (m_login.state() != LoginService::State::LoggedIn)
        return; // nobody's layout to save
    QList<WindowPlace> places;
    for (int d = 0; d < 2; ++d)
        for (QMdiSubWindow* sub : m_desktops[d]->subWindowList(QMdiArea::CreationOrder))
            if (QWidget* w = contentOf(sub))
                places.append({d, w->objectName(), sub->y(), sub->x()});
    LayoutStore(m_station.folder()).SaveLayout(m_login.currentUser().trimmedId(), places);
}

void MainWindow::LoadLayout()
{
    const int before = m_current;
    for (const WindowPlace& p :
         LayoutStore(m_station.folder()).LoadLayout(m_login.currentUser().trimmedId())) {
        if (!hasWindow(p.name) || findWindow(p.name))
            continue; // a window is opened once
        m_current = p.desktop;
        QWidget* w = m_factories[p.name]();
        QMdiSubWindow* sub = openInCurrentDesktop(w);
        sub->move(p.left, p.top);
    }
    m_current = before;
}

void MainWindow::dispatch(int command)
{
    if (command == menucommands::LogInOut) {
        Q_EMIT logoutRequested();
        return;
    }
    const auto it = commandWindows().find(command);
    if (it != commandWindows().end())
        openWindow(it->second);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (!m_readyToClose) {
        // Each window closes as its close box would: questions are asked, edits saved, and the
        // program ends in the last answer's continuation; a window that stays open keeps it running.
        m_inCloseEvent = true;
        closeUserWindows([this](bool allClosed) {
            if (!allClosed)
                return;
            m_readyToClose = true;
            if (!m_inCloseEvent)
                close();
        });
        m_inCloseEvent = false;
        if (!m_readyToClose) {
            e->ignore();
            return;
        }
    }
    for (QMdiArea* area : m_desktops)
        area->closeAllSubWindows();
    m_station.Biblio.reset();
    QWidget::closeEvent(e);
    Q_EMIT closed();
}

} // namespace kelvaro::ui
