/*
 * Keeps an editable copy of the user table for one acting user and checks every edit against that
 * actor's flags before it lands in memory. load() fills m_users and m_stored from the table. The
 * edit methods build a changed copy of the selected entry and pass it through change(), which
 * enforces rank and the administrator rule. create(), remove() and the password changes write to
 * the table at once, while flag and position edits wait for save(), which writes only the entries
 * that differ from m_stored. Each database step opens its own LibraryDb, and audit failures are
 * reported after the change has been made.
 */
#include "UserAdmin.h"

#include "base/Cp1252.h"
#include "station/Clock.h"
#include "storage/LibraryDb.h"
#include "storage/PasswordHash.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"
#include "users/UserStore.h"

namespace kelvaro {

namespace {
// Characters an id may not hold: it names the user's layout and log files, and the audit viewer
// splits log file names at "&" and log lines at ",".
const QString kIdForbidden = QStringLiteral("/\\&,:*?\"<>|");

UserProblem problem(UserProblem::Kind kind, const QString& detail = {})
{
    return UserProblem{kind, detail};
}

// Collects each character of text that Windows-1252 cannot hold, once each and in first-seen
// order, for the Unrepresentable message.
QString notRepresentable(const QString& text)
{
    QString chars;
    for (QChar c : text)
        if (!cp1252::representable(QStringView(&c, 1)) && !chars.contains(c))
            chars += c;
    return chars;
}

// Only trailing blanks are dropped, so ids read from the table compare equal to the ids the page
// works with.
UserEntry entryOf(const UserRow& row)
{
    QString id = row.Id;
    while (id.endsWith(QLatin1Char(' ')))
        id.chop(1);
    return {id, row.Cargo, PermissionFlags::fromSetting(row.Setting), row.Todas, row.None};
}

// Flags are compared by their setting strings. pending() and save() use this to find what changed.
bool sameEntry(const UserEntry& a, const UserEntry& b)
{
    return a.Id == b.Id && a.Cargo == b.Cargo && a.flags.toSetting() == b.flags.toSetting() &&
           a.Todas == b.Todas && a.None == b.None;
}
} // namespace

// English text for each kind; the return after the switch covers values outside the enumeration.
QString UserProblem::toString() const
{
    switch (kind) {
    case Kind::IdEmpty:
        return QStringLiteral("a user id is required");
    case Kind::IdTooLong:
        return QStringLiteral("a user id holds at most %1 characters").arg(UserAdmin::kMaxIdLength);
    case Kind::IdCharacters:
        return QStringLiteral("the user id \"%1\" cannot contain \"%2\"").arg(detail, kIdForbidden);
    case Kind::IdLeadingDot:
        return QStringLiteral("the user id \"%1\" cannot start with a dot").arg(detail);
    case Kind::IdTaken:
        return QStringLiteral("there is a user \"%1\" already").arg(detail);
    case Kind::PasswordEmpty:
        return QStringLiteral("a password is required");
    case Kind::PasswordTooLong:
        return QStringLiteral("a password holds at most %1 characters").arg(UserAdmin::kMaxPasswordLength);
    case Kind::PasswordTooShort:
        return QStringLiteral("a password needs at least %1 characters").arg(UserAdmin::kMinPasswordLength);
    case Kind::PasswordBuiltIn:
        return QStringLiteral("the built-in password cannot be kept");
    case Kind::CargoEmpty:
        return QStringLiteral("a position is required");
    case Kind::CargoTooLong:
        return QStringLiteral("a position holds at most %1 characters").arg(UserAdmin::kMaxCargoLength);
    case Kind::Unrepresentable:
        return QStringLiteral("\"%1\" cannot be saved: the station's files (Windows-1252) cannot hold "
                              "the characters \"%2\"")
            .arg(detail, notRepresentable(detail));
    case Kind::NoSuchUser:
        return QStringLiteral("there is no user \"%1\"").arg(detail);
    case Kind::DeleteSelf:
        return QStringLiteral("a user cannot remove themselves");
    case Kind::LastAdministrator:
        return QStringLiteral("at least one user must be left who may manage users and one who holds every "
                              "permission");
    case Kind::NotAllowed:
        return QStringLiteral("only a user who may manage users changes users");
    case Kind::NotTheirs:
        return QStringLiteral("nobody grants or takes a permission they do not hold (permission %1)")
            .arg(detail);
    case Kind::Outranked:
        return QStringLiteral("the user \"%1\" holds a permission you do not hold").arg(detail);
    case Kind::WrongPassword:
        return QStringLiteral("the present password is not right");
    case Kind::Database:
        return QStringLiteral("the user table: %1").arg(detail);
    case Kind::Audit:
        return QStringLiteral("the change was made but the audit log could not be written: %1").arg(detail);
    }
    return {};
}

// Same kinds in the interface's language: the three required-data cases use shared texts, and the
// rest use this module's own texts filled with the same details.
QString UserProblem::toText(const Texts& t) const
{
    switch (kind) {
    case Kind::IdEmpty:
        return t(TextId::UserNameRequired);
    case Kind::PasswordEmpty:
        return t(TextId::PasswordRequired);
    case Kind::CargoEmpty:
        return t(TextId::PositionRequired);
    case Kind::IdTooLong:
        return t(OwnText::UserIdTooLong).arg(UserAdmin::kMaxIdLength);
    case Kind::IdCharacters:
        return t(OwnText::UserIdCharacters).arg(detail, kIdForbidden);
    case Kind::IdLeadingDot:
        return t(OwnText::UserIdLeadingDot).arg(detail);
    case Kind::IdTaken:
        return t(OwnText::UserIdTaken).arg(detail);
    case Kind::PasswordTooLong:
        return t(OwnText::PasswordTooLong).arg(UserAdmin::kMaxPasswordLength);
    case Kind::PasswordTooShort:
        return t(OwnText::PasswordTooShort).arg(UserAdmin::kMinPasswordLength);
    case Kind::PasswordBuiltIn:
        return t(OwnText::PasswordBuiltIn);
    case Kind::CargoTooLong:
        return t(OwnText::CargoTooLong).arg(UserAdmin::kMaxCargoLength);
    case Kind::Unrepresentable:
        return t(OwnText::UserUnrepresentable).arg(detail, notRepresentable(detail));
    case Kind::NoSuchUser:
        return t(OwnText::NoSuchUser).arg(detail);
    case Kind::DeleteSelf:
        return t(OwnText::DeleteSelf);
    case Kind::LastAdministrator:
        return t(OwnText::LastAdministrator);
    case Kind::NotAllowed:
        return t(OwnText::NotAllowed);
    case Kind::NotTheirs:
        // detail holds the flag number, converted to an int and passed together with the first
        // permission text id.
        return t(OwnText::NotTheirPermission).arg(t(TextId::PermissionCommercials, detail.toInt()));
    case Kind::Outranked:
        return t(OwnText::UserOutranks).arg(detail);
    case Kind::WrongPassword:
        return t(OwnText::WrongPresentPassword);
    case Kind::Database:
        return t(OwnText::UsersNotSaved) + QLatin1Char('\n') + detail;
    case Kind::Audit:
        return t(OwnText::AuditNotWritten) + QLatin1Char('\n') + detail;
    }
    return {};
}

// Required-data and removal refusals get their own box titles; every other kind is titled with the
// users page's text.
QString UserProblem::title(const Texts& t) const
{
    switch (kind) {
    case Kind::IdEmpty:
    case Kind::PasswordEmpty:
    case Kind::CargoEmpty:
        return t(TextId::DataRequired);
    case Kind::DeleteSelf:
    case Kind::LastAdministrator:
        return t(TextId::RemovingUser);
    default:
        return t(TextId::Users);
    }
}

UserAdmin::UserAdmin(const StationFolder& station, const StationConfig& config, const Actor& actor,
                     const Clock& clock)
    : m_station(station), m_config(config), m_actor(actor), m_clock(clock)
{
    // Trimmed once here so that the self-removal check and the credentials lookup for one's own
    // password compare against an id without blanks.
    m_actor.id = m_actor.id.trimmed();
}

// Writes through a fresh AuditLog with the actor, the clock's current time and the Users module; a
// failed write comes back as an Audit problem carrying the log's error.
std::optional<UserProblem> UserAdmin::audit(const QString& event, const AuditValues& values) const
{
    QString error;
    if (!AuditLog(m_station).write(m_actor.audited(), m_clock.now(), auditmodule::Users, event, values,
                                   &error))
        return problem(UserProblem::Kind::Audit, error);
    return std::nullopt;
}

// Checks run in order and the first failure wins: empty, longer than 8 after trimming, forbidden
// or control characters, a leading dot, then Windows-1252. For example, "  .ab " trims to ".ab"
// and fails as IdLeadingDot.
std::optional<UserProblem> UserAdmin::checkNewId(const QString& typed)
{
    const QString id = typed.trimmed();
    if (id.isEmpty())
        return problem(UserProblem::Kind::IdEmpty);
    if (id.size() > kMaxIdLength)
        return problem(UserProblem::Kind::IdTooLong, id);
    // Besides the listed separators, C0 controls, DEL and any other control character are refused.
    for (QChar c : id)
        if (kIdForbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f ||
            c.category() == QChar::Other_Control)
            return problem(UserProblem::Kind::IdCharacters, id);
    if (id.startsWith(QLatin1Char('.')))
        return problem(UserProblem::Kind::IdLeadingDot, id);
    if (!cp1252::representable(id))
        return problem(UserProblem::Kind::Unrepresentable, id);
    return std::nullopt;
}

// The length is measured untrimmed, so blanks count toward the range of 8 to 128, but a password
// made only of blanks is refused as empty.
std::optional<UserProblem> UserAdmin::checkPassword(const QString& password)
{
    if (password.trimmed().isEmpty())
        return problem(UserProblem::Kind::PasswordEmpty);
    if (password.size() > kMaxPasswordLength)
        return problem(UserProblem::Kind::PasswordTooLong);
    if (password.size() < kMinPasswordLength)
        return problem(UserProblem::Kind::PasswordTooShort);
    return std::nullopt;
}

std::optional<UserProblem> UserAdmin::checkCargo(const QString& typed)
{
    // Length and encoding are judged on the trimmed position.
    const QString cargo = typed.trimmed();
    if (cargo.isEmpty())
        return problem(UserProblem::Kind::CargoEmpty);
    if (cargo.size() > kMaxCargoLength)
        return problem(UserProblem::Kind::CargoTooLong);
    if (!cp1252::representable(cargo))
        return problem(UserProblem::Kind::Unrepresentable, cargo);
    return std::nullopt;
}

// If the open or the select fails, both lists stay as they were. On success, m_users and m_stored
// both become the table's rows and the selection is cleared, so pending() reports nothing.
std::optional<UserProblem> UserAdmin::load()
{
    LibraryDb db(m_station, m_config);
    QString error;
    if (!db.open(&error))
        return problem(UserProblem::Kind::Database, error);
    const auto rows = UserStore(db).selectAllUsers(&error);
    if (!rows)
        return problem(UserProblem::Kind::Database, error);
    m_users.clear();
    for (const UserRow& r : *rows)
        m_users.append(entryOf(r));
    m_stored = m_users;
    m_selected = -1;
    return std::nullopt;
}

// After load(), each reread entry whose Id matches an edited one is replaced by the edit. Users
// added elsewhere appear and removed ones drop out. m_stored stays as reread, so the kept edits
// still count as pending.
std::optional<UserProblem> UserAdmin::reload()
{
    const QList<UserEntry> edited = m_users;
    if (auto p = load())
        return p;
    for (UserEntry& u : m_users)
        for (const UserEntry& e : edited)
            if (e.Id == u.Id)
                u = e;
    return std::nullopt;
}

// Matches exactly, letter case included, after dropping trailing blanks from the requested id;
// leading blanks are kept.
int UserAdmin::indexOf(const QString& id) const
{
    QString wanted = id;
    while (wanted.endsWith(QLatin1Char(' ')))
        wanted.chop(1);
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users[i].Id == wanted)
            return i;
    return -1;
}

