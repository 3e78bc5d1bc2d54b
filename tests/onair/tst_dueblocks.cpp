// The commercial player's bookkeeping of its blocks on its own: which block is owed, started,
// passed over or missed, what a reload, the clock going back, the as-run log of the last run and
// a break cut by a stop do to it.
#include "onair/CommercialList.h"
#include "onair/DueBlocks.h"

#include <QtTest>

using namespace kelvaro;
using Kind = DueBlocks::Step::Kind;

namespace {

const QDate kDay(2026, 3, 2);

QDateTime at(const QString& hhmm, const QDate& day = kDay)
{
    return QDateTime(day, QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

// 10:00 with two commercials, 11:00 with none, 12:00 with one: rows 1, 4 and 5.
void fill(CommercialList& list)
{
    QList<CommercialRow> rows;
    const auto block = [&](const QString& time, int commercials) {
        CommercialRow b;
        b.blockTime = time;
        rows << b;
        for (int i = 0; i < commercials; ++i) {
            CommercialRow c;
            c.kind = CommercialRow::Kind::Commercial;
            c.blockTime = time;
            c.name = QStringLiteral("Spot %1").arg(i + 1);
            rows << c;
        }
    };
    block(QStringLiteral("10:00"), 2);
    block(QStringLiteral("11:00"), 0);
    block(QStringLiteral("12:00"), 1);
    list.setRows(rows);
}

DueBlocks::Step step(DueBlocks& due, const QDateTime& now)
{
    return due.nextStep(now, [](const DueBlocks::Block& b, bool*) { return b.due; });
}

// The steps at now up to the first Wait or Start, as "kind@time".
QStringList drain(DueBlocks& due, const QDateTime& now)
{
    const auto name = [](Kind kind) {
        switch (kind) {
        case Kind::Wait:
            return QStringLiteral("wait");
        case Kind::Unwatched:
            return QStringLiteral("unwatched");
        case Kind::Empty:
            return QStringLiteral("empty");
        case Kind::Missed:
            return QStringLiteral("missed");
        case Kind::Start:
            return QStringLiteral("start");
        }
        return QString();
    };
    QStringList out;
    for (int guard = 0; guard < 10; ++guard) {
        const DueBlocks::Step s = step(due, now);
        out << name(s.kind) + (s.kind == Kind::Wait ? QString() : QLatin1Char('@') + s.block.time);
        if (s.kind == Kind::Wait || s.kind == Kind::Start)
            break;
    }
    return out;
}

} // namespace

class TestDueBlocks : public QObject
{
    Q_OBJECT
private slots:
    void whatIsDue_data()
    {
        QTest::addColumn<QString>("watchFrom");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("before the first")
            << QStringLiteral("09:00") << QStringLiteral("09:59") << QStringList{"wait"};
        QTest::newRow("at its time") << QStringLiteral("09:00") << QStringLiteral("10:00")
                                     << QStringList{"start@10:00"};
        QTest::newRow("came due while busy, still owed")
            << QStringLiteral("09:00") << QStringLiteral("11:29") << QStringList{"start@10:00"};
        QTest::newRow("90 minutes late: missed, then the empty one")
            << QStringLiteral("09:00") << QStringLiteral("11:30")
            << QStringList{"missed@10:00", "empty@11:00", "wait"};
        QTest::newRow("over before watching")
            << QStringLiteral("10:02") << QStringLiteral("10:02") << QStringList{"unwatched@10:00", "wait"};
        QTest::newRow("just before watching: still owed")
            << QStringLiteral("10:01") << QStringLiteral("10:01") << QStringList{"start@10:00"};
        QTest::newRow("the last one") << QStringLiteral("11:50") << QStringLiteral("12:00")
                                      << QStringList{"unwatched@10:00", "unwatched@11:00", "start@12:00"};
    }
    void whatIsDue()
    {
        QFETCH(QString, watchFrom);
        QFETCH(QString, now);
        QFETCH(QStringList, steps);
        CommercialList list;
        fill(list);
        DueBlocks due;
        due.load(list, kDay, at(watchFrom));
        QCOMPARE(drain(due, at(now)), steps);
        // Settled blocks are told once.
        const QStringList again = drain(due, at(now));
        QCOMPARE(again,
                 steps.last() == QLatin1String("wait") ? QStringList{"wait"} : QStringList{steps.last()});
    }

    // A block aired is never aired again: not after a reload of the same schedule, not when the
    // clock goes back. A block with nothing left to air is settled by its start.
    void nothingAirsTwice()
    {
        CommercialList list;
        fill(list);
        DueBlocks due;
        due.load(list, kDay, at(QStringLiteral("09:00")));
        QCOMPARE(step(due, at(QStringLiteral("10:00"))).kind, Kind::Start);
        QVERIFY(due.startBreak(1));
        QCOMPARE(due.firstPending(), 1); // 11:00
        QVERIFY(!due.startBreak(4));     // nothing in it
        QCOMPARE(due.at(due.firstPending()).time, QStringLiteral("12:00"));

        due.load(list, kDay, at(QStringLiteral("09:00"))); // the same schedule again
        QCOMPARE(drain(due, at(QStringLiteral("10:00"))), QStringList{"wait"});
        QCOMPARE(drain(due, at(QStringLiteral("09:59"))), QStringList{"wait"}); // the clock went back
        QCOMPARE(due.at(due.firstPending()).time, QStringLiteral("11:00"));
        // The next day's list owes its 10:00 again.
        due.load(list, kDay.addDays(1), at(QStringLiteral("09:00"), kDay.addDays(1)));
        QCOMPARE(drain(due, at(QStringLiteral("10:00"), kDay.addDays(1))), QStringList{"start@10:00"});
    }

    // A commercial of the last run's as-run log settles its block when it started within the
    // block's time: from a minute before to the late limit and an hour of break after it.
    void airedBeforeTheStart_data()
    {
        QTest::addColumn<QDateTime>("started");
        QTest::addColumn<QString>("block");
        QTest::addColumn<bool>("aired");
        QTest::newRow("on time") << at(QStringLiteral("10:00")) << QStringLiteral("10:00") << true;
        QTest::newRow("a minute early") << at(QStringLiteral("09:59")) << QStringLiteral("10:00") << true;
        QTest::newRow("two minutes early") << at(QStringLiteral("09:58")) << QStringLiteral("10:00") << false;
        QTest::newRow("late, in the break") << at(QStringLiteral("12:30")) << QStringLiteral("10:00") << true;
        QTest::newRow("too late") << at(QStringLiteral("12:31")) << QStringLiteral("10:00") << false;
        QTest::newRow("yesterday's") << at(QStringLiteral("10:00"), kDay.addDays(-1))
                                     << QStringLiteral("10:00") << false;
        QTest::newRow("another block") << at(QStringLiteral("10:00")) << QStringLiteral("12:00") << false;
    }
    void airedBeforeTheStart()
    {
        QFETCH(QDateTime, started);
        QFETCH(QString, block);
        QFETCH(bool, aired);
        CommercialList list;
        fill(list);
        DueBlocks due;
        due.load(list, kDay, at(QStringLiteral("09:00")));
        AsRunItem item;
        item.kind = AsRunItem::Kind::Commercial;
        item.start = started;
        item.block = block;
        AsRunItem song = item;
        song.kind = AsRunItem::Kind::Song; // only commercials count
        song.block = QStringLiteral("10:00");
        song.start = at(QStringLiteral("10:00"));
        QCOMPARE(due.noteAiredBefore({item, song}), aired ? QList<int>{1} : QList<int>{});
        QCOMPARE(drain(due, at(QStringLiteral("10:00"))).first(),
                 aired ? QString("wait") : QString("start@10:00"));
    }

    // A break the last stop cut short is owed again from its first commercial not played, while
    // its block may still air; later it is too late.
    void resumingACutBreak()
    {
        CommercialList list;
        fill(list);
        DueBlocks due;
        due.load(list, kDay, at(QStringLiteral("10:20")));
        QCOMPARE(due.noteAiredBefore({[] {
            AsRunItem i;
            i.kind = AsRunItem::Kind::Commercial;
            i.start = at(QStringLiteral("10:00"));
            i.block = QStringLiteral("10:00");
            return i;
        }()}),
                 QList<int>{1});
        due.noteUnaired(QStringLiteral("10:00"), QStringLiteral("Gone"));
        DueBlocks::Block b;
        QCOMPARE(due.resume(at(QStringLiteral("10:00")), 1, at(QStringLiteral("10:20")), &b),
                 DueBlocks::Resume::Resumed);
        QCOMPARE(b.skip, 1);
        QVERIFY(due.takeUnaired(1).isEmpty()); // logged by the last run already
        // Owed although it came due before the player was watching.
        QCOMPARE(drain(due, at(QStringLiteral("10:20"))), QStringList{"start@10:00"});
        QVERIFY(due.startBreak(1));
        QCOMPARE(drain(due, at(QStringLiteral("10:21"))), QStringList{"wait"});

        QCOMPARE(due.resume(at(QStringLiteral("10:00")), 1, at(QStringLiteral("11:30"))),
                 DueBlocks::Resume::TooLate);
        QCOMPARE(due.resume(at(QStringLiteral("10:00")), 2, at(QStringLiteral("10:20"))),
                 DueBlocks::Resume::TooLate); // every commercial played: nothing to go on with
        QCOMPARE(due.resume(at(QStringLiteral("10:30")), 0, at(QStringLiteral("10:31"))),
                 DueBlocks::Resume::NoBlock);
    }

    void unairedCommercialsAreToldOnce()
    {
        CommercialList list;
        fill(list);
        DueBlocks due;
        due.load(list, kDay, at(QStringLiteral("09:00")));
        due.noteUnaired(QStringLiteral("12:00"), QStringLiteral("Old spot"));
        due.noteUnaired(QStringLiteral("13:00"), QStringLiteral("No block"));
        QCOMPARE(due.takeUnaired(5), QStringList{QStringLiteral("Old spot")});
        QVERIFY(due.takeUnaired(5).isEmpty());
        QVERIFY(due.takeUnaired(1).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDueBlocks)
#include "tst_dueblocks.moc"
