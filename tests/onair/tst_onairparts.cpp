// The pieces every on-air part shares: the music list's positions and selection, row tags, and
// timers ticking in simulated time.
#include "onair/MusicList.h"
#include "onair/PartTimer.h"
#include "onair/TimerDrivers.h"
#include "station/Clock.h"

#include <QtTest>

using namespace kelvaro;

namespace {
MusicRow song(const QString& artist)
{
    MusicRow r;
    r.Artista = artist;
    r.RowTag = QStringLiteral("Srv-01^M00001^M-0000000A^240");
    return r;
}
QStringList artists(const MusicList& l)
{
    QStringList out;
    for (const MusicRow& r : l.rows())
        out << r.Artista;
    return out;
}
} // namespace

class TestOnAirParts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("namesAudio");
        QTest::addColumn<bool>("isTime");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("hasSeconds");
        QTest::newRow("song") << "Srv-01^M00001^M-0000000A^240" << true << false << 240 << true;
        QTest::newRow("marker") << "Srv-01^M00001^M-0000000A^3^PlayOver" << true << false << 3 << true;
        QTest::newRow("time row") << "Hora^Hora^Hora^3" << false << true << 3 << true;
        QTest::newRow("browser row") << "Srv-01^M00001^M-0000000A" << true << false << 0 << false;
        QTest::newRow("two fields") << "Srv-01^M00001" << false << false << 0 << false;
        QTest::newRow("bad length") << "Srv-01^M00001^M-1^abc" << true << false << 0 << false;
        QTest::newRow("empty") << "" << false << false << 0 << false;
    }
    void rowTags()
    {
        QFETCH(QString, text);
        const RowTag t = RowTag::parse(text);
        QTEST(t.namesAudio(), "namesAudio");
        QTEST(t.isTime(), "isTime");
        bool ok = false;
        QTEST(t.seconds(&ok), "seconds");
        QTEST(ok, "hasSeconds");
        QCOMPARE(t.text(), text);
    }

    void selectionFollowsItsRow()
    {
        MusicList l;
        for (const char* a : {"A", "B", "C", "D"})
            l.append(song(QString::fromLatin1(a)));
        l.setSelected(3); // C
        l.remove(1);
        QCOMPARE(l.selected(), 2);
        l.insert(1, song(QStringLiteral("X")));
        QCOMPARE(l.row(l.selected()).Artista, QStringLiteral("C"));
        l.move(l.selected(), 4); // C to the end
        QCOMPARE(artists(l), (QStringList{"X", "B", "D", "C"}));
        QCOMPARE(l.selected(), 4);
        l.move(1, 3); // X past B and D: the selected C stays put
        QCOMPARE(artists(l), (QStringList{"B", "D", "X", "C"}));
        QCOMPARE(l.selected(), 4);
        l.move(4, 1);
        QCOMPARE(l.selected(), 1);
        l.remove(1); // the selected row goes: the next one takes its place
        QCOMPARE(l.row(l.selected()).Artista, QStringLiteral("B"));
    }

    void aBatchSignalsOnce()
    {
        MusicList l;
        QSignalSpy inserted(&l, &MusicList::rowsInserted);
        QSignalSpy reset(&l, &MusicList::reset);
        l.beginBatch();
        for (int i = 0; i < 50; ++i)
            l.append(song(QString::number(i)));
        l.endBatch();
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(l.count(), 50);
    }

    void simulatedTimersTickInTimeOrder()
    {
        ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
        qint64 engineMs = 0;
        SimulatedTimers sim(clock, [&](qint64 ms) { engineMs += ms; });
        QStringList fired;
        PartTimer fast(QStringLiteral("fast"), 100,
                       [&] { fired << QStringLiteral("f") + clock.time().toString("ss.zzz"); });
        PartTimer slow(QStringLiteral("slow"), 250, {});
        PartTimer* slowPtr = &slow;
        PartTimer once(QStringLiteral("once"), 150, [&] {
            fired << QStringLiteral("o") + clock.time().toString("ss.zzz");
            slowPtr->start();
        });
        int stops = 0;
        PartTimer stopper(QStringLiteral("stopper"), 50, [&] {
            if (++stops == 2)
                stopper.stop();
        });
        for (PartTimer* t : {&fast, &slow, &once, &stopper})
            sim.add(t);
        fast.start();
        once.start();
        stopper.start();
        sim.advance(160);
        once.stop();
        QCOMPARE(fired, (QStringList{"f00.100", "o00.150"}));
        QCOMPARE(stops, 2);
        QVERIFY(slow.isActive());
        fast.setInterval(30); // counts again from now
        sim.advance(40);
        QCOMPARE(fired.last(), QStringLiteral("f00.190"));
        sim.advance(30);
        QCOMPARE(fired.last(), QStringLiteral("f00.220"));
        QCOMPARE(engineMs, 230);
        QCOMPARE(clock.time(), QTime(8, 0, 0, 230));
    }
};

QTEST_GUILESS_MAIN(TestOnAirParts)
#include "tst_onairparts.moc"