void UserAdmin::select(int index)
{
    // An out-of-range index selects nothing instead of failing.
    m_selected = index >= 0 && index < m_users.size() ? index : -1;
}

bool UserAdmin::boxesEnabled() const
{
    // A user under the no-permissions choice keeps the boxes disabled.
    return m_selected >= 0 && !m_users[m_selected].None;
}

bool UserAdmin::someoneManagesUsers(const QList<UserEntry>& users) const
{
    for (const UserEntry& u : users)
        if (u.flags.granted(Permission::ManageUsers))
            return true;
    return false;
}

// Refuses only a loss: the current list has someone who manages users and after has nobody, or the
// current list has someone holding every flag and after has nobody. A list that already lacks one
// passes, so an edit is not blocked by a state it did not cause.
std::optional<UserProblem> UserAdmin::keepsAdministrators(const QList<UserEntry>& after) const
{
    const auto holdsAll = [](const QList<UserEntry>& users) {
        return std::any_of(users.begin(), users.end(), [](const UserEntry& u) { return u.flags.holdsAll(); });
    };
    if ((someoneManagesUsers(m_users) && !someoneManagesUsers(after)) ||
        (holdsAll(m_users) && !holdsAll(after)))
        return problem(UserProblem::Kind::LastAdministrator);
    return std::nullopt;
}

