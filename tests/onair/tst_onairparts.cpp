// The pieces every on-air part shares: the music list's positions and selection, row tags, the
// outputs the air and the pre-listen choose, and timers ticking in simulated time.
#include "TestStation.h"

#include "onair/AirDevices.h"
#include "onair/MusicList.h"
#include "onair/PartTimer.h"
#include "onair/TimerDrivers.h"
#include "station/Clock.h"

#include <QtTest>

using namespace kelvaro;

namespace {
// Builds a row with the given artist and the same tag as the "song" case in rowTags_data, which
// parses to 240 seconds.
MusicRow song(const QString& artist)
{
    MusicRow r;
    r.Artista = artist;
    r.RowTag = QStringLiteral("Srv-01^M00001^M-0000000A^240");
    return r;
}
// Collects each row's artist in list order, so a whole reordering can be checked with one
// comparison.
QStringList artists(const MusicList& l)
{
    QStringList out;
    for (const MusicRow& r : l.rows())
        out << r.Artista;
    return out;
}
} // namespace

// Each private slot runs as one test; a slot ending in _data fills a table whose rows are run one
// by one through the slot of the same name, read there with QFETCH and checked with QTEST.
class TestOnAirParts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // By name first, the settings' number (the list's position + 1, "Default output" first) when
    // there is no name; what is not there, or the air's own output for the pre-listen, is none.
    void outputsByName_data()
    {
        QTest::addColumn<QString>("airName");
        QTest::addColumn<float>("airNumber");
        QTest::addColumn<QString>("cueName");
        QTest::addColumn<float>("cueNumber");
        QTest::addColumn<int>("air"); // -2: none
        QTest::addColumn<int>("cue"); // -2: none
        // A number of 0 with no name gives the air the default output (-1); the pre-listen then
        // resolves to the same output, so it gets none.
        QTest::newRow("nothing chosen") << QString() << 0.0f << QString() << 0.0f << -1 << -2;
        // Traced with the settings' numbering: 3 is Card B (index 1) and 4 is Card C (index 2).
        QTest::newRow("by number") << QString() << 3.0f << QString() << 4.0f << 1 << 2;
        QTest::newRow("the name wins")
            << QStringLiteral("Card C") << 3.0f << QStringLiteral("Card A") << 4.0f << 2 << 0;
        // The name is looked up before the number, so an unknown name gives none even with a
        // number that would resolve.
        QTest::newRow("a name not there")
            << QStringLiteral("Gone") << 1.0f << QStringLiteral("Gone") << 3.0f << -2 << -2;
        // With three outputs the largest valid number is 4, so 9 resolves to nothing for both.
        QTest::newRow("a number not there") << QString() << 9.0f << QString() << 9.0f << -2 << -2;
        QTest::newRow("the cue on the air's output") << QString() << 3.0f << QString() << 3.0f << 1 << -2;
        QTest::newRow("the cue on the default output") << QString() << 1.0f << QString() << 1.0f << -1 << -2;
        // Number 2 is Card A, which is the system default here, so it is the same output the air
        // already uses on -1.
        QTest::newRow("the cue on the default's card") << QString() << 1.0f << QString() << 2.0f << -1 << -2;
    }
    void outputsByName()
    {
        QFETCH(QString, airName);
        QFETCH(float, airNumber);
        QFETCH(QString, cueName);
        QFETCH(float, cueNumber);
        test::TestStation t;
        auto s = t.station();
        s->settings.AirDevice = airNumber;
        s->settings.CueDevice = cueNumber;
        AirConfig air;
        air.airDevice = airName;
        air.cueDevice = cueName;
        s->setAirConfig(air);
        const QStringList outputs{QStringLiteral("Card A"), QStringLiteral("Card B"),
                                  QStringLiteral("Card C")};
        // Resolves the air's output from the station's settings and air config against the list of
        // outputs.
        const DeviceChoice a = airDevice(*s, outputs);
        // value_or(-2) turns an empty choice into the table's -2 so it can be compared with an int
        // column.
        QTEST(a.device.value_or(-2), "air");
        // missingName is expected only when a name was given and not found; with no name, or a
        // found one, it stays empty.
        QCOMPARE(a.missingName, airName == QLatin1String("Gone") ? airName : QString());
        // The system's default output is Card A here.
        QTEST(cueDevice(*s, outputs, a.device.value_or(-1), 0).device.value_or(-2), "cue");
    }

    // Unlike the settings' numbers, an argument is taken as the index itself (-1 the default, 0
    // and up a card) or as an output's name.
    void devicesFromTheCommandLine()
    {
        const QStringList outputs{QStringLiteral("Card A"), QStringLiteral("Card B")};
        QCOMPARE(deviceFromArgument(QStringLiteral("-1"), outputs).device, std::optional<int>(-1));
        QCOMPARE(deviceFromArgument(QStringLiteral("1"), outputs).device, std::optional<int>(1));
        QCOMPARE(deviceFromArgument(QStringLiteral("Card B"), outputs).device, std::optional<int>(1));
        // With two outputs, "2" and "99" are past the end, "-2" is below the default, and "Card C"
        // names nothing; each string doubles as the failure message.
        for (const char* bad : {"2", "99", "-2", "Card C"})
            QVERIFY2(!deviceFromArgument(QLatin1String(bad), outputs).device, bad);
    }

    void rowTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("namesAudio");
        QTest::addColumn<bool>("isTime");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("hasSeconds");
        QTest::newRow("song") << "Srv-01^M00001^M-0000000A^240" << true << false << 240 << true;
        // A fifth field after the seconds does not stop the fourth from being read.
        QTest::newRow("marker") << "Srv-01^M00001^M-0000000A^3^PlayOver" << true << false << 3 << true;
        QTest::newRow("time row") << "Hora^Hora^Hora^3" << false << true << 3 << true;
        QTest::newRow("browser row") << "Srv-01^M00001^M-0000000A" << true << false << 0 << false;
        QTest::newRow("two fields") << "Srv-01^M00001" << false << false << 0 << false;
        // A non-numeric fourth field gives 0 seconds with ok false, the same as having no fourth
        // field.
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
        // text() must give back the exact input, including the empty string, whatever the parse
        // found.
        QCOMPARE(t.text(), text);
    }

    // Positions are 1-based and the selection tracks the row, not the number, through each edit.
    void selectionFollowsItsRow()
    {
        MusicList l;
        for (const char* a : {"A", "B", "C", "D"})
            l.append(song(QString::fromLatin1(a)));
        l.setSelected(3); // C
        // Removing A shifts C from 3 to 2.
        l.remove(1);
        QCOMPARE(l.selected(), 2);
        // X goes in at 1, pushing B to 2 and C to 3.
        l.insert(1, song(QStringLiteral("X")));
        QCOMPARE(l.row(l.selected()).Artista, QStringLiteral("C"));
        l.move(l.selected(), 4); // C to the end
        QCOMPARE(artists(l), (QStringList{"X", "B", "D", "C"}));
        QCOMPARE(l.selected(), 4);
        l.move(1, 3); // X past B and D: the selected C stays put
        QCOMPARE(artists(l), (QStringList{"B", "D", "X", "C"}));
        QCOMPARE(l.selected(), 4);
        // C comes to the front, giving C, B, D, X with the selection at 1.
        l.move(4, 1);
        QCOMPARE(l.selected(), 1);
        l.remove(1); // the selected row goes: the next one takes its place
        QCOMPARE(l.row(l.selected()).Artista, QStringLiteral("B"));
    }

    // Inside a batch, appends send no per-row signal; closing the batch sends one reset for all
    // 50.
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

    // Timers fire in order of their due time within one advance, and starting, stopping or
    // re-timing a timer from a callback takes effect at once.
    void simulatedTimersTickInTimeOrder()
    {
        ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
        qint64 engineMs = 0;
        // The callback gets each advanced span: 160, 40 and 30, summing to 230.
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
        // Stopping itself from its own callback on the second tick (at 100 ms) means no tick at
        // 150.
        PartTimer stopper(QStringLiteral("stopper"), 50, [&] {
            if (++stops == 2)
                stopper.stop();
        });
        for (PartTimer* t : {&fast, &slow, &once, &stopper})
            sim.add(t);
        fast.start();
        once.start();
        stopper.start();
        // Within 160 ms: stopper at 50 and 100, fast at 100, once at 150 (which starts slow, due
        // at 400); fast's next tick at 200 is not reached.
        sim.advance(160);
        once.stop();
        QCOMPARE(fired, (QStringList{"f00.100", "o00.150"}));
        QCOMPARE(stops, 2);
        QVERIFY(slow.isActive());
        fast.setInterval(30); // counts again from now
        // Counting from 160, the new 30 ms interval fires at 190, replacing the tick that was due
        // at 200.
        sim.advance(40);
        QCOMPARE(fired.last(), QStringLiteral("f00.190"));
        sim.advance(30);
        QCOMPARE(fired.last(), QStringLiteral("f00.220"));
        QCOMPARE(engineMs, 230);
        QCOMPARE(clock.time(), QTime(8, 0, 0, 230));
    }
};

// Runs the tests with a console application and no GUI; the moc include that follows is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestOnAirParts)
#include "tst_onairparts.moc"
