#include "AppController.h"

#include "LanguageWindow.h"

#include "MainWindow.h"
#include "StationWindows.h"
#include <QGuiApplication>
#include <QScreen>

#include "base/Logging.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "station/LanguageSetting.h"
#include "station/Station.h"
#include "users/LoginService.h"
#include "users/ui/LoginWindow.h"

namespace kelvaro::ui {

AppController::AppController(Station& station, OnAirRuntime& onAir, QObject* parent)
    : QObject(parent), m_station(station), m_onAir(onAir), m_login(std::make_unique<LoginService>(station)),
      m_windows(stationWindows())
{
}

AppController::~AppController() = default;

void AppController::start()
{
    QString error;
    if (!m_station.LoadAll(&error))
        qCWarning(lcApp) << "the library was loaded without its audios:" << error;
    if (const auto stored = languageFromStoredText(RegReadText(QStringLiteral("Lang")))) {
        m_station.LanguageBase = *stored;
        showLogin();
        return;
    }
    m_languageWindow = std::make_unique<LanguageWindow>();
    connect(m_languageWindow.get(), &QDialog::finished, this, [this] {
        const auto chosen = m_languageWindow->chosen();
        if (!chosen) {
            Q_EMIT finished(); // closed without a choice: the program ends, nothing is stored
            return;
        }
        m_station.LanguageBase = *chosen;
        if (!RegWriteText(QStringLiteral("Lang"), m_station.LanguageBase))
            qCWarning(lcApp) << "the language chosen could not be stored; it will be asked again";
        showLogin();
    });
    m_languageWindow->open();
}

void AppController::showLogin()
{
    if (!m_loginWindow) {
        m_loginWindow =
            std::make_unique<LoginWindow>(*m_login, m_station.texts(), m_station.config().loginDefaultId);
        connect(m_loginWindow.get(), &LoginWindow::loggedIn, this, &AppController::onLoggedIn);
        connect(m_loginWindow.get(), &LoginWindow::quitRequested, this, &AppController::quit);
    }
    SaveError error; // the file exists from the first start on
    if (!SaveOps(m_station.settings, m_station.folder().opsFile(), &error))
        qCWarning(lcApp) << "the settings record was not written:" << error.toString();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_loginWindow->setGeometry(screen->geometry()); // also without a window manager
    m_loginWindow->showFullScreen();
    // In front of the main window, with or without a window manager to stack it.
    m_loginWindow->raise();
    m_loginWindow->activateWindow();
}

void AppController::onLoggedIn()
{
    if (!m_main) {
        m_main = std::make_unique<MainWindow>(m_station, *m_login, m_onAir, m_windows);
        connect(m_main.get(), &MainWindow::logoutRequested, this, [this] {
            // The layout is saved and the user's windows closed (each may ask first; the on-air
            // windows close as views, the air goes on); a window that cannot close keeps the user
            // logged in.
            m_main->closeUserWindows([this](bool allClosed) {
                if (!allClosed)
                    return;
                m_login->DoLogin();
                showLogin();
            });
        });
        connect(m_main.get(), &MainWindow::announceTimeRequested, this, [this] { m_onAir.announceTime(); });
        connect(m_main.get(), &MainWindow::closed, this, [this] {
            if (!m_main->airLogsWritten())
                m_exitCode = 1;
            m_login->logOutAtExit(); // quitting logs out
            Q_EMIT finished();
        });
    }
    // The players on air go on for the new user, whose activity log they write from now on.
    m_onAir.desk().setUserId(m_login->currentUser().trimmedId());
    m_loginWindow->hide(); // gives the keyboard back before the main window takes it
    // Shown first, so the layout's windows are placed within the desktops' real size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_main->setGeometry(screen->availableGeometry());
    m_main->showMaximized();
    m_main->applyLogin();
}

void AppController::quit()
{
    if (!m_main) {
        if (m_loginWindow)
            m_loginWindow->hide();
        Q_EMIT finished();
        return;
    }
    // Asked over the login window, which stands in front while nobody is logged in.
    m_main->quit(m_loginWindow && m_loginWindow->isVisible() ? m_loginWindow.get() : nullptr,
                 [this](bool quitting) {
                     if (quitting && m_loginWindow)
                         m_loginWindow->hide();
                 });
}

void AppController::terminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    if (m_main && m_login->state() == LoginService::State::LoggedIn)
        m_main->SaveLayout();
    m_onAir.desk().endAir([this](bool written) {
        if (!written)
            m_exitCode = 1;
        Q_EMIT finished();
    });
}

} // namespace kelvaro::ui