// Checks in order: the actor may manage users, the index is valid, then the target holds no flag
// the actor lacks. For example, an actor without Genres cannot change a user who has Genres at
// all.
std::optional<UserProblem> UserAdmin::mayChange(int index) const
{
    if (!mayManage())
        return problem(UserProblem::Kind::NotAllowed);
    if (index < 0 || index >= m_users.size())
        return problem(UserProblem::Kind::NoSuchUser);
    for (int i = 0; i < PermissionFlags::kCount; ++i)
        if (m_users[index].flags.granted(i) && !m_actor.flags.granted(i))
            return problem(UserProblem::Kind::Outranked, m_users[index].Id);
    return std::nullopt;
}

std::optional<UserProblem> UserAdmin::mayChangeBox(int flag) const
{
    // The target checks run on the selected user; then the actor must hold this flag, and detail
    // carries the flag number for the message.
    if (auto p = mayChange(m_selected))
        return p;
    if (!m_actor.flags.granted(flag))
        return problem(UserProblem::Kind::NotTheirs, QString::number(flag));
    return std::nullopt;
}

std::optional<UserProblem> UserAdmin::mayRemove(int index) const
{
    if (auto p = mayChange(index))
        return p;
    // Self-removal is compared case-insensitively against the trimmed actor id; then the list
    // without this user must still pass keepsAdministrators().
    if (m_users[index].Id.compare(m_actor.id, Qt::CaseInsensitive) == 0)
        return problem(UserProblem::Kind::DeleteSelf);
    QList<UserEntry> after = m_users;
    after.removeAt(index);
    return keepsAdministrators(after);
}

