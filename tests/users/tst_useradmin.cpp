// The users page's logic on a temp station: the permission boxes and choices, creating and
// deleting users, and what closing writes.
#include "TestStation.h"

#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/AuditLog.h"
#include "storage/LibraryDb.h"
#include "users/UserAdmin.h"
#include "users/UserStore.h"

#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
// Opens its own LibraryDb on the station's folder and config for each call, so tests check what
// was actually stored rather than the page's in-memory list. It returns nullopt when the database
// does not open or no row matches.
std::optional<UserRow> row(const Station& s, const QString& id)
{
    LibraryDb db(s.folder(), s.config());
    if (!db.open())
        return std::nullopt;
    // A failed select counts as no users, so the lookup ends in nullopt instead of failing. Only
    // the stored Id is trimmed before comparing; the argument is used as given.
    for (const UserRow& r : UserStore(db).selectAllUsers().value_or(QList<UserRow>()))
        if (r.Id.trimmed() == id)
            return r;
    return std::nullopt;
}

// Builds an actor holding every permission flag. The default id "user" is the one account a
// freshly initialised station holds, so by default the actor is acting on itself.
Actor admin(const QString& id = QStringLiteral("user"))
{
    return Actor{id, PermissionFlags::all(), {}};
}

// Nine characters, just above the eight-character minimum that passwordRules accepts.
const QString kPw = QStringLiteral("password1");
} // namespace

