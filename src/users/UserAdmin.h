#pragma once
// The users page's logic: the user table as a list, the nine permission boxes of the selected
// user with the all-permissions and no-permissions choices, creating and deleting users, setting
// passwords. Edits stay in memory until save(), which writes the changed users, found by their
// Id, in one transaction. Passwords never come here except to be hashed on the way into the table.
// Everything is done for an Actor and checked here: only a user who may manage users changes
// users; nobody grants a flag they do not hold nor touches a user holding one they lack; the last
// user holding every flag is neither removed nor reduced; nobody removes themselves. Every change
// goes into the audit trail (who, what, before and after; never a password).
// UI thread (kelvaroctl uses it too).

#include "Permissions.h"

#include "station/Texts.h"
#include "storage/AuditLog.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

class Clock;
class StationConfig;
class StationFolder;

struct UserEntry
{
    QString Id; // as stored, without trailing blanks
    QString Cargo;
    PermissionFlags flags;
    bool Todas = false;
    bool None = false;
};

// Why the users page refused something.
struct UserProblem
{
    enum class Kind
    {
        IdEmpty,
        IdTooLong,
        IdCharacters, // characters: the ones an id may not hold (it names files and log fields)
        IdLeadingDot,
        IdTaken,
        PasswordEmpty,
        PasswordTooLong,
        CargoEmpty,
        CargoTooLong,
        Unrepresentable, // characters the station's files (Windows-1252) cannot hold
        PasswordTooShort,
        PasswordBuiltIn, // the built-in password, which everyone can read
        NoSuchUser,
        DeleteSelf,
        LastAdministrator, // nobody would be left who may manage users, or holds every flag
        NotAllowed,        // the acting user may not manage users
        NotTheirs,         // a flag the acting user does not hold (detail: the flag's number)
        Outranked,         // the user holds a flag the acting user does not (detail: the id)
        WrongPassword,     // the old password given for a change of one's own is not it
        Database,          // detail: the database's words
        Audit,             // the change was made, its audit line could not be written (detail)
    };
    Kind kind;
    QString detail;

    // In English, for kelvaroctl and the logs.
    QString toString() const;
    // In the interface's language; the data-required cases are texts 136, 138 and 139.
    QString toText(const Texts& texts) const;
    // The title of the message box that shows it.
    QString title(const Texts& texts) const;
};

class UserAdmin
{
public:
    static constexpr int kMaxIdLength = 8;
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kMaxPasswordLength = 128; // a passphrase
    static constexpr int kMaxCargoLength = 50;

    // actor: who uses the page (never removed by it); clock: the audit trail's times.
    UserAdmin(const StationFolder& station, const StationConfig& config, const Actor& actor,
              const Clock& clock);

    const Actor& actor() const { return m_actor; }
    // Whether the acting user may change users at all.
    bool mayManage() const { return m_actor.may(Permission::ManageUsers); }
    // Nothing when the acting user may give or take this flag (they hold it) of the selected user.
    std::optional<UserProblem> mayChangeBox(int flag) const;
    // Nothing when the acting user may change (or remove) this user at all.
    std::optional<UserProblem> mayChange(int index) const;
    // Nothing when the user may be removed: asked before the question "are you sure".
    std::optional<UserProblem> mayRemove(int index) const;

    // Reads the user table (statement 2); the page's edits start from it.
    std::optional<UserProblem> load();

    const QList<UserEntry>& users() const { return m_users; }
    int indexOf(const QString& id) const; // -1 when none
    int selected() const { return m_selected; }
    // Selects a user (-1: none).
    void select(int index);

    // The selected user's box: ticked (1) or cleared (0). Under the all-permissions choice every
    // box becomes a plain tick and the choice is cleared.
    std::optional<UserProblem> setBox(int flag, bool ticked);
    // The choices: every box greyed (2) and Todas; every box cleared (0), disabled, and None.
    std::optional<UserProblem> chooseAll();
    std::optional<UserProblem> chooseNone();
    // A whole set of flags for the selected user (kelvaroctl's --flags).
    std::optional<UserProblem> setFlags(const PermissionFlags& flags);
    std::optional<UserProblem> setCargo(const QString& cargo);
    // Whether the boxes can be used: a user is selected and has not the no-permissions choice.
    bool boxesEnabled() const;

    // Inserts the user at once (nine "0" flags) and selects it; texts lose surrounding blanks.
    std::optional<UserProblem> create(const QString& id, const QString& password, const QString& cargo);
    // Deletes the user at once; the selection is cleared.
    std::optional<UserProblem> remove(int index);
    // An administrator sets anyone's password (within their rank).
    std::optional<UserProblem> setPassword(const QString& id, const QString& password);
    // The acting user changes their own: the old password is asked.
    std::optional<UserProblem> changeOwnPassword(const QString& oldPassword, const QString& newPassword);

    // Whether edits wait for save().
    bool pending() const;
    // Writes the users changed since they were read, by Id, in one transaction.
    std::optional<UserProblem> save();

    // Nothing when id (blanks around it removed) may name a new user.
    static std::optional<UserProblem> checkNewId(const QString& id);
    static std::optional<UserProblem> checkPassword(const QString& password);
    static std::optional<UserProblem> checkCargo(const QString& cargo);

private:
    // A change to the selected user, kept only when someone may still manage users afterwards.
    std::optional<UserProblem> change(const UserEntry& changed);
    bool someoneManagesUsers(const QList<UserEntry>& users) const;
    // Nothing when after leaves a user holding every flag (when before had one) and someone who
    // may manage users.
    std::optional<UserProblem> keepsAdministrators(const QList<UserEntry>& after) const;
    // Writes an audit line; the problem when it could not be.
    std::optional<UserProblem> audit(const QString& event, const AuditValues& values) const;
    // Rereads the table, keeping the edits of the users still there.
    std::optional<UserProblem> reload();

    const StationFolder& m_station;
    const StationConfig& m_config;
    Actor m_actor;
    const Clock& m_clock;
    QList<UserEntry> m_users;
    QList<UserEntry> m_stored; // as read, for what save() writes
    int m_selected = -1;
};

} // namespace kelvaro