// Rank comes first. Then every flag whose granted state would flip must be one the actor holds; a
// move between 1 and 2 does not count, since both are granted. Last comes the administrator rule
// on the would-be list. Only when all of these pass is m_users replaced, and nothing reaches the
// table until save().
std::optional<UserProblem> UserAdmin::change(const UserEntry& changed)
{
    if (auto p = mayChange(m_selected))
        return p;
    const UserEntry& before = m_users[m_selected];
    for (int i = 0; i < PermissionFlags::kCount; ++i)
        if (before.flags.granted(i) != changed.flags.granted(i) && !m_actor.flags.granted(i))
            return problem(UserProblem::Kind::NotTheirs, QString::number(i));
    QList<UserEntry> after = m_users;
    after[m_selected] = changed;
    if (auto p = keepsAdministrators(after))
        return p;
    m_users = after;
    return std::nullopt;
}

std::optional<UserProblem> UserAdmin::setBox(int flag, bool ticked)
{
    // A flag outside 0 to 8 is reported as NoSuchUser too.
    if (m_selected < 0 || flag < 0 || flag >= PermissionFlags::kCount)
        return problem(UserProblem::Kind::NoSuchUser);
    if (auto p = mayChangeBox(flag))
        return p;
    UserEntry u = m_users[m_selected];
    // While Todas is set, the requested state is ignored: each 2 becomes 1, which change() sees as
    // no change of grant.
    if (u.Todas) {
        // Any change under "all" turns every box into a plain tick.
        u.Todas = false;
        for (int i = 0; i < PermissionFlags::kCount; ++i)
            u.flags.setValue(i, 1);
    } else {
        u.flags.setValue(flag, ticked ? 1 : 0);
    }
    return change(u);
}

// change() requires the actor to hold every flag the user gains. Together with the rank check,
// only an actor holding all nine flags can choose all.
std::optional<UserProblem> UserAdmin::chooseAll()
{
    if (m_selected < 0)
        return problem(UserProblem::Kind::NoSuchUser);
    UserEntry u = m_users[m_selected];
    for (int i = 0; i < PermissionFlags::kCount; ++i)
        u.flags.setValue(i, 2);
    u.Todas = true;
    u.None = false;
    return change(u);
}

