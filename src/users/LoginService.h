#pragma once
// Logging in and out: checks the typed credentials against the user table, fills the current
// user and the permission flags, and writes the login and logout lines of the activity log.
// A failed login is written to the audit trail (in the user's log, or under kUnknownUserId for an
// id that is no user) and slows the next tries for that id and at this terminal. A login with the
// station's built-in password must set a new one before it is done. The login window and the
// main window call it; it knows no widget. UI thread.

#include "LoginThrottle.h"
#include "Permissions.h"
#include "users/UserStore.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kelvaro {

class Station;
struct UserProblem;
struct UserRow;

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
    // The log the failed logins of ids that are no user go to; longer than any user id can be.
    static constexpr const char* kUnknownUserId = "unknown-user";
    // The password a new station's first user is given.
    static constexpr const char* kBuiltInPassword = "40917263";

    enum class State
    {
        LoggedOut = 1,
        LoggedIn = 2
    };
    enum class Result
    {
        LoggedIn,
        WrongCredentials,
        Failed,
        Throttled,         // too many failed tries: waitSeconds() says how long to wait
        NewPasswordNeeded, // right, but the password is the built-in one: setFirstPassword()
        PasswordChanged,   // changePassword() stored the new password
    };

    // terminal: where the logins are typed (the throttle counts per terminal); empty: this
    // machine's display.
    explicit LoginService(Station& station, const QString& terminal = {});

    // Checks id (blanks around it removed) and password, and writes the login line. On success
    // the user is current and the flags are set. Failed: error says why, in the station's
    // language (the database, or a login line that cannot be written: such a login is refused
    // and whoever was current stays so).
    Result Login(const QString& typedId, const QString& typedPassword, QString* error = nullptr);
    // After NewPasswordNeeded: stores the new password (the users' rules for one) and logs in.
    // The problem when it was refused; error as for Login.
    Result setFirstPassword(const QString& newPassword, std::optional<UserProblem>* refused,
                            QString* error = nullptr);
    // A user changes their own password at the login window: id and present password are checked
    // as a login is (a wrong one counts as a failed login), the new one by the users' rules.
    // Nobody is logged in by it.
    Result changePassword(const QString& typedId, const QString& presentPassword, const QString& newPassword,
                          std::optional<UserProblem>* refused, QString* error = nullptr);
    // The id waiting for its new password, empty when none.
    QString pendingId() const { return m_pending ? m_pendingId : QString(); }
    // Seconds before the next try for id may be made here.
    qint64 waitSeconds(const QString& typedId) const;
    // The log-in/log-out command: when logged in, writes the logout line (or logs a warning that
    // it could not) and logs out. Returns true when it logged out (the login window is to be
    // shown either way).
    bool DoLogin();
    // The same when the program ends: nothing when nobody is logged in.
    void logOutAtExit() { DoLogin(); }

    State state() const { return m_state; }
    const CurrentUser& currentUser() const { return m_user; }
    const PermissionFlags& flags() const { return m_flags; }
    // The logged-in user as whoever acts on the station (no flags while logged out).
    Actor actor() const;
    const QString& terminal() const { return m_terminal; }

private:
    // Appends a line to the current user's activity log of that date, or logs why it could not.
    void writeLine(const QDate& date, const QString& line) const;
    Result complete(const UserRow& row, QString* error);
    void recordFailure(const QString& typedId, bool userExists);

    Station& m_station;
    QString m_terminal;
    State m_state = State::LoggedOut;
    CurrentUser m_user;
    PermissionFlags m_flags;
    LoginThrottle m_throttle;
    bool m_pending = false;
    QString m_pendingId;
};

} // namespace kelvaro
