// The users page's logic on a temp station: the permission boxes and choices, creating and
// deleting users, and what closing writes.
#include "TestStation.h"

#include "station/Station.h"
#include "storage/LibraryDb.h"
#include "users/UserAdmin.h"

#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
std::optional<UserRow> row(const Station& s, const QString& id)
{
    LibraryDb db(s.folder(), s.config());
    if (!db.open())
        return std::nullopt;
    for (const UserRow& r : db.selectAllUsers().value_or(QList<UserRow>()))
        if (r.Id.trimmed() == id)
            return r;
    return std::nullopt;
}
} // namespace

class TestUserAdmin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_t = std::make_unique<TestStation>();
        m_s = m_t->station();
        QVERIFY(m_s->initialise());
    }
    void cleanup()
    {
        m_s.reset();
        m_t.reset();
    }

    // All permissions: nine greyed boxes; ticking one of them turns all into plain ticks and clears
    // Todas; eight stored values read as nine cleared boxes.
    void boxesAndChoices()
    {
        QVERIFY(m_t->sql({QStringLiteral("INSERT INTO Usrs (Id, Pass, Cargo, Setting, Todas, \"None\") VALUES "
                                         "('eight', 'x', 'c', '0,0,0,0,0,0,0,0', 0, 0)")}));
        UserAdmin admin(m_s->folder(), m_s->config(), QStringLiteral("user"));
        QVERIFY(!admin.load());
        admin.select(admin.indexOf(QStringLiteral("user")));
        QVERIFY(admin.users()[admin.selected()].Todas);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(admin.users()[admin.selected()].flags.value(i), 2);
        QVERIFY(!admin.setBox(4, false));
        const UserEntry& u = admin.users()[admin.selected()];
        QVERIFY(!u.Todas);
        QCOMPARE(u.flags.toSetting(), QStringLiteral("1,1,1,1,1,1,1,1,1"));

        admin.select(admin.indexOf(QStringLiteral("eight")));
        for (int i = 0; i < 9; ++i)
            QCOMPARE(admin.users()[admin.selected()].flags.value(i), 0);
        QVERIFY(!admin.chooseNone());
        QVERIFY(!admin.boxesEnabled());
        QVERIFY(!admin.save());
        QCOMPARE(row(*m_s, QStringLiteral("user"))->Setting, QStringLiteral("1,1,1,1,1,1,1,1,1"));
        QVERIFY(row(*m_s, QStringLiteral("eight"))->None);
    }

    // Delete the middle of three users, then change the third: the third's row changes, nobody
    // else's.
    void changesGoToTheRightRow()
    {
        UserAdmin admin(m_s->folder(), m_s->config(), QStringLiteral("user"));
        QVERIFY(!admin.load());
        QVERIFY(!admin.create(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("Locutora")));
        QVERIFY(!admin.create(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Operador")));
        QVERIFY(!admin.remove(admin.indexOf(QStringLiteral("ana"))));
        admin.select(admin.indexOf(QStringLiteral("bob")));
        QVERIFY(!admin.setBox(1, true));
        QVERIFY(admin.pending());
        QVERIFY(!admin.save());
        QCOMPARE(row(*m_s, QStringLiteral("bob"))->Setting, QStringLiteral("0,1,0,0,0,0,0,0,0"));
        QCOMPARE(row(*m_s, QStringLiteral("user"))->Setting, QStringLiteral("2,2,2,2,2,2,2,2,2"));
        QVERIFY(!row(*m_s, QStringLiteral("ana")));
        // The password was stored hashed, never as typed.
        QVERIFY(row(*m_s, QStringLiteral("bob"))->PassHash != QStringLiteral("pw"));
    }

    // Nobody deletes themselves, and someone who may manage users is always left.
    void lockOutRefused()
    {
        UserAdmin admin(m_s->folder(), m_s->config(), QStringLiteral("user"));
        QVERIFY(!admin.load());
        QCOMPARE(admin.remove(admin.indexOf(QStringLiteral("user")))->kind, UserProblem::Kind::DeleteSelf);
        admin.select(admin.indexOf(QStringLiteral("user")));
        QCOMPARE(admin.chooseNone()->kind, UserProblem::Kind::LastAdministrator);
        QVERIFY(admin.users()[admin.selected()].Todas); // unchanged
        QVERIFY(!admin.setBox(2, false)); // under "all": every box a plain tick
        QCOMPARE(admin.setBox(2, false)->kind, UserProblem::Kind::LastAdministrator);
        QCOMPARE(admin.users()[admin.selected()].flags.value(2), 1);

        UserAdmin tool(m_s->folder(), m_s->config()); // kelvaroctl: nobody logged in
        QVERIFY(!tool.load());
        QCOMPARE(tool.remove(tool.indexOf(QStringLiteral("user")))->kind, UserProblem::Kind::LastAdministrator);
        QVERIFY(row(*m_s, QStringLiteral("user")));
    }

    void refusedIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("kind");
        QTest::newRow("empty") << "  " << int(UserProblem::Kind::IdEmpty);
        QTest::newRow("path") << "../x" << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("ampersand") << "a&b" << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("comma") << "a,b" << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("control") << QStringLiteral("a\tb") << int(UserProblem::Kind::IdCharacters);
        QTest::newRow("leading dot") << ".ana" << int(UserProblem::Kind::IdLeadingDot);
        QTest::newRow("too long") << "abcdefghi" << int(UserProblem::Kind::IdTooLong);
        QTest::newRow("taken, other case") << "USER" << int(UserProblem::Kind::IdTaken);
        QTest::newRow("code page") << QStringLiteral("Жanna") << int(UserProblem::Kind::Unrepresentable);
    }
    void refusedIds()
    {
        QFETCH(QString, id);
        QFETCH(int, kind);
        UserAdmin admin(m_s->folder(), m_s->config(), QStringLiteral("user"));
        QVERIFY(!admin.load());
        const std::optional<UserProblem> p = admin.create(id, QStringLiteral("pw"), QStringLiteral("c"));
        QVERIFY(p);
        QCOMPARE(int(p->kind), kind);
        QCOMPARE(admin.users().size(), 1);
    }

    void missingFieldsRefused()
    {
        UserAdmin admin(m_s->folder(), m_s->config());
        QVERIFY(!admin.load());
        QCOMPARE(admin.create(QStringLiteral("ana"), QString(), QStringLiteral("c"))->kind,
                 UserProblem::Kind::PasswordEmpty);
        QCOMPARE(admin.create(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral(" "))->kind,
                 UserProblem::Kind::CargoEmpty);
        const Texts es(1000);
        const UserProblem noId{UserProblem::Kind::IdEmpty, {}};
        QCOMPARE(noId.toText(es), es(TextId::UserNameRequired));
        QCOMPARE(noId.title(es), es(TextId::DataRequired));
    }

private:
    std::unique_ptr<TestStation> m_t;
    std::unique_ptr<Station> m_s;
};

QTEST_GUILESS_MAIN(TestUserAdmin)
#include "tst_useradmin.moc"