// Each flag the user held counts as taken, so the actor must hold those flags.
// keepsAdministrators() may refuse this for the last manager or the last user holding every flag.
std::optional<UserProblem> UserAdmin::chooseNone()
{
    if (m_selected < 0)
        return problem(UserProblem::Kind::NoSuchUser);
    UserEntry u = m_users[m_selected];
    u.flags = PermissionFlags();
    u.None = true;
    u.Todas = false;
    return change(u);
}

// The flags are taken as given, and both choices are cleared even when every value is 2.
std::optional<UserProblem> UserAdmin::setFlags(const PermissionFlags& flags)
{
    if (m_selected < 0)
        return problem(UserProblem::Kind::NoSuchUser);
    UserEntry u = m_users[m_selected];
    u.flags = flags;
    u.Todas = false;
    u.None = false;
    return change(u);
}

// The position is validated before change() and stored trimmed; a refused change leaves the old
// position in place.
std::optional<UserProblem> UserAdmin::setCargo(const QString& cargo)
{
    if (m_selected < 0)
        return problem(UserProblem::Kind::NoSuchUser);
    if (auto p = checkCargo(cargo))
        return p;
    UserEntry u = m_users[m_selected];
    u.Cargo = cargo.trimmed();
    return change(u);
}

std::optional<UserProblem> UserAdmin::create(const QString& typedId, const QString& password,
                                             const QString& typedCargo)
{
    // Validation runs before the permission check, so a bad entry is reported even to an actor who
    // may not manage users.
    if (auto p = checkNewId(typedId))
        return p;
    if (auto p = checkPassword(password))
        return p;
    if (auto p = checkCargo(typedCargo))
        return p;
    if (!mayManage())
        return problem(UserProblem::Kind::NotAllowed);
    const QString id = typedId.trimmed();
    // The clash check ignores letter case.
    for (const UserEntry& u : m_users)
        if (u.Id.compare(id, Qt::CaseInsensitive) == 0)
            return problem(UserProblem::Kind::IdTaken, id);
    LibraryDb db(m_station, m_config);
    QString error;
    // The row goes to the table at once, not through save(); the password is passed along as
    // typed, untrimmed.
    if (!db.open(&error) || !UserStore(db).insertUser(id, password, typedCargo.trimmed(), &error))
        return problem(UserProblem::Kind::Database, error);
    // The audit result is held while reload() brings in the new row. A reload failure is returned
    // in its place; otherwise the audit problem, if any, is returned.
    const auto audited = audit(QStringLiteral("user.add"),
                               {{QStringLiteral("id"), id}, {QStringLiteral("cargo"), typedCargo.trimmed()}});
    if (auto p = reload())
        return p;
    select(indexOf(id));
    return audited;
}

std::optional<UserProblem> UserAdmin::remove(int index)
{
    if (index < 0 || index >= m_users.size())
        return problem(UserProblem::Kind::NoSuchUser);
    if (auto p = mayRemove(index))
        return p;
    // The list is changed only after the delete succeeds; the user is also dropped from m_stored
    // so it keeps matching the table.
    const UserEntry gone = m_users[index];
    QList<UserEntry> after = m_users;
    after.removeAt(index);
    LibraryDb db(m_station, m_config);
    QString error;
    if (!db.open(&error) || !UserStore(db).deleteUser(gone.Id, &error))
        return problem(UserProblem::Kind::Database, error);
    m_users = after;
    m_stored.erase(
        std::remove_if(m_stored.begin(), m_stored.end(), [&](const UserEntry& u) { return u.Id == gone.Id; }),
        m_stored.end());
    m_selected = -1;
    // Records the removed user's position and flag string; other users' unsaved edits stay in
    // memory.
    return audit(QStringLiteral("user.remove"), {{QStringLiteral("id"), gone.Id},
                                                 {QStringLiteral("cargo"), gone.Cargo},
                                                 {QStringLiteral("rights"), gone.flags.toSetting()}});
}

