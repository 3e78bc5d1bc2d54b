#pragma once
// The program's start-up and its life between the windows: loads the station, asks for the
// language on a first start, shows the login window, and on login the main window; logging out
// brings the login window back; the login window's exit or closing the main window ends it. The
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
};

} // namespace kelvaro::ui
