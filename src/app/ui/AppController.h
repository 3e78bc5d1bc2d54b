#pragma once
// The program's start-up and its life between the windows: loads the station, asks for the
// language on a first start, shows the login window, and on login the main window; logging out
// brings the login window back and leaves the air playing (the next user's windows take the
// players over); the login window's exit or closing the main window ends it, asking first while
// the station is on air; a termination signal ends the air in order, logging what it cuts. The
// station and its on-air runtime are built by whoever runs the program and outlive it.

#include "controls/ui/WindowCatalogue.h"

#include <QObject>

#include <memory>

namespace kelvaro {
class LoginService;
class OnAirRuntime;
class Station;
} // namespace kelvaro

namespace kelvaro::ui {

class LanguageWindow;
class LoginWindow;
class MainWindow;

class AppController : public QObject
{
    Q_OBJECT
public:
    AppController(Station& station, OnAirRuntime& onAir, QObject* parent = nullptr);
    ~AppController() override;

    // Runs the start-up routine: loads the station, then asks for the language (first start) or
    // goes straight to the login window. finished() is emitted when the program is to end.
    void start();
    // SIGTERM, SIGINT: the air ends without a question (what plays is logged as cut), the layout
    // is saved, and finished() follows.
    void terminate();
    // 0, or 1 when some log line of the air (as-run, activity) could not be written.
    int exitCode() const { return m_exitCode; }

    Station& station() { return m_station; }
    OnAirRuntime& onAir() { return m_onAir; }
    LoginService& login() { return *m_login; }
    LoginWindow* loginWindow() const { return m_loginWindow.get(); }
    LanguageWindow* languageWindow() const { return m_languageWindow.get(); }
    MainWindow* mainWindow() const { return m_main.get(); }

Q_SIGNALS:
    void finished();

private:
    void onLoggedIn();
    void showLogin();
    void quit();

    Station& m_station;
    OnAirRuntime& m_onAir;
    std::unique_ptr<LoginService> m_login;
    WindowCatalogue m_windows;
    std::unique_ptr<LanguageWindow> m_languageWindow;
    std::unique_ptr<LoginWindow> m_loginWindow;
    std::unique_ptr<MainWindow> m_main;
    int m_exitCode = 0;
    bool m_terminating = false;
};

} // namespace kelvaro::ui
