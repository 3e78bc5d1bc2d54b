#pragma once
// frmMain: the frame of the station. Upper bar (station, schedules and users buttons, the user's
// position, the two desktop labels, weather and mixer labels, on-air lamp, minimise and close),
// two desktops of child windows, lower bar with the guide and the clock. What is enabled and what
// a command does is decided by the core (menu model, permissions, layouts); the window shows it.

#include "app/IconMenu.h"
#include "app/LayoutStore.h"

#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStackedWidget;
class QToolButton;

namespace kelvaro {
class Station;
class LoginService;
} // namespace kelvaro

namespace kelvaro::ui {

class ClickLabel;
class ClockWidget;
class IconPopupMenu;

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    MainWindow(Station& station, LoginService& login, QWidget* parent = nullptr);

    int CurrentDesktop() const { return m_current; }
    void setCurrentDesktop(int desktop);
    QMdiArea* desktop(int i) const { return m_desktops[i]; }
    // Makes w a child window of the current desktop and shows it.
    QMdiSubWindow* openInCurrentDesktop(QWidget* w);
    // Opens the window of that name, if this program has it yet; nullptr otherwise.
    QWidget* openWindow(const QString& name);
    bool hasWindow(const QString& name) const { return m_factories.count(name) > 0; }

    // After a successful login: the user's position, the permission gates, the layout.
    void applyLogin();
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
    QWidget* buildUpperBar();
    QWidget* buildLowerBar();
    void showMenu(IconPopupMenu* menu, int titleText, QWidget* anchor);
    QString text(int n) const;
    std::function<QString(int)> texts() const;
    // The format names of the main server's format file, in file order.
    QStringList formatNames() const;

    Station& m_station;
    LoginService& m_login;
    int m_current = 0;
    QStackedWidget* m_stack = nullptr;
    QMdiArea* m_desktops[2] = {nullptr, nullptr};
    ClickLabel* m_desktopLabels[2] = {nullptr, nullptr};
    QToolButton* m_stationButton = nullptr;
    QToolButton* m_schedulesButton = nullptr;
    QToolButton* m_usersButton = nullptr;
    QLabel* m_userLabel = nullptr;
    IconPopupMenu* m_stationMenu = nullptr;
    IconPopupMenu* m_usersMenu = nullptr;
    QMenu* m_schedulesMenu = nullptr;
    QAction* m_blocksEntry = nullptr;
    QAction* m_commercialEntry = nullptr;
    ClockWidget* m_clock = nullptr;
    std::map<QString, std::function<QWidget*()>> m_factories;
};

} // namespace kelvaro::ui