class TestUserAdmin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test function gets a new temporary station, so each starts with only the seeded "user"
    // account. A failed initialise stops the test there.
    void init()
    {
        m_t = std::make_unique<TestStation>();
        m_s = m_t->station();
        QVERIFY(m_s->initialise());
    }
    void cleanup()
    {
        // The station is released before the TestStation that created it.
        m_s.reset();
        m_t.reset();
    }

    // All permissions: nine greyed boxes; ticking one of them turns all into plain ticks and clears
    // Todas; eight stored values read as nine cleared boxes.
    void boxesAndChoices()
    {
        // Writes a user straight into Usrs with eight Setting values instead of nine, and with
        // neither Todas nor None set, to check how a short setting is read back.
        QVERIFY(
            m_t->sql({QStringLiteral("INSERT INTO Usrs (Id, Pass, Cargo, Setting, Todas, \"None\") VALUES "
                                     "('eight', 'x', 'c', '0,0,0,0,0,0,0,0', 0, 0)")}));
        UserAdmin admin(m_s->folder(), m_s->config(), ::admin(), m_s->clock());
        // An empty optional means success. Every UserAdmin call below follows this: no value means
        // accepted, a value carries the UserProblem.
        QVERIFY(!admin.load());
        admin.select(admin.indexOf(QStringLiteral("user")));
        QVERIFY(admin.users()[admin.selected()].Todas);
        // Under Todas all nine boxes read 2, the greyed state.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(admin.users()[admin.selected()].flags.value(i), 2);
        // The first click on a greyed box does not clear it. It turns Todas off and makes all nine
        // boxes plain ticks (1), box 4 included.
        QVERIFY(!admin.setBox(4, false));
        const UserEntry& u = admin.users()[admin.selected()];
        QVERIFY(!u.Todas);
        QCOMPARE(u.flags.toSetting(), QStringLiteral("1,1,1,1,1,1,1,1,1"));

        // The eight stored zeros and the missing ninth value all read as 0.
        admin.select(admin.indexOf(QStringLiteral("eight")));
        for (int i = 0; i < 9; ++i)
            QCOMPARE(admin.users()[admin.selected()].flags.value(i), 0);
        // Accepted because "user" still holds every flag. Afterwards the boxes are disabled.
        QVERIFY(!admin.chooseNone());
        QVERIFY(!admin.boxesEnabled());
        // Save writes both edited users: "user" as nine plain ticks, and "eight" with its None
        // column set.
        QVERIFY(!admin.save());
        QCOMPARE(row(*m_s, QStringLiteral("user"))->Setting, QStringLiteral("1,1,1,1,1,1,1,1,1"));
        QVERIFY(row(*m_s, QStringLiteral("eight"))->None);
    }

    // Delete the middle of three users, then change the third: the third's row changes, nobody
    // else's.
    void changesGoToTheRightRow()
    {
        UserAdmin admin(m_s->folder(), m_s->config(), ::admin(), m_s->clock());
        QVERIFY(!admin.load());
        QVERIFY(!admin.create(QStringLiteral("ana"), kPw, QStringLiteral("Locutora")));
        QVERIFY(!admin.create(QStringLiteral("bob"), kPw, QStringLiteral("Operador")));
        // Removes the middle one of the three users: user, ana, bob.
        QVERIFY(!admin.remove(admin.indexOf(QStringLiteral("ana"))));
        // The index is looked up again after the removal because positions shift.
        admin.select(admin.indexOf(QStringLiteral("bob")));
        // Ticks box 1 on a new user whose boxes are all 0, giving "0,1,0,0,0,0,0,0,0" and a
        // pending change.
        QVERIFY(!admin.setBox(1, true));
        QVERIFY(admin.pending());
        QVERIFY(!admin.save());
        QCOMPARE(row(*m_s, QStringLiteral("bob"))->Setting, QStringLiteral("0,1,0,0,0,0,0,0,0"));
        // The untouched full administrator keeps its stored form of nine 2s.
        QCOMPARE(row(*m_s, QStringLiteral("user"))->Setting, QStringLiteral("2,2,2,2,2,2,2,2,2"));
        QVERIFY(!row(*m_s, QStringLiteral("ana")));
        // The password was stored hashed, never as typed.
        QVERIFY(!row(*m_s, QStringLiteral("bob"))->PassHash.contains(kPw));
    }

    // Nobody deletes themselves, and someone who may manage users is always left.
    void lockOutRefused()
    {
        UserAdmin admin(m_s->folder(), m_s->config(), ::admin(), m_s->clock());
        QVERIFY(!admin.load());
        // The actor is "user", so removing "user" is refused as DeleteSelf.
        QCOMPARE(admin.remove(admin.indexOf(QStringLiteral("user")))->kind, UserProblem::Kind::DeleteSelf);
        admin.select(admin.indexOf(QStringLiteral("user")));
        // Clearing the only holder of every flag is refused, and Todas stays set.
        QCOMPARE(admin.chooseNone()->kind, UserProblem::Kind::LastAdministrator);
        QVERIFY(admin.users()[admin.selected()].Todas); // unchanged
        QVERIFY(!admin.setBox(2, false));               // under "all": every box a plain tick
        // This click really would untick box 2, leaving nobody with every flag, so it is refused
        // and the box stays 1.
        QCOMPARE(admin.setBox(2, false)->kind, UserProblem::Kind::LastAdministrator);
        QCOMPARE(admin.users()[admin.selected()].flags.value(2), 1);

        // A command-line actor named "root" is not the target, so the refusal is LastAdministrator
        // rather than DeleteSelf. The row stays stored.
        UserAdmin tool(m_s->folder(), m_s->config(), Actor::commandLine(QStringLiteral("root")),
                       m_s->clock());
        QVERIFY(!tool.load());
        QCOMPARE(tool.remove(tool.indexOf(QStringLiteral("user")))->kind,
                 UserProblem::Kind::LastAdministrator);
        QVERIFY(row(*m_s, QStringLiteral("user")));
    }

    void refusedIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("kind");
        // Only spaces counts as empty, so the id is judged after trimming.
        QTest::newRow("empty") << "  " << int(UserProblem::Kind::IdEmpty);
        QTest::newRow("path") << "../x" << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("ampersand") << "a&b" << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("comma") << "a,b" << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("control") << QStringLiteral("a\tb") << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("leading dot") << ".ana" << int(UserProblem::Kind::IdLeadingDot);
        // Nine characters is too long.
        QTest::newRow("too long") << "abcdefghi" << int(UserProblem::Kind::IdTooLong);
        // The taken check ignores case: "USER" clashes with the seeded "user".
        QTest::newRow("taken, other case") << "USER" << int(UserProblem::Kind::IdTaken);
        QTest::newRow("code page") << QStringLiteral("Жanna") << int(UserProblem::Kind::Unrepresentable);
    }
    void refusedIds()
    {
        QFETCH(QString, id);
        QFETCH(int, kind);
        UserAdmin admin(m_s->folder(), m_s->config(), ::admin(), m_s->clock());
        QVERIFY(!admin.load());
        const std::optional<UserProblem> p = admin.create(id, kPw, QStringLiteral("c"));
        QVERIFY(p);
        QCOMPARE(int(p->kind), kind);
        // A refused create adds nothing: only the seeded user remains.
        QCOMPARE(admin.users().size(), 1);
    }

    void missingFieldsRefused()
    {
        UserAdmin admin(m_s->folder(), m_s->config(), ::admin(), m_s->clock());
        QVERIFY(!admin.load());
        QCOMPARE(admin.create(QStringLiteral("ana"), QString(), QStringLiteral("c"))->kind,
                 UserProblem::Kind::PasswordEmpty);
        QCOMPARE(admin.create(QStringLiteral("ana"), kPw, QStringLiteral(" "))->kind,
                 UserProblem::Kind::CargoEmpty);
        const Texts es(1000);
        const UserProblem noId{UserProblem::Kind::IdEmpty, {}};
        // toText and title turn a problem into texts through the Texts passed in.
        QCOMPARE(noId.toText(es), es(TextId::UserNameRequired));
        QCOMPARE(noId.title(es), es(TextId::DataRequired));
    }

    // A user who may only manage users: removes nobody holding more than they do (the only
    // full administrator least of all), grants nothing they lack, and is refused before any
    // question; everything done is in the audit trail with before and after.
    void rightsCannotBeEscalated()
    {
        {
            // Scoped so this full-rights page is gone before the limited page loads.
            UserAdmin setup(m_s->folder(), m_s->config(), ::admin(), m_s->clock());
            QVERIFY(!setup.load());
            QVERIFY(!setup.create(QStringLiteral("mgr"), kPw, QStringLiteral("Jefe")));
            QVERIFY(!setup.setFlags(PermissionFlags::fromSetting(QStringLiteral("0,0,1,0,0,0,0,0,0"))));
            QVERIFY(!setup.create(QStringLiteral("dj"), kPw, QStringLiteral("Locutor")));
            QVERIFY(!setup.save());
        }
        const Actor mgr{
            QStringLiteral("mgr"), PermissionFlags::fromSetting(QStringLiteral("0,0,1,0,0,0,0,0,0")), {}};
        UserAdmin page(m_s->folder(), m_s->config(), mgr, m_s->clock());
        QVERIFY(!page.load());
        const int full = page.indexOf(QStringLiteral("user"));
        // mayRemove reports the problem remove would give, without removing anything.
        QCOMPARE(page.mayRemove(full)->kind, UserProblem::Kind::Outranked);
        QCOMPARE(page.remove(full)->kind, UserProblem::Kind::Outranked);
        QVERIFY(row(*m_s, QStringLiteral("user")));
        QCOMPARE(page.mayRemove(page.indexOf(QStringLiteral("mgr")))->kind, UserProblem::Kind::DeleteSelf);
        QCOMPARE(page.setPassword(QStringLiteral("user"), kPw)->kind, UserProblem::Kind::Outranked);

        page.select(page.indexOf(QStringLiteral("mgr")));
        // Choosing all on their own account would grant flags mgr lacks.
        QCOMPARE(page.chooseAll()->kind, UserProblem::Kind::NotTheirs);
        QCOMPARE(page.setBox(int(Permission::Commercials), true)->kind, UserProblem::Kind::NotTheirs);
        page.select(page.indexOf(QStringLiteral("dj")));
        QCOMPARE(page.setBox(int(Permission::Music), true)->kind, UserProblem::Kind::NotTheirs);
        QVERIFY(!page.setBox(int(Permission::ManageUsers), true)); // one they hold
        QVERIFY(!page.save());
        QCOMPARE(row(*m_s, QStringLiteral("dj"))->Setting, QStringLiteral("0,0,1,0,0,0,0,0,0"));
        QCOMPARE(row(*m_s, QStringLiteral("mgr"))->Setting, QStringLiteral("0,0,1,0,0,0,0,0,0"));

        // A user without the flag changes nothing at all.
        UserAdmin nobody(m_s->folder(), m_s->config(), Actor{QStringLiteral("dj2"), {}, {}}, m_s->clock());
        QVERIFY(!nobody.load());
        QCOMPARE(nobody.create(QStringLiteral("x"), kPw, QStringLiteral("c"))->kind,
                 UserProblem::Kind::NotAllowed);
        nobody.select(nobody.indexOf(QStringLiteral("dj")));
        QCOMPARE(nobody.chooseNone()->kind, UserProblem::Kind::NotAllowed);

        // The audit trail of mgr's day: the rights given, before and after.
        const QStringList lines =
            ActivityLog(m_s->folder()).readLines(QStringLiteral("mgr"), m_s->clock().today());
        // Only the rights change is logged; the refused attempts leave no line.
        QCOMPARE(lines.size(), 1);
        // Field 3 of the split line holds the action that AuditLog parses.
        const auto action = AuditLog::parseAction(ActivityLog::splitLine(lines[0])[3]);
        QVERIFY(action);
        QCOMPARE(action->event, QStringLiteral("user.rights"));
        QCOMPARE(action->value(QStringLiteral("id")), QStringLiteral("dj"));
        QCOMPARE(action->value(QStringLiteral("before")), QStringLiteral("0,0,0,0,0,0,0,0,0"));
        QCOMPARE(action->value(QStringLiteral("after")), QStringLiteral("0,0,1,0,0,0,0,0,0"));
        const QStringList setup =
            ActivityLog(m_s->folder()).readLines(QStringLiteral("user"), m_s->clock().today());
        // The setup page, acting as "user", created mgr and dj: one user.add line each.
        QCOMPARE(setup.filter(QStringLiteral("user.add")).size(), 2);
    }

    // The last user holding every flag is neither removed nor reduced, also by another full
    // administrator; with two, one may go.
    void lastFullAdministratorStays()
    {
        UserAdmin page(m_s->folder(), m_s->config(), Actor::commandLine(QStringLiteral("root")),
                       m_s->clock());
        QVERIFY(!page.load());
        page.select(page.indexOf(QStringLiteral("user")));
        // As in boxesAndChoices, the first click only converts the greyed boxes to plain ticks.
        QVERIFY(!page.setBox(int(Permission::Importer), false)); // under "all": plain ticks, still every flag
        QCOMPARE(page.setBox(int(Permission::Importer), false)->kind, UserProblem::Kind::LastAdministrator);
        QVERIFY(!page.create(QStringLiteral("boss"), kPw, QStringLiteral("Jefa")));
        // Gives the newly created and selected boss every flag, so after save two full
        // administrators exist.
        QVERIFY(!page.chooseAll());
        QVERIFY(!page.save());
        // With two full administrators, one may go. Removing boss afterwards is refused because
        // boss is then the last one.
        QVERIFY(!page.remove(page.indexOf(QStringLiteral("user"))));
        QCOMPARE(page.remove(page.indexOf(QStringLiteral("boss")))->kind,
                 UserProblem::Kind::LastAdministrator);
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("kind");
        QTest::newRow("seven") << "1234567" << int(UserProblem::Kind::PasswordTooShort);
        // Eight spaces reach the minimum length but still count as empty.
        QTest::newRow("blank") << "        " << int(UserProblem::Kind::PasswordEmpty);
        QTest::newRow("129") << QString(129, QLatin1Char('p')) << int(UserProblem::Kind::PasswordTooLong);
        // -1 marks an accepted password. Lengths 8 through 128 pass.
        QTest::newRow("eight") << "12345678" << -1;
        QTest::newRow("passphrase of 128") << QString(128, QLatin1Char('p')) << -1;
    }
    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(int, kind);
        // Static, so it needs no loaded page or station.
        const std::optional<UserProblem> p = UserAdmin::checkPassword(password);
        QCOMPARE(p ? int(p->kind) : -1, kind);
    }

private:
    std::unique_ptr<TestStation> m_t;
    std::unique_ptr<Station> m_s;
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestUserAdmin)
#include "tst_useradmin.moc"
