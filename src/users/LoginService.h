#pragma once
// Logging in and out: checks the typed credentials against the user table, fills the current
// user and the permission flags, and writes the login and logout lines of the activity log.
// The login window and the main window call it; it knows no widget. UI thread.

#include "Permissions.h"

#include <QDate>
#include <QString>

namespace kelvaro {

class Station;

struct CurrentUser
{
    QString Id;      // 8 characters, blank-padded
    QString Cargo;   // 50 characters, blank-padded
    QString Setting; // 17 characters, blank-padded
    bool Todas = false;
    bool None = false;

    QString trimmedId() const { return Id.trimmed(); }
    QString trimmedCargo() const { return Cargo.trimmed(); }
};

class LoginService
{
public:
    enum class State
    {
        LoggedOut = 1,
        LoggedIn = 2
    };
    enum class Result
    {
        LoggedIn,
        WrongCredentials,
        Failed
    };

    explicit LoginService(Station& station);

    // Checks id (blanks around it removed) and password, and writes the login line. On success
    // the user is current and the flags are set. Failed: error says why, in the station's
    // language (the database, or a login line that cannot be written: such a login is refused
    // and whoever was current stays so).
    Result Login(const QString& typedId, const QString& typedPassword, QString* error = nullptr);
    // The log-in/log-out command: when logged in, writes the logout line (or logs a warning that
    // it could not) and logs out. Returns true when it logged out (the login window is to be
    // shown either way).
    bool DoLogin();

    State state() const { return m_state; }
    const CurrentUser& currentUser() const { return m_user; }
    const PermissionFlags& flags() const { return m_flags; }

private:
    // Appends a line to the current user's activity log of that date, or logs why it could not.
    void writeLine(const QDate& date, const QString& line) const;

    Station& m_station;
    State m_state = State::LoggedOut;
    CurrentUser m_user;
    PermissionFlags m_flags;
};

} // namespace kelvaro
