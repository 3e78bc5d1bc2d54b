#pragma once
// frmMain: the frame of the station. Upper bar (station, schedules and users buttons, the user's
// position, the two desktop labels, weather and mixer labels, the ON AIR lamp, lit while
// something sounds on air and blinking with the dead-air alarm, minimise and close),
// two desktops of child windows, lower bar with the guide and the clock. Windows are opened by
// name through the window catalogue, which says which exist and who may open them; the menus
// and the layout come from the core (menu model, layouts).

#include "app/IconMenu.h"
#include "app/LayoutStore.h"
#include "controls/ui/WindowCatalogue.h"
#include "controls/ui/WindowOpener.h"
#include "station/TextIds.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace kelvaro {
class LoginService;
class OnAirRuntime;
class Station;
} // namespace kelvaro

namespace kelvaro::ui {

class ClickLabel;
class ClockWidget;
class IconPopupMenu;

class MainWindow : public QWidget, public WindowOpener
{
    Q_OBJECT
public:
    MainWindow(Station& station, const LoginService& login, OnAirRuntime& onAir,
               const WindowCatalogue& windows, QWidget* parent = nullptr);

    int CurrentDesktop() const { return m_current; }
    void setCurrentDesktop(int desktop);
    QMdiArea* desktop(int i) const { return m_desktops[i]; }
    // Makes w a child window of the current desktop, in its title strip, and shows it.
    QMdiSubWindow* openInCurrentDesktop(QWidget* w);
    void placeInCurrentDesktop(QWidget* w) override { openInCurrentDesktop(w); }
    // Opens the window of that name when the catalogue has it and the user may open it; nullptr
    // otherwise. A window is open once: opening it again brings it to the front, on its own
    // desktop.
    QWidget* openWindow(const QString& name);
    // Whether the logged-in user may open the window.
    bool mayOpen(const QString& name) const;
    // Whether the logged-in user may use a menu command that opens window.
    bool mayUse(int command, const QString& window) const;
    // The open window of that name, or nullptr.
    QWidget* findWindow(const QString& name) const;
    // The working windows open on both desktops, desktop A first, in the order they were opened.
    QList<QWidget*> openWindows() const;

    // After a successful login: the user's position, the permission gates, the layout; the
    // window accepts commands again.
    void applyLogin();
    // Logging out: saves the layout, then closes the user's windows one by one (each may ask
    // first; the windows over the air's players close as views, the air going on). done(true)
    // once all are closed; false when one stays open (it said why), and the user stays logged in.
    // After done(true) the window refuses commands until the next login.
    void closeUserWindows(std::function<void(bool allClosed)> done);
    // Quitting (the close box, the login window's exit): with the station on air the operator is
    // asked first (over askOver); then the windows close, the air ends with what plays logged as
    // cut, and the window closes. done(false) when the operator or a window kept it open.
    void quit(QWidget* askOver, std::function<void(bool quitting)> done = {});
    // Whether every log line of the air could be written when it ended.
    bool airLogsWritten() const { return m_airLogsWritten; }
    QLabel* onAirLamp() const { return m_onAirLamp; }
    QLabel* deadAirLabel() const { return m_deadAir; }
    // The lamp and the alarm as the air is now (the window's timer calls it).
    void showAir();
    void SaveLayout();
    void LoadLayout();
    // The command numbers of the icon menus.
    void dispatch(int command);

    IconPopupMenu* stationMenu() const { return m_stationMenu; }
    IconPopupMenu* usersMenu() const { return m_usersMenu; }
    QMenu* schedulesMenu() const { return m_schedulesMenu; }
    QLabel* userLabel() const { return m_userLabel; }
    ClockWidget* clock() const { return m_clock; }

Q_SIGNALS:
    void logoutRequested();
    void closed();
    void announceTimeRequested();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Shows the damaged files the operator has not been told of yet.
    void showDamage();
    QWidget* buildUpperBar();
    QWidget* buildLowerBar();
    void showMenu(IconPopupMenu* menu, TextId title, QWidget* anchor);
    QString text(TextId id) const;
    QMdiSubWindow* subWindowOf(const QString& name, int* desktop = nullptr) const;
    // The menu entries and buttons the user may use.
    void enableEntries();
    // The size of the desktops' view, and a window placed as near wanted as it fits into it.
    QSize desktopView() const;
    void keepInView(QMdiSubWindow* sub, const QPoint& wanted) const;
    // Where the working windows stand now, desktop A first.
    QList<WindowPlace> currentPlaces() const;
    // The layout an exit or logout saves: the one the operator had when it began, also when it is
    // tried again after a window refused to close.
    QList<WindowPlace> layoutToSave();

    // What the windows of the catalogue are made from.
    WindowContext context() const { return {m_station, m_login, m_onAir}; }

    Station& m_station;
    const LoginService& m_login;
    OnAirRuntime& m_onAir;
    const WindowCatalogue& m_windows;
    int m_current = 0;
    QStackedWidget* m_stack = nullptr;
    QMdiArea* m_desktops[2] = {nullptr, nullptr};
    ClickLabel* m_desktopLabels[2] = {nullptr, nullptr};
    ClickLabel* m_mixerLabel = nullptr;
    QToolButton* m_stationButton = nullptr;
    QToolButton* m_schedulesButton = nullptr;
    QToolButton* m_usersButton = nullptr;
    QLabel* m_userLabel = nullptr;
    IconPopupMenu* m_stationMenu = nullptr;
    IconPopupMenu* m_usersMenu = nullptr;
    QMenu* m_schedulesMenu = nullptr;
    // The schedules menu's entries and the windows they open.
    QList<std::pair<QAction*, QString>> m_scheduleEntries;
    ClockWidget* m_clock = nullptr;
    QLabel* m_onAirLamp = nullptr;
    QLabel* m_deadAir = nullptr;
    QTimer* m_airTimer = nullptr;
    bool m_blinkOn = false;
    bool m_quitting = false;
    bool m_airLogsWritten = true;
    bool m_closing = false;             // closing the user's windows (logout or exit)
    QList<WindowPlace> m_layoutAtClose; // what the first round of an exit or logout saved
    QStringList m_closedInRound;        // the windows rounds closed since
    bool m_readyToClose = false;        // the program's exit may go on
    bool m_inCloseEvent = false;
};

} // namespace kelvaro::ui
