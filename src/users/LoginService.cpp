/*
 * Runs the login flow against the user table and records its outcome in the activity log and the
 * audit trail. Login checks the throttle, then the credentials; a right built-in or seed password
 * only marks the id as pending, and setFirstPassword must store a new one before complete makes
 * the user current. changePassword checks credentials the same way but leaves the login state
 * alone. A failed credential check feeds the throttle and the audit trail, while a database error
 * does neither.
 */
#include "LoginService.h"

#include "UserAdmin.h"

#include "base/Logging.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/AuditLog.h"
#include "storage/LibraryDb.h"
#include "users/UserStore.h"

#include <QSysInfo>

namespace kelvaro {

namespace {
// Pads with blanks or cuts to exactly width characters, e.g. "ab" at width 4 gives "ab  " and a
// 10-character id at width 8 keeps its first 8.
QString fixedWidth(const QString& s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '), true);
}

// The host name, followed by a blank and DISPLAY, or WAYLAND_DISPLAY when DISPLAY is not set; just
// the host name when neither gives a value.
QString thisTerminal()
{
    const QString display = qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
    return QSysInfo::machineHostName() + (display.isEmpty() ? QString() : QLatin1Char(' ') + display);
}

// What a failed login records of the id typed: at most this much.
constexpr qsizetype kTypedIdShown = 32;
} // namespace

LoginService::LoginService(Station& station, const QString& terminal)
    : m_station(station), m_terminal(terminal.isEmpty() ? thisTerminal() : terminal)
{
}

// m_user is not cleared at logout, so a logged-out actor still carries the last user's id, only
// without flags.
Actor LoginService::actor() const
{
    if (m_state != State::LoggedIn)
        return Actor{m_user.trimmedId(), PermissionFlags(), {}};
    return Actor{m_user.trimmedId(), m_flags, {}};
}

void LoginService::writeLine(const QDate& date, const QString& line) const
{
    QString error;
    // A line that cannot be written only warns; the caller's state change goes ahead.
    if (!ActivityLog(m_station.folder()).WriteLog(m_user.trimmedId(), date, line, &error))
        qCWarning(lcUsers) << "the activity log line" << line << "was not written:" << error;
}

qint64 LoginService::waitSeconds(const QString& typedId) const
{
    return m_throttle.waitSeconds(typedId, m_terminal, m_station.clock().now());
}

// The throttle counts the failure before the audit line is tried, so a failed audit write still
// slows the next tries.
void LoginService::recordFailure(const QString& typedId, bool userExists)
{
    const QDateTime now = m_station.clock().now();
    m_throttle.failed(typedId, m_terminal, now);
    const QString id = typedId.trimmed();
    // Only an existing user's log receives the failure; any other typed id goes to kUnknownUserId,
    // and the id in the details is cut to kTypedIdShown characters.
    const AuditActor who{userExists ? id : QString::fromLatin1(kUnknownUserId), {}};
    QString error;
    if (!AuditLog(m_station.folder())
             .write(
                 who, now, auditmodule::Login, QStringLiteral("login.failed"),
                 {{QStringLiteral("id"), id.left(kTypedIdShown)}, {QStringLiteral("terminal"), m_terminal}},
                 &error))
        qCWarning(lcUsers) << "a failed login could not be written to the audit log:" << error;
}

LoginService::Result LoginService::Login(const QString& typedId, const QString& typedPassword, QString* error)
{
    const Texts texts = m_station.texts();
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return Result::Failed;
    };
    // Any new try drops a pending first password, so setFirstPassword afterwards refuses.
    m_pending = false;
    // Checked before the database is opened: a throttled try touches nothing and is not counted
    // again.
    if (waitSeconds(typedId) > 0)
        return Result::Throttled;
    LibraryDb db(m_station.folder(), m_station.config());
    OpenFailure notOpened;
    if (!db.open(notOpened))
        return fail(texts(notOpened));
    QString failure;
    const std::optional<UserRow> row = UserStore(db).findUserByCredentials(typedId, typedPassword, &failure);
    // A non-empty failure means the lookup itself failed, not the password: that is reported and
    // not counted as a failed login.
    if (!row && !failure.isEmpty())
        return fail(texts(
            OpenFailure{OpenFailure::Kind::DatabaseUnavailable, m_station.config().database.name, failure}));
    if (!row) {
        recordFailure(typedId, UserStore(db).findUser(typedId).has_value());
        return Result::WrongCredentials;
    }
    // The throttle is reset even when the password must still be replaced; no login line is
    // written until complete runs.
    m_throttle.succeeded(typedId, m_terminal);
    if (typedPassword == QLatin1String(kBuiltInPassword) ||
        typedPassword == m_station.config().seedUserPassword) {
        // Everyone can read the built-in password: it opens the station only to be replaced.
        m_pending = true;
        m_pendingId = row->Id.trimmed();
        return Result::NewPasswordNeeded;
    }
    return complete(*row, error);
}

