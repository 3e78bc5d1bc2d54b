/*
 * Reads and writes the Usrs table through LibraryDb with bound-parameter statements. Every method
 * opens a LibraryDb::Call on the same error pointer, runs one statement or a transaction, and
 * turns each result row into a UserRow through userFrom. Passwords are stored only as the output
 * of hashPassword. A login check compares the typed password against each stored hash for the id,
 * and upgrades an outdated hash in place when one matches.
 */
#include "UserStore.h"

#include "base/Failures.h"
#include "storage/LibraryDb.h"
#include "storage/PasswordHash.h"

#include <QSqlQuery>
#include <QVariant>

namespace kelvaro {
namespace {

// Reads by column position, so the order must match kUserColumns: 0 Id, 1 Pass, 2 Cargo, 3
// Setting, 4 Todas, 5 None.
UserRow userFrom(const QSqlQuery& q)
{
    UserRow u;
    u.Id = q.value(0).toString();
    u.PassHash = q.value(1).toString();
    u.Cargo = q.value(2).toString();
    u.Setting = q.value(3).toString();
    u.Todas = q.value(4).toBool();
    u.None = q.value(5).toBool();
    return u;
}
// Shared by every SELECT here, so userFrom's positions hold for all of them; the None column is
// always written quoted.
const QString kUserColumns = QStringLiteral("Id, Pass, Cargo, Setting, Todas, \"None\"");

} // namespace

std::optional<UserRow> UserStore::findUserByCredentials(const QString& typedId, const QString& password,
                                                        QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q = m_db.exec(
        QStringLiteral("SELECT %1 FROM Usrs WHERE Id = ?").arg(kUserColumns), {typedId.trimmed()}, error);
    if (!q)
        return std::nullopt;
    bool checked = false;
    // The comma expression calls progress() before each next(), and the loop runs on next()'s
    // result alone.
    while ((m_db.progress(), q->next())) {
        UserRow u = userFrom(*q);
        checked = true;
        // Each row with that id is tried in turn, and the first whose stored hash verifies is
        // returned.
        if (verifyPassword(password, u.PassHash)) {
            // A hash of an older kind is replaced by a current one while the password is at hand.
            if (needsRehash(u.PassHash))
                m_db.exec(QStringLiteral("UPDATE Usrs SET Pass = ? WHERE Id = ?"),
                          {hashPassword(password), u.Id}, nullptr);
            return u;
        }
    }
    if (!checked) // an id that is not there costs the same work as one that is
        verifyAgainstNothing(password);
    return std::nullopt;
}

std::optional<UserRow> UserStore::findUser(const QString& id, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q = m_db.exec(
        QStringLiteral("SELECT %1 FROM Usrs WHERE Id = ?").arg(kUserColumns), {id.trimmed()}, error);
    // With no row, this returns nothing and leaves error untouched, just as a failed exec does
    // (exec sets error itself).
    if (!q || !(m_db.progress(), q->next()))
        return std::nullopt;
    return userFrom(*q);
}

std::optional<QList<UserRow>> UserStore::selectAllUsers(QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q =
        m_db.exec(QStringLiteral("SELECT %1 FROM Usrs ORDER BY Id").arg(kUserColumns), {}, error);
    if (!q)
        return std::nullopt;
    QList<UserRow> out;
    while ((m_db.progress(), q->next()))
        out.append(userFrom(*q));
    return out;
}

bool UserStore::updateUserPermissions(const UserRow& user, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // Succeeds even when no row has user.Id, because only whether the statement ran is checked;
    // setUserPassword, by contrast, checks the affected rows.
    return m_db
        .exec(QStringLiteral("UPDATE Usrs SET Cargo = ?, Setting = ?, Todas = ?, \"None\" = ? WHERE Id = ?"),
              {user.Cargo, user.Setting, user.Todas, user.None, user.Id}, error)
        .has_value();
}

bool UserStore::updateUsersPermissions(const QList<UserRow>& users, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    // An empty list opens no transaction and counts as success.
    if (users.isEmpty())
        return true;
    if (!m_db.beginTransaction(error))
        return false;
    for (const UserRow& u : users) {
        if (!m_db.exec(QStringLiteral(
                           "UPDATE Usrs SET Cargo = ?, Setting = ?, Todas = ?, \"None\" = ? WHERE Id = ?"),
                       {u.Cargo, u.Setting, u.Todas, u.None, u.Id}, error)) {
            // The first failing update rolls back the earlier ones, and error keeps that
            // statement's reason.
            m_db.rollback();
            return false;
        }
    }
    // The result is decided by whether the commit succeeds, not only by the updates before it.
    return m_db.commit(error);
}

bool UserStore::setUserPassword(const QString& id, const QString& password, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    std::optional<QSqlQuery> q = m_db.exec(QStringLiteral("UPDATE Usrs SET Pass = ? WHERE Id = ?"),
                                           {hashPassword(password), id}, error);
    if (!q)
        return false;
    // Zero affected rows means no user has that id: for an absent "bob" this returns false with
    // "no user bob".
    if (q->numRowsAffected() < 1)
        return failWith(error, QStringLiteral("no user %1").arg(id));
    return true;
}

bool UserStore::insertUser(const QString& id, const QString& password, const QString& cargo, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    return m_db
        .exec(QStringLiteral("INSERT INTO Usrs (Id, Pass, Cargo, Setting) VALUES (?, ?, ?, ?)"),
              {id, hashPassword(password), cargo, QStringLiteral("0,0,0,0,0,0,0,0,0")}, error)
        .has_value();
}

bool UserStore::deleteUser(const QString& listedId, QString* error)
{
    const LibraryDb::Call call(m_db, error);
    QString id = listedId;
    // Only trailing spaces are removed, and leading ones are kept: "ana   " deletes "ana", but "
    // ana" stays as it is.
    while (id.endsWith(QLatin1Char(' ')))
        id.chop(1);
    return m_db.exec(QStringLiteral("DELETE FROM Usrs WHERE Id = ?"), {id}, error).has_value();
}

} // namespace kelvaro