// The rank check uses the current list; the table is written at once for the listed Id, and only
// the id is audited.
std::optional<UserProblem> UserAdmin::setPassword(const QString& id, const QString& password)
{
    const int index = indexOf(id);
    if (index < 0)
        return problem(UserProblem::Kind::NoSuchUser, id);
    if (auto p = mayChange(index))
        return p;
    if (auto p = checkPassword(password))
        return p;
    LibraryDb db(m_station, m_config);
    QString error;
    if (!db.open(&error) || !UserStore(db).setUserPassword(m_users[index].Id, password, &error))
        return problem(UserProblem::Kind::Database, error);
    return audit(QStringLiteral("user.password"), {{QStringLiteral("id"), m_users[index].Id}});
}

std::optional<UserProblem> UserAdmin::changeOwnPassword(const QString& oldPassword,
                                                        const QString& newPassword)
{
    if (auto p = checkPassword(newPassword))
        return p;
    LibraryDb db(m_station, m_config);
    QString error;
    if (!db.open(&error))
        return problem(UserProblem::Kind::Database, error);
    // No row with an empty error means a wrong old password, while a non-empty error means a
    // database failure; the new password is then set on the row that was found.
    const std::optional<UserRow> me = UserStore(db).findUserByCredentials(m_actor.id, oldPassword, &error);
    if (!me)
        return error.isEmpty() ? problem(UserProblem::Kind::WrongPassword)
                               : problem(UserProblem::Kind::Database, error);
    if (!UserStore(db).setUserPassword(me->Id, newPassword, &error))
        return problem(UserProblem::Kind::Database, error);
    return audit(QStringLiteral("user.password.own"), {});
}

// An entry is pending when its Id is missing from m_stored or any of its fields differs; users
// present only in m_stored are not looked at.
bool UserAdmin::pending() const
{
    for (const UserEntry& u : m_users) {
        const auto stored =
            std::find_if(m_stored.begin(), m_stored.end(), [&](const UserEntry& s) { return s.Id == u.Id; });
        if (stored == m_stored.end() || !sameEntry(*stored, u))
            return true;
    }
    return false;
}

std::optional<UserProblem> UserAdmin::save()
{
    // Builds one row for each entry that differs from m_stored; with none, the database is not
    // opened.
    QList<UserRow> changed;
    for (const UserEntry& u : m_users) {
        const auto stored =
            std::find_if(m_stored.begin(), m_stored.end(), [&](const UserEntry& s) { return s.Id == u.Id; });
        if (stored != m_stored.end() && sameEntry(*stored, u))
            continue;
        UserRow row;
        row.Id = u.Id;
        row.Cargo = u.Cargo;
        row.Setting = u.flags.toSetting();
        row.Todas = u.Todas;
        row.None = u.None;
        changed.append(row);
    }
    if (changed.isEmpty())
        return std::nullopt;
    LibraryDb db(m_station, m_config);
    QString error;
    if (!db.open(&error) || !UserStore(db).updateUsersPermissions(changed, &error))
        return problem(UserProblem::Kind::Database, error);
    // Each changed row gets a rights line and, only if that one was written, a position line.
    // Logging goes on for every row after a failure, and only the first problem is returned.
    std::optional<UserProblem> audited;
    for (const UserRow& row : changed) {
        const auto stored = std::find_if(m_stored.begin(), m_stored.end(),
                                         [&](const UserEntry& s) { return s.Id == row.Id; });
        // A row with no stored counterpart is logged with empty before values.
        const QString rightsBefore = stored != m_stored.end() ? stored->flags.toSetting() : QString();
        const QString cargoBefore = stored != m_stored.end() ? stored->Cargo : QString();
        std::optional<UserProblem> p;
        if (rightsBefore != row.Setting)
            p = audit(QStringLiteral("user.rights"), {{QStringLiteral("id"), row.Id},
                                                      {QStringLiteral("before"), rightsBefore},
                                                      {QStringLiteral("after"), row.Setting}});
        if (cargoBefore != row.Cargo && !p)
            p = audit(QStringLiteral("user.cargo"), {{QStringLiteral("id"), row.Id},
                                                     {QStringLiteral("before"), cargoBefore},
                                                     {QStringLiteral("after"), row.Cargo}});
        if (p && !audited)
            audited = p;
    }
    // Set even when audit lines failed, because the table already holds the change.
    m_stored = m_users;
    return audited;
}

} // namespace kelvaro
