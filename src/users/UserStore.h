#pragma once
// The users' table (Usrs) on a library connection: finding a user by id and password, listing,
// adding, removing, their permissions and passwords (stored as salted hashes, never in the
// clear). Each call a named statement with bound values; callers get rows. The connection's
// thread.

#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

class LibraryDb;

struct UserRow
{
    QString Id;
    QString PassHash;
    QString Cargo;
    QString Setting;
    bool Todas = false;
    bool None = false;
};

class UserStore
{
public:
    explicit UserStore(LibraryDb& db) : m_db(db) {}

    // Every call that can fail returns false or nothing and, when error is given, says why.

    // Nothing both for no match and for a failed statement; error is set only for the second.
    std::optional<UserRow> findUserByCredentials(const QString& typedId, const QString& password,
                                                 QString* error = nullptr);
    // The user of that id (blanks around it removed); nothing when there is none (error set only
    // when the statement failed).
    std::optional<UserRow> findUser(const QString& id, QString* error = nullptr);
    std::optional<QList<UserRow>> selectAllUsers(QString* error = nullptr);
    bool updateUserPermissions(const UserRow& user, QString* error = nullptr);
    // Cargo, Setting, Todas and None of each row, found by Id, all or none (one transaction).
    bool updateUsersPermissions(const QList<UserRow>& users, QString* error = nullptr);
    // Stores a new salted hash of password for the user; false (error set) when there is no such user.
    bool setUserPassword(const QString& id, const QString& password, QString* error = nullptr);
    bool insertUser(const QString& id, const QString& password, const QString& cargo,
                    QString* error = nullptr);
    bool deleteUser(const QString& listedId, QString* error = nullptr);

private:
    LibraryDb& m_db;
};

} // namespace kelvaro