LoginService::Result LoginService::setFirstPassword(const QString& newPassword,
                                                    std::optional<UserProblem>* refused, QString* error)
{
    // Only reached correctly after Login returned NewPasswordNeeded; m_pendingId is the trimmed id
    // it stored.
    if (!m_pending)
        return Result::WrongCredentials;
    std::optional<UserProblem> p = UserAdmin::checkPassword(newPassword);
    if (!p && (newPassword == QLatin1String(kBuiltInPassword) ||
               newPassword == m_station.config().seedUserPassword))
        p = UserProblem{UserProblem::Kind::PasswordBuiltIn, {}};
    LibraryDb db(m_station.folder(), m_station.config());
    QString failure;
    std::optional<UserRow> row;
    if (!p) {
        // Opening, storing and re-reading the row all report through failure; the first that fails
        // stops the rest and becomes a Database problem.
        if (!db.open(&failure) || !UserStore(db).setUserPassword(m_pendingId, newPassword, &failure) ||
            !(row = UserStore(db).findUser(m_pendingId, &failure)))
            p = UserProblem{UserProblem::Kind::Database, failure};
    }
    // On refusal m_pending stays set, so another new password may be tried.
    if (p) {
        if (refused)
            *refused = p;
        return Result::Failed;
    }
    m_pending = false;
    QString auditError;
    if (!AuditLog(m_station.folder())
             .write(AuditActor{row->Id.trimmed(), {}}, m_station.clock().now(), auditmodule::Users,
                    QStringLiteral("user.password.first"), {}, &auditError))
        qCWarning(lcUsers) << "the new password's audit line was not written:" << auditError;
    // If complete cannot write the login line the result is Failed, but the new password is
    // already stored and nothing is pending anymore.
    return complete(*row, error);
}

LoginService::Result LoginService::changePassword(const QString& typedId, const QString& presentPassword,
                                                  const QString& newPassword,
                                                  std::optional<UserProblem>* refused, QString* error)
{
    m_pending = false;
    if (waitSeconds(typedId) > 0)
        return Result::Throttled;
    LibraryDb db(m_station.folder(), m_station.config());
    OpenFailure notOpened;
    if (!db.open(notOpened)) {
        if (error)
            *error = m_station.texts()(notOpened);
        return Result::Failed;
    }
    QString failure;
    const std::optional<UserRow> row =
        UserStore(db).findUserByCredentials(typedId, presentPassword, &failure);
    // Only a clean miss counts as a failed login; a lookup error becomes a Database problem below.
    if (!row && failure.isEmpty()) {
        recordFailure(typedId, UserStore(db).findUser(typedId).has_value());
        return Result::WrongCredentials;
    }
    std::optional<UserProblem> p;
    if (!row)
        p = UserProblem{UserProblem::Kind::Database, failure};
    else if ((p = UserAdmin::checkPassword(newPassword)))
        ;
    else if (newPassword == QLatin1String(kBuiltInPassword) ||
             newPassword == m_station.config().seedUserPassword)
        p = UserProblem{UserProblem::Kind::PasswordBuiltIn, {}};
    else if (!UserStore(db).setUserPassword(row->Id, newPassword, &failure))
        p = UserProblem{UserProblem::Kind::Database, failure};
    if (p) {
        if (refused)
            *refused = p;
        return Result::Failed;
    }
    // The throttle is reset only once the new password is stored; a refused new password leaves
    // earlier failures counted.
    m_throttle.succeeded(typedId, m_terminal);
    QString auditError;
    if (!AuditLog(m_station.folder())
             .write(AuditActor{row->Id.trimmed(), {}}, m_station.clock().now(), auditmodule::Users,
                    QStringLiteral("user.password.own"), {}, &auditError))
        qCWarning(lcUsers) << "the password change's audit line was not written:" << auditError;
    return Result::PasswordChanged;
}

LoginService::Result LoginService::complete(const UserRow& row, QString* error)
{
    const Texts texts = m_station.texts();
    // The login line is part of the login: a login the activity log does not show is refused.
    const QString id = row.Id.trimmed();
    const QDateTime now = m_station.clock().now();
    const ActivityLog log(m_station.folder());
    QString failure;
    // Written before anything of m_user changes, so on failure whoever was current stays current.
    if (!log.WriteLog(id, now.date(), logtext::login(id, now), &failure)) {
        qCWarning(lcUsers) << "login of" << id
                           << "refused: its activity log line was not written:" << failure;
        if (error)
            *error = texts(OwnText::LoginNotRecorded) + QLatin1Char('\n') +
                     texts(SaveError::notWritable(log.filePath(id, now.date()), failure));
        return Result::Failed;
    }
    // Widths match CurrentUser's padded fields; longer stored values are cut.
    m_user.Id = fixedWidth(row.Id, 8);
    m_user.Cargo = fixedWidth(row.Cargo, 50);
    m_user.Setting = fixedWidth(row.Setting, 17);
    m_user.Todas = row.Todas;
    m_user.None = row.None;
    // Flags come from the unpadded stored Setting.
    m_flags = PermissionFlags::fromSetting(row.Setting);
    m_state = State::LoggedIn;
    return Result::LoggedIn;
}

bool LoginService::DoLogin()
{
    if (m_state != State::LoggedIn)
        return false;
    const QDateTime now = m_station.clock().now();
    writeLine(now.date(), logtext::logout(m_user.trimmedId(), now));
    // The state changes even when the logout line was not written; m_user keeps the last user.
    m_state = State::LoggedOut;
    return true;
}

} // namespace kelvaro
