// The commercial player on a manual clock and the hand-pumped engine: when breaks start, the
// hand-over to the music (a stand-in that fades in 10 s), what is logged, what a bad schedule or
// a jumping clock does, and the operator's calls.
#include "AudioFiles.h"
#include "TestStation.h"

#include "library/LibraryStore.h"
#include "library/LoudnessStore.h"
#include "onair/CommercialPlayout.h"
#include "onair/MusicHandOver.h"
#include "onair/TimerDrivers.h"
#include "programming/ProgrammeFiles.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"

#include <QSettings>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::OnAirStation;
using kelvaro::test::TestStation;

namespace {

// The music side as the commercial player sees it: fades by 5 every 500 ms like the music player.
class FakeMusic : public MusicHandOver
{
public:
    // When false, fadeOutForBreak still counts the call but runs the break's callback at once,
    // before returning, with no timer started.
    bool onAir = true;
    // Counts each fadeOutForBreak call, including ones that finish at once; the tests use it to
    // see whether the player asked for a fade at all.
    int fades = 0;
    int resumes = 0;
    // Starts at 100 and drops by 5 on each 500 ms tick, so a fade takes 20 ticks, which is 10 s.
    // Only resumeAfterBreak puts it back to 100.
    int volume = 100;
    // Fires only when SimulatedTimers pumps it, which needs Rig::start to register it. Otherwise a
    // fade never ends and the break never starts.
    PartTimer fadeTimer{QStringLiteral("fake fade"), 500, [this] { fadeTick(); }};

    bool musicOnAir() const override { return onAir; }
    // When set, the item on air ends then (a break may wait for it).
    const ManualClock* clock = nullptr;
    QDateTime endsAt;
    bool waitedForEnd = false;

    // Stores the callback, then takes one of three paths. Off air, it calls finish at once. When
    // asked to wait for the item's end, it polls with endTimer. Otherwise it fades with fadeTimer.
    // The flag is kept so tests can check which path the player chose.
    void fadeOutForBreak(std::function<void()> faded, bool atItemEnd) override
    {
        ++fades;
        m_faded = std::move(faded);
        waitedForEnd = atItemEnd;
        if (!onAir)
            return finish();
        if (atItemEnd)
            endTimer.start();
        else
            fadeTimer.start();
    }
    // Seconds left until endsAt, counted on the manual clock and clamped at zero. Example: now
    // 08:14:50 and endsAt 08:15:20 give 30.0. With no end time or no clock it gives nullopt, which
    // tells the player that nothing can be waited for.
    std::optional<double> itemEndsIn() const override
    {
        if (!endsAt.isValid() || !clock)
            return std::nullopt;
        return qMax<qint64>(0, clock->now().msecsTo(endsAt)) / 1000.0;
    }
    // The item waited for ends at endsAt.
    PartTimer endTimer{QStringLiteral("fake end"), 10, [this] {
                           if (clock->now() < endsAt)
                               return;
                           endTimer.stop();
                           endsAt = QDateTime();
                           finish();
                       }};
    // Counts the hand-backs and restores full volume, so the next fade again takes the whole 10 s.
    void resumeAfterBreak() override
    {
        ++resumes;
        volume = 100;
    }

private:
    // One tick of the fade. At volume 0 the timer stops first, so the callback fires only once.
    void fadeTick()
    {
        volume -= 5;
        if (volume <= 0) {
            fadeTimer.stop();
            finish();
        }
    }
    // Moves the callback out and empties the member before calling it. A callback that starts
    // another fade can then store its own callback without it being wiped, and a second finish
    // does nothing.
    void finish()
    {
        auto f = std::move(m_faded);
        m_faded = {};
        if (f)
            f();
    }
    std::function<void()> m_faded;
};

struct Spot
{
    QString name;
    QString file; // empty: the file is missing
    // Used both as the clip length in the library and as the length of the sine written for it.
    int seconds = 3;
};

// A Monday. The other days in the tests are reached from it with addDays.
const QDate kMonday(2026, 3, 2);

// A station with one server, the spots in its library (their files in music/radio), and the
// commercial player on the hand-pumped engine under simulated timers.
class Rig
{
public:
    // Builds the station on disk before the player exists. It sets up one main server whose music
    // folder holds radio/, then inserts each spot as a commercial clip. The codes are C-00000001
    // onward in list order. Spot A, first, is C-00000001, which the loudness test relies on.
    explicit Rig(const QDateTime& start, const QList<Spot>& spots = defaultSpots()) : clock(start)
    {
        Station s(t.root(), &clock);
        QVERIFY(s.initialise());
        const QString music = t.file(QStringLiteral("music"));
        QDir().mkpath(music + QStringLiteral("/radio"));
        s.servers.at(1) = {QStringLiteral("Srv-01"), QStringLiteral("Main"), {}, music, 0};
        s.servers.ServerCount = 1;
        s.settings.MainServerCode = QStringLiteral("Srv-01");
        QVERIFY(SaveOps(s.settings, s.folder().opsFile()));
        QVERIFY(SaveServers(s.servers, s.folder().serversFile(), s.settings.MainServerCode));
        LibraryDb db(s.folder(), s.config());
        QVERIFY(db.open());
        int n = 0;
        for (const Spot& spot : spots) {
            // A spot with no file gets a name built from n before it is incremented, and no file
            // is written for it. In unknownAndMissingCommercials, Spot Gone is fourth, so n is 3
            // and it becomes gone3.wav.
            const QString file = spot.file.isEmpty() ? QStringLiteral("gone%1.wav").arg(n) : spot.file;
            QVERIFY(LibraryStore(db).insertClip(GenreType::Commercial,
                                                {QStringLiteral("C-%1").arg(++n, 8, 10, QLatin1Char('0')),
                                                 spot.name, spot.seconds, file, QStringLiteral("Srv-01"),
                                                 QStringLiteral("C00001")}));
            const QString path = music + QStringLiteral("/radio/") + file;
            // Writes a mono 440 Hz sine at 44100 Hz, amplitude 0.3, lasting the spot's seconds.
            // The existence check lets several spots share minute.wav while the file is written
            // only once.
            if (!spot.file.isEmpty() && !QFile::exists(path))
                QVERIFY(test::writeSine(path, 44100, 1, 440, 0.3, spot.seconds));
        }
    }

    static QList<Spot> defaultSpots()
    {
        return {{QStringLiteral("Spot A"), QStringLiteral("a.wav"), 3},
                {QStringLiteral("Spot B"), QStringLiteral("b.wav"), 4},
                {QStringLiteral("Spot Minute"), QStringLiteral("minute.wav"), 60}};
    }

    // Writes a schedule file under the given name. Each block pairs its commercials, each followed
    // by '&', with its HH:MM time. It must run before start for the player to see it at load.
    void schedule(const QString& name, const QList<PautaRec>& blocks)
    {
        QVERIFY(saveSchedule(StationFolder(t.root()).scheduleFile(name), blocks));
    }
    // Rewrites the ops settings before start, so that LoadAll in start reads the new type. The
    // schedule names are padded with spaces to 8 characters.
    void setScheduleType(int type, const QString& weekday = {}, const QString& weekend = {})
    {
        Settings s;
        LoadOps(s, StationFolder(t.root()).opsFile());
        s.CommercialScheduleType = float(type);
        s.WeekdaySchedule = weekday.leftJustified(8, QLatin1Char(' '));
        s.WeekendSchedule = weekend.leftJustified(8, QLatin1Char(' '));
        QVERIFY(SaveOps(s, StationFolder(t.root()).opsFile()));
    }

    // Builds the player (after the files are in place) and opens it.
    void start()
    {
        // Order matters here. The station loads everything before the player is built, and the
        // signals are connected before playout->start() so that nothing emitted at start is lost.
        // Each simulated step advances the audio engine by ms*441/10 frames, which is 44.1 per ms
        // or 44100 Hz: a 100 ms step plays 4410 frames. Only timers added to sim ever fire.
        air = std::make_unique<OnAirStation>(t, &clock);
        air->station->LoadAll();
        air->station->LanguageBase = 1000;
        playout = std::make_unique<CommercialPlayout>(*air->station, *air->onAir, &music);
        playout->setUserId(QStringLiteral("ana"));
        engine = air->onAir->audio().engine(-1);
        sim = std::make_unique<SimulatedTimers>(
            clock, [this](qint64 ms) { engine->advance(size_t(ms * 441 / 10)); });
        for (PartTimer* timer : playout->timers())
            sim->add(timer);
        sim->add(&music.fadeTimer);
        sim->add(&music.endTimer);
        QObject::connect(
            playout.get(), &CommercialPlayout::breakStarted, playout.get(), [this](const QString& block) {
                breaks << block + QLatin1Char('@') + clock.time().toString(QStringLiteral("HH:mm:ss"));
            });
        QObject::connect(playout.get(), &CommercialPlayout::itemStarted, playout.get(),
                         [this](const AsRunItem& item) { aired << item.artist; });
        QObject::connect(playout.get(), &CommercialPlayout::itemEnded, playout.get(),
                         [this](const AsRunItem& item) { lengths << item.start.msecsTo(item.end); });
        QVERIFY(playout->start());
    }

    // Advances in 100 ms steps, so a timed value the tests see can be up to a step late.
    void run(int seconds) { sim->advance(qint64(seconds) * 1000, 100); }
    // Runs until the player is idle again, at most limit seconds.
    void runUntilIdle(int limit = 900)
    {
        // Stops as soon as the state is Idle, so it does nothing when already idle. The limit
        // keeps a hung break from looping forever.
        for (int i = 0; i < limit && playout->state() != CommercialPlayout::State::Idle; ++i)
            run(1);
    }
    // Runs until the next break has started and ended.
    void runNextBreak(int limit = 900)
    {
        // Waits first for a new entry in breaks, then for Idle. Each phase has its own limit, so
        // it may run up to twice limit seconds.
        const qsizetype before = breaks.size();
        for (int i = 0; i < limit && breaks.size() == before; ++i)
            run(1);
        runUntilIdle(limit);
    }
    // Strips the "@hh:mm:ss" part and keeps only the block time.
    QStringList breakTimes() const
    {
        QStringList out;
        for (const QString& b : breaks)
            out << b.section(QLatin1Char('@'), 0, 0);
        return out;
    }
    // Reads the log of the user "ana", the id given to the player in start.
    QStringList logLines(const QDate& day) const
    {
        return ActivityLog(StationFolder(t.root())).readLines(QStringLiteral("ana"), day);
    }
    // One icon per list row, in list order. Unlike row(), which the tests call from 1, this list
    // starts at 0.
    QStringList icons() const
    {
        QStringList out;
        for (const CommercialRow& r : playout->list().rows())
            out << r.icon;
        return out;
    }

    // Declaration order fixes the order of destruction, which is the reverse. sim goes first,
    // while the timers it points to in playout and music still exist. playout then goes before air
    // and music, which it refers to.
    TestStation t;
    ManualClock clock;
    FakeMusic music;
    std::unique_ptr<OnAirStation> air;
    std::unique_ptr<CommercialPlayout> playout;
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<SimulatedTimers> sim;
    QStringList breaks; // "HH:MM@hh:mm:ss": block and when its break started
    // The artist of each item as it starts, in airing order.
    QStringList aired;
    // The length in ms of each item as it ends, a cut one included.
    QList<qint64> lengths;
};

// Gives the name of a day's own schedule, the one the player picks when the schedule type is 0.
QString daily(const QDate& d)
{
    return dailyScheduleName(d);
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies its rows, which QFETCH and QTEST
// read by column name.
class TestCommercialPlayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The music starts to fade at the block's time, and the countdown counts to that moment.
    void aBreakStartsAtItsBlocksTime()
    {
        Rig rig(QDateTime(kMonday, QTime(8, 12, 58)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&Spot B&"), QStringLiteral("08:15")},
                                      {QStringLiteral("Spot A&"), QStringLiteral("09:00")}});
        rig.start();
        QVERIFY(rig.air->onAir->Aire1OnAir);
        // Two block header rows plus three commercial rows. row() is counted from 1, so row(1) is
        // the first header.
        QCOMPARE(rig.playout->list().count(), 5);
        QCOMPARE(rig.playout->list().row(1).text, QStringLiteral("Nuevo Bloque - 08:15"));
        QCOMPARE(rig.playout->list().row(2).text, QStringLiteral("00:03  Spot A"));
        QCOMPARE(rig.playout->list().row(2).indent, 1);

        rig.run(10);
        QVERIFY(rig.playout->countdownShown());
        QCOMPARE(rig.playout->nextBlock(), QStringLiteral("08:15"));
        // Ten seconds after 08:12:58 it is 08:13:08, and 112 s remain until 08:15:00: 2*60+2-10.
        QCOMPARE(rig.playout->countdownSeconds(), 2 * 60 + 2 - 10);
        QCOMPARE(rig.icons(), (QStringList{"awl", "money", "money", "clock", "money"}));

        // Steps one second at a time so the break's start time is exact to the second. The 08:20
        // bound ends the loop if no break ever comes.
        while (rig.breaks.isEmpty() && rig.clock.time() < QTime(8, 20))
            rig.run(1);
        QCOMPARE(rig.breaks.size(), 1);
        QCOMPARE(rig.breaks[0], QStringLiteral("08:15@08:15:00"));

        // The music fades for 10 s before the first commercial; none sounds meanwhile.
        QCOMPARE(rig.music.fades, 1);
        QCOMPARE(rig.playout->state(), CommercialPlayout::State::WaitingForMusic);
        // Only 9 of the fade's 10 s have passed, so no commercial may have started yet.
        rig.run(9);
        QVERIFY(rig.aired.isEmpty());
        rig.runUntilIdle();
        QCOMPARE(rig.aired, (QStringList{"Spot A", "Spot B"}));
        QCOMPARE(rig.music.resumes, 1);
        // Each commercial played to its end (ticks of 100 ms).
        QVERIFY(rig.lengths[0] >= 3000 && rig.lengths[0] <= 3100);
        QVERIFY(rig.lengths[1] >= 4000 && rig.lengths[1] <= 4100);
        QCOMPARE(rig.playout->nextBlock(), QStringLiteral("09:00"));
        QCOMPARE(rig.icons(), (QStringList{"sleep1", "sleep1", "sleep1", "awl", "money"}));

        const QStringList log = rig.logLines(kMonday);
        // One log line per aired commercial. Each line carries the user padded to 8 characters,
        // the automatic source and the block time.
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].startsWith(
            QStringLiteral("ana     ,Aire1-Comerciales[Automatico],08:15,Pauta ejecutada: Spot A")));
        QVERIFY(log[1].endsWith(QStringLiteral(",Pauta ejecutada: Spot B")));

        // After the day's last block every row sleeps.
        rig.run(3600);
        QCOMPARE(rig.breakTimes(), (QStringList{"08:15", "09:00"}));
        QCOMPARE(rig.icons(), QStringList(5, QStringLiteral("sleep1")));
        QVERIFY(!rig.playout->countdownShown());
    }

    // With loudness on, a measured commercial airs with its correction, one not measured as recorded.
    void commercialsAirAtTheStationsLoudness()
    {
        // The player starts a minute before the block. The station config and the loudness store
        // are written inside the inner scope, so the settings and the database are closed before
        // start reads them.
        Rig rig(QDateTime(kMonday, QTime(8, 14, 0)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&Spot B&"), QStringLiteral("08:15")}});
        {
            QSettings conf(StationConfig::filePath(StationFolder(rig.t.root())), QSettings::IniFormat);
            conf.setValue(QStringLiteral("onair/loudness"), true);
            conf.setValue(QStringLiteral("onair/loudnessTarget"), -16);
            LibraryDb db(StationFolder(rig.t.root()), rig.t.config());
            QVERIFY(db.open());
            // Spot A (a sine of 0.3) measured at -20 LUFS: +4 dB.
            QVERIFY(LoudnessStore(db).storeLoudness({QStringLiteral("Srv-01"), QStringLiteral("C-00000001"),
                                                     -20.0, -10.5, 3, QStringLiteral("x")}));
        }
        rig.start();
        QMap<QString, float> level;
        // Stops at 400 s or once both spots aired and the player is idle. The peak is sampled only
        // in seconds where no new item began, so a second shared by two spots is never credited to
        // the later one.
        for (int i = 0;
             i < 400 && !(rig.aired.size() == 2 && rig.playout->state() == CommercialPlayout::State::Idle);
             ++i) {
            const qsizetype before = rig.aired.size();
            rig.run(1);
            // The meter tells the latest block: count a second the spot played throughout.
            if (!rig.aired.isEmpty() && rig.aired.size() == before && rig.playout->player().Playing())
                level[rig.aired.last()] =
                    qMax(level[rig.aired.last()], rig.playout->player().mainVoice().peakLeft());
        }
        QCOMPARE(rig.aired, (QStringList{"Spot A", "Spot B"}));
        // The target -16 minus the measured -20 gives +4 dB. 10^(4/20) is about 1.585, so the 0.3
        // sine should peak near 0.475. Spot B has no measurement and keeps 0.3.
        const float boosted = 0.3f * std::pow(10.0f, 4.0f / 20.0f);
        QVERIFY2(std::fabs(level[QStringLiteral("Spot A")] - boosted) < 0.01f,
                 qPrintable(QString::number(level[QStringLiteral("Spot A")])));
        QVERIFY2(std::fabs(level[QStringLiteral("Spot B")] - 0.3f) < 0.01f,
                 qPrintable(QString::number(level[QStringLiteral("Spot B")])));
    }

    void aBlockIsStillStartedUpToAMinuteLate_data()
    {
        QTest::addColumn<QTime>("opened");
        QTest::addColumn<bool>("plays");
        // For block 08:15, an opening at 08:16:54 still airs it, but one at 08:17:00 no longer
        // does.
        QTest::newRow("08:16:00") << QTime(8, 16, 0) << true;
        QTest::newRow("08:16:54") << QTime(8, 16, 54) << true;
        QTest::newRow("08:17:00") << QTime(8, 17, 0) << false;
    }
    void aBlockIsStillStartedUpToAMinuteLate()
    {
        QFETCH(QTime, opened);
        Rig rig(QDateTime(kMonday, opened));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&"), QStringLiteral("08:15")}});
        rig.start();
        rig.run(5);
        QFETCH(bool, plays);
        // Five seconds after opening is enough for the break to have started, because nothing is
        // waited for in between.
        QCOMPARE(rig.breakTimes(), plays ? QStringList{"08:15"} : QStringList());
        // Ten more minutes show that a block skipped at opening is not aired later. It is not
        // counted as cut either.
        rig.run(600);
        QCOMPARE(rig.breakTimes().size(), plays ? 1 : 0);
        QCOMPARE(rig.playout->counts().cut, 0);
    }

    void withoutMusicOnAirABreakPlaysAtOnceAndResumesNothing()
    {
        Rig rig(QDateTime(kMonday, QTime(8, 14, 57)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&"), QStringLiteral("08:15")}});
        rig.music.onAir = false;
        rig.start();
        // At 08:15:02 Spot A has already started: with the music off air there is no 10 s fade
        // before it.
        rig.run(5);
        QCOMPARE(rig.aired, QStringList{"Spot A"});
        rig.runUntilIdle();
        // Zero fades shows that the player checks musicOnAir and never calls fadeOutForBreak,
        // since the fake counts even the calls that finish at once.
        QCOMPARE(rig.music.fades, 0);
        QCOMPARE(rig.music.resumes, 0);
    }

    void unknownAndMissingCommercials()
    {
        QList<Spot> spots = Rig::defaultSpots();
        spots << Spot{QStringLiteral("Spot Gone"), QString(), 5} // in the library, no file
              << Spot{QStringLiteral("Spot A long version"), QStringLiteral("along.wav"), 6};
        Rig rig(QDateTime(kMonday, QTime(8, 13, 30)), spots);
        // "Spot" names nothing: it only begins other names. "Ghost" is not in the library.
        rig.schedule(daily(kMonday),
                     {{QStringLiteral("Spot A&Ghost&Spot Gone&Spot&spot b &"), QStringLiteral("08:15")},
                      {QStringLiteral("Spot A long version&"), QStringLiteral("08:30")}});
        rig.start();
        // Only names with no library match are problems, in schedule order. Spot Gone is in the
        // library, so it is not one.
        QCOMPARE(rig.playout->problems().size(), 2);
        QCOMPARE(rig.playout->problems()[0].name, QStringLiteral("Ghost"));
        QCOMPARE(rig.playout->problems()[1].name, QStringLiteral("Spot"));
        // Two headers plus Spot A, Spot Gone and spot b for 08:15, plus the long version for
        // 08:30. Ghost and Spot get no rows.
        QCOMPARE(rig.playout->list().count(), 6); // the rest of the schedule loaded
        rig.run(20 * 60);
        QCOMPARE(rig.breakTimes(), (QStringList{"08:15", "08:30"}));
        QCOMPARE(rig.aired, (QStringList{"Spot A", "Spot B", "Spot A long version"}));
        // What the library lacks is missed at its block's time, as the spot without a file is.
        QCOMPARE(rig.playout->counts().notAired, 3);
        QCOMPARE(rig.playout->counts().aired, 3);

        // Each unknown name: once for the schedule as it loads, once missed at 08:15.
        const QStringList log = rig.logLines(kMonday);
        QCOMPARE(log.filter(QStringLiteral("Ghost")).size(), 2);
        // Only the two lines about "Spot" itself match. A line about Ghost contains "biblioteca:
        // Ghost", and Spot Gone's line does not use this wording.
        QCOMPARE(log.filter(QStringLiteral("biblioteca: Spot")).size(), 2);
        QCOMPARE(
            log.filter(QStringLiteral("Pauta NO ejecutada, el comercial no esta en la biblioteca: ")).size(),
            2);
        QCOMPARE(log.filter(QStringLiteral("Spot Gone")).size(), 1);
        QVERIFY(log.filter(QStringLiteral("Spot Gone"))[0].contains(QStringLiteral("Pauta NO ejecutada")));
        // "Pauta NO ejecutada" does not contain this text, so only the three aired commercials
        // count.
        QCOMPARE(log.filter(QStringLiteral("Pauta ejecutada")).size(), 3);
    }

    void aBlockDueDuringABreakFollowsIt()
    {
        QList<Spot> spots = Rig::defaultSpots();
        // Four 60 s spots follow a 10 s fade, so the 08:15 break lasts until about 08:19:10.
        for (int i = 2; i <= 4; ++i) // four minutes of spots in one break: 08:16 comes and goes meanwhile
            spots << Spot{QStringLiteral("Spot Minute %1").arg(i), QStringLiteral("minute.wav"), 60};
        Rig rig(QDateTime(kMonday, QTime(8, 13, 30)), spots);
        rig.schedule(daily(kMonday),
                     {{QStringLiteral("Spot Minute&Spot Minute 2&Spot Minute 3&Spot Minute 4&"),
                       QStringLiteral("08:15")},
                      {QStringLiteral("Spot A&"), QStringLiteral("08:16")},
                      {QStringLiteral("Spot B&"), QStringLiteral("08:30")}});
        rig.start();
        rig.run(10 * 60);
        QCOMPARE(rig.breakTimes(), (QStringList{"08:15", "08:16"}));
        // The two strings share one format, so comparing them as text compares the times. The
        // 08:16 break began only after the long one ended.
        QVERIFY(rig.breaks[1] > QStringLiteral("08:16@08:18:00"));
        // The music was faded once and handed back once, after both breaks.
        QCOMPARE(rig.music.fades, 1);
        QCOMPARE(rig.music.resumes, 1);
        rig.run(10 * 60);
        QCOMPARE(rig.breakTimes(), (QStringList{"08:15", "08:16", "08:30"}));
        QCOMPARE(rig.music.fades, 2);
        // A block held back by a running break is aired late, not cut.
        QCOMPARE(rig.playout->counts().cut, 0);
    }

    void aJumpingClockAirsEachBlockOnce_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("cut");
        const QStringList all{"08:15", "08:30", "08:45", "09:15"};
        // From 09:10 the 08:15, 08:30 and 08:45 blocks are 55 min late or less, so all of them
        // still air.
        QTest::newRow("forward an hour") << QTime(8, 10) << QTime(9, 10) << all << 0;
        // 08:15 and 08:30 have aired by 08:35. After the jump back they are not aired again when
        // the clock passes them a second time.
        QTest::newRow("back an hour") << QTime(8, 35) << QTime(7, 35) << all << 0;
        // More than 90 minutes late: not aired any more, counted and logged.
        QTest::newRow("forward two hours")
            << QTime(8, 10) << QTime(10, 10) << QStringList{"08:45", "09:15"} << 2;
    }
    void aJumpingClockAirsEachBlockOnce()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        Rig rig(QDateTime(kMonday, QTime(8, 0)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&"), QStringLiteral("08:15")},
                                      {QStringLiteral("Spot A&"), QStringLiteral("08:30")},
                                      {QStringLiteral("Spot A&"), QStringLiteral("08:45")},
                                      {QStringLiteral("Spot A&"), QStringLiteral("09:15")}});
        rig.start();
        while (rig.clock.time() < from)
            rig.run(1);
        // The jump goes through the manual clock only. The engine and timers then see the new time
        // on their next step.
        rig.clock.set(QDateTime(kMonday, to));
        // Runs until 09:30 has passed and at least 1800 s have run, at most 3 h. The clock is
        // already past 09:30 after the jump to 10:10, so the 1800 s leave time for the late blocks
        // to air.
        for (int i = 0; i < 3 * 3600 && (rig.clock.time() < QTime(9, 30) || i < 1800); ++i)
            rig.run(1);
        QTEST(rig.breakTimes(), "expected");
        QTEST(rig.playout->counts().cut, "cut");
        QFETCH(int, cut);
        // Each cut block writes one "Bloque NO ejecutado" line.
        QCOMPARE(rig.logLines(kMonday).filter(QStringLiteral("Bloque NO ejecutado")).size(), cut);
    }

    void theScheduleFollowsTheDay_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("expected");
        // Daily schedules: Monday's 23:50, then Tuesday's own 00:00 and 00:10.
        QTest::newRow("daily") << 0 << kMonday << QStringList{"23:50", "00:00", "00:10"};
        // Friday's Monday-to-Friday schedule, then Saturday's weekend one.
        QTest::newRow("weekday to weekend") << 1 << kMonday.addDays(4) << QStringList{"23:50", "00:05"};
    }
    void theScheduleFollowsTheDay()
    {
        QFETCH(int, type);
        QFETCH(QDate, day);
        // Starts 5 min before the 23:50 block. The 40 min run then ends at 00:25 of the next day.
        Rig rig(QDateTime(day, QTime(23, 45)));
        rig.setScheduleType(type, QStringLiteral("lvWork"), QStringLiteral("sdRest"));
        rig.schedule(daily(day), {{QStringLiteral("Spot A&"), QStringLiteral("23:50")}});
        rig.schedule(daily(day.addDays(1)), {{QStringLiteral("Spot B&"), QStringLiteral("00:00")},
                                             {QStringLiteral("Spot B&"), QStringLiteral("00:10")}});
        rig.schedule(QStringLiteral("lvWork"), {{QStringLiteral("Spot A&"), QStringLiteral("23:50")},
                                                {QStringLiteral("Spot A&"), QStringLiteral("00:30")}});
        rig.schedule(QStringLiteral("sdRest"), {{QStringLiteral("Spot B&"), QStringLiteral("00:05")}});
        rig.start();
        rig.run(40 * 60);
        QTEST(rig.breakTimes(), "expected");
        // After midnight the loaded schedule is the next day's own file with type 0, and the
        // weekend file with type 1.
        QCOMPARE(rig.playout->scheduleName(), type == 0 ? daily(day.addDays(1)) : QStringLiteral("sdRest"));
        // The 23:50 break is logged under the first day, so the next day's log holds every break
        // but that one.
        QCOMPARE(rig.logLines(day.addDays(1)).filter(QStringLiteral("Pauta ejecutada")).size(),
                 rig.breaks.size() - 1);
    }

    void anOperatorsScheduleStaysAndComesRoundAgain()
    {
        Rig rig(QDateTime(kMonday, QTime(23, 40)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&"), QStringLiteral("23:45")}});
        rig.schedule(daily(kMonday.addDays(1)), {{QStringLiteral("Spot A&"), QStringLiteral("00:20")}});
        rig.schedule(QStringLiteral("lvMine"), {{QStringLiteral("Spot B&"), QStringLiteral("00:10")},
                                                {QStringLiteral("Spot B&"), QStringLiteral("23:50")}});
        rig.start();
        QCOMPARE(rig.playout->checkedSchedule(), daily(kMonday));
        // The operator's choice replaces the Monday schedule before its 23:45 block, which then
        // does not air.
        rig.playout->chooseSchedule(QStringLiteral("lvMine"));
        QCOMPARE(rig.playout->checkedSchedule(), QStringLiteral("lvMine"));
        rig.run(40 * 60);
        // Past midnight lvMine stays loaded and its 00:10 block airs. The next day's own 00:20
        // block is not among the breaks.
        QCOMPARE(rig.breakTimes(), (QStringList{"23:50", "00:10"}));
        QCOMPARE(rig.playout->scheduleName(), QStringLiteral("lvMine"));
    }

    void loadingAgainNeverAirsABlockTwice()
    {
        Rig rig(QDateTime(kMonday, QTime(8, 13, 50)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&"), QStringLiteral("08:15")}});
        rig.start();
        // The break starts at 08:15:00, fades 10 s and plays 3 s, so it is idle again within the
        // 08:15 minute.
        rig.runNextBreak();
        QCOMPARE(rig.breakTimes(), QStringList{"08:15"});
        rig.playout->chooseSchedule(daily(kMonday)); // still within 08:15's minute
        rig.run(120);
        QCOMPARE(rig.breakTimes(), QStringList{"08:15"});
    }

    void badSchedules()
    {
        Rig rig(QDateTime(kMonday, QTime(8, 13, 50)));
        rig.schedule(QStringLiteral("twice"), {{QStringLiteral("Spot A&"), QStringLiteral("08:15")},
                                               {QStringLiteral("Spot B&"), QStringLiteral("08:15")},
                                               {QStringLiteral("Spot B&"), QStringLiteral("07:00")}});
        // short.ppc holds a few bytes and the day's own file is empty. The first check shows that
        // no items load at start.
        rig.t.writeFile(QStringLiteral("data/short.ppc"), QByteArray("\x05\x00Spot", 6));
        rig.t.writeFile(QStringLiteral("data/") + daily(kMonday) + QStringLiteral(".ppc"), QByteArray());
        rig.start();
        QVERIFY(rig.playout->showsNoItems());
        // A name with no schedule file is refused and leaves the list empty.
        QVERIFY(!rig.playout->LOAD_PAUTA(QStringLiteral("no such schedule")));
        QVERIFY(rig.playout->showsNoItems());
        rig.playout->chooseSchedule(QStringLiteral("short"));
        QVERIFY(rig.playout->showsNoItems());
        QVERIFY(rig.playout->tmCheck().isActive()); // still watching, for the next day

        QSignalSpy repeated(rig.playout.get(), &CommercialPlayout::repeatedBlock);
        rig.playout->chooseSchedule(QStringLiteral("twice"));
        // The repeated block is reported once, with its time.
        QCOMPARE(repeated.count(), 1);
        QCOMPARE(repeated[0][0].toString(), QStringLiteral("08:15"));
        // In time order, the second 08:15 left out with its commercial.
        QStringList texts;
        for (const CommercialRow& r : rig.playout->list().rows())
            texts << r.text;
        // Rows are put in time order whatever the file's order. The second 08:15 and its Spot B
        // are dropped, and the 07:00 block's Spot B stays.
        QCOMPARE(texts, (QStringList{"Nuevo Bloque - 07:00", "00:04  Spot B", "Nuevo Bloque - 08:15",
                                     "00:03  Spot A"}));
        rig.runNextBreak();
        // 07:00 is long past at 08:13:50 and does not air. The 08:15 block airs only Spot A.
        QCOMPARE(rig.aired, QStringList{"Spot A"});
    }

    void anUnwritableLogStopsNothingAndLosesNothing()
    {
        Rig rig(QDateTime(kMonday, QTime(8, 13, 50)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&Spot B&"), QStringLiteral("08:15")}});
        const QString logFile = StationFolder(rig.t.root()).activityLogFile(QStringLiteral("ana"), kMonday);
        // A folder at the log file's path makes every write to that file fail.
        QVERIFY(QDir().mkpath(logFile)); // a folder where the day's log should be
        rig.start();
        QSignalSpy failures(rig.playout.get(), &CommercialPlayout::failure);
        rig.runNextBreak();
        QCOMPARE(rig.aired, (QStringList{"Spot A", "Spot B"}));
        // The failure is signalled once, even though two lines failed.
        QCOMPARE(failures.count(), 1); // said once, not once per line
        // The lines are kept after the failed writes. Flushing fails while the folder blocks the
        // file and works once it is removed, so both lines reach the log.
        QVERIFY(!rig.playout->flushLogs());
        QVERIFY(QDir().rmdir(logFile));
        QVERIFY(rig.playout->flushLogs());
        QCOMPARE(rig.logLines(kMonday).filter(QStringLiteral("Pauta ejecutada")).size(), 2);
    }

    void theOperatorsCalls()
    {
        Rig rig(QDateTime(kMonday, QTime(8, 10)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&Spot B&"), QStringLiteral("08:15")}});
        rig.start();
        rig.run(6);
        QVERIFY(rig.playout->countdownShown());
        // Closing is refused while the station is on air.
        QVERIFY(!rig.playout->close()); // on air

        // Manual: no countdown, no check; a row plays once the music has faded out, and the music
        // comes back after it.
        rig.playout->setManual(true);
        QVERIFY(!rig.playout->countdownShown());
        // Manual mode stops the check timer, so no block starts on its own.
        QVERIFY(!rig.playout->tmCheck().isActive());
        QVERIFY(!rig.playout->playRow(1)); // a block row
        // Row 3 is Spot B: row 1 is the 08:15 header and row 2 is Spot A.
        QVERIFY(rig.playout->playRow(3));
        QCOMPARE(rig.playout->state(), CommercialPlayout::State::WaitingForMusic);
        QCOMPARE(rig.music.fades, 1);
        // The 10 s fade ends here and Spot B starts.
        rig.run(10);
        QCOMPARE(rig.playout->runningBlock(), QStringLiteral("08:15"));
        QCOMPARE(rig.playout->commercialName(), QStringLiteral("Spot B"));
        rig.run(2);
        const CommercialNowPlaying& now = rig.playout->nowPlaying();
        QCOMPARE(now.name, QStringLiteral("Spot B"));
        QCOMPARE(now.mp3Inf, QStringLiteral("44.1 Khz"));
        // Spot B lasts 4 s. After 2 s of play, position and time left are both 00:02.
        QCOMPARE(now.lengthText, QStringLiteral("00:04"));
        QCOMPARE(now.sliderMax, 4);
        QCOMPARE(now.positionText, QStringLiteral("00:02"));
        QCOMPARE(now.leftText, QStringLiteral("00:02"));
        QVERIFY(now.levelLeft > 0);
        rig.runUntilIdle();
        QCOMPARE(rig.aired, QStringList{"Spot B"});
        QCOMPARE(rig.music.fades, 1);
        QCOMPARE(rig.music.resumes, 1);
        // Logged as the operator's, when it had ended.
        QCOMPARE(rig.logLines(kMonday)
                     .filter(QStringLiteral("Aire1-Comerciales[Manual],08:10,Pauta ejecutada: Spot B"))
                     .size(),
                 1);
        rig.run(6 * 60); // 08:15 passes in manual operation
        QVERIFY(rig.breaks.isEmpty());

        rig.playout->setManual(false);
        QVERIFY(rig.playout->tmCheck().isActive());

        // Stop in the middle of a break: the rest is cut, the music goes back, the window may close.
        rig.playout->chooseSchedule(daily(kMonday)); // the day's blocks again, 08:15 passed
        rig.schedule(QStringLiteral("soon"),
                     {{QStringLiteral("Spot Minute&Spot A&"), QStringLiteral("08:22")}});
        rig.playout->chooseSchedule(QStringLiteral("soon"));
        // Waits through the 08:22 start and the 10 s fade until Spot Minute plays.
        while (rig.playout->state() != CommercialPlayout::State::Playing)
            rig.run(1);
        rig.run(5);
        // Stop cuts Spot Minute about 5 s in and skips Spot A. It also takes the station off air,
        // hands the music back a second time and counts one cut.
        rig.playout->Stop();
        QVERIFY(!rig.air->onAir->Aire1OnAir);
        QCOMPARE(rig.music.resumes, 2);
        QCOMPARE(rig.playout->counts().cut, 1);
        QVERIFY(rig.lengths.last() >= 5000 && rig.lengths.last() < 6000);
        // The commercial cut by Stop is logged as cut.
        QCOMPARE(
            rig.logLines(kMonday).filter(QStringLiteral("Pauta ejecutada: Spot Minute (cortada)")).size(), 1);
        // Closing succeeds now that the station is off air.
        QVERIFY(rig.playout->close());
    }

    // With the station waiting for the song: when the item on air ends within that many seconds
    // of the block's time, the break starts as it ends, without a fade; otherwise at its time.
    void aBreakMayWaitForTheSongsEnd_data()
    {
        QTest::addColumn<double>("endsIn"); // seconds from 08:14:50
        QTest::addColumn<bool>("waits");
        QTest::addColumn<QString>("spotsFrom");
        // The song ends at 08:15:20, 20 s past the block and within the 30 s allowed. The
        // countdown then shows 30 s to the song's end, and the spot follows it with no fade.
        QTest::newRow("ends 20 s after the block's time") << 30.0 << true << "08:15:20";
        // Ending at 08:14:55, before the block's time, the break starts early as the song ends.
        QTest::newRow("ends 15 s before it") << 5.0 << true << "08:14:55";
        // Ending at 08:15:40 is 40 s past the block, more than 30, so the player fades at
        // 08:15:00. After the 10 s fade the spot starts at 08:15:10.
        QTest::newRow("ends 40 s after it") << 50.0 << false << "08:15:10";
    }
    void aBreakMayWaitForTheSongsEnd()
    {
        QFETCH(double, endsIn);
        Rig rig(QDateTime(kMonday, QTime(8, 14, 40)));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&"), QStringLiteral("08:15")}});
        {
            QSettings conf(StationConfig::filePath(StationFolder(rig.t.root())), QSettings::IniFormat);
            conf.setValue(QStringLiteral("onair/waitForSongEndSeconds"), 30);
        }
        // The fake reports an end time only with a clock set, so the player can see when the item
        // ends.
        rig.music.clock = &rig.clock;
        rig.music.endsAt = QDateTime(kMonday, QTime(8, 14, 50)).addMSecs(qint64(endsIn * 1000));
        rig.start();
        rig.run(10); // 08:14:50
        QFETCH(bool, waits);
        QVERIFY(rig.playout->countdownShown());
        QCOMPARE(rig.playout->countdownSeconds(), waits ? int(endsIn) : 10);
        QString firstSpot;
        // Connected after the first 10 s, so only starts from 08:14:50 on are recorded. The block
        // has a single spot, so the last start recorded is the first.
        connect(rig.playout.get(), &CommercialPlayout::itemStarted, this,
                [&](const AsRunItem& i) { firstSpot = i.start.time().toString(QStringLiteral("HH:mm:ss")); });
        rig.run(70);
        QCOMPARE(rig.music.waitedForEnd, waits);
        QTEST(firstSpot, "spotsFrom");
    }

    // A break a stop of the program cut: while its block may still air, the rest airs; later
    // it is logged as not aired, once. The commercial the library lacks was missed when the break
    // began, before the stop: not again.
    void aBreakCutByAStopGoesOnOrIsLoggedOnce_data()
    {
        QTest::addColumn<QTime>("restart");
        QTest::addColumn<bool>("airsRest");
        QTest::newRow("back at 08:20") << QTime(8, 20) << true;
        QTest::newRow("back at 10:00") << QTime(10, 0) << false;
    }
    void aBreakCutByAStopGoesOnOrIsLoggedOnce()
    {
        QFETCH(QTime, restart);
        QFETCH(bool, airsRest);
        // The player opens at the restart time. 08:20 is still within the block's window, while
        // 10:00 is 105 min after 08:15.
        Rig rig(QDateTime(kMonday, restart));
        rig.schedule(daily(kMonday), {{QStringLiteral("Spot A&Ghost&Spot B&"), QStringLiteral("08:15")}});
        rig.start();
        // Spot A aired whole before the stop: the as-run says so.
        AsRunItem a;
        a.kind = AsRunItem::Kind::Commercial;
        a.artist = QStringLiteral("Spot A");
        a.block = QStringLiteral("08:15");
        a.start = QDateTime(kMonday, QTime(8, 15, 10));
        a.end = a.start.addSecs(3);
        // Spot A is reported as already aired, so resuming the break does not play it again.
        rig.playout->noteAiredBefore({a});
        // The cut 08:15 break is given back to the player to resume. From 10:00 its rest is logged
        // as cut.
        rig.playout->resumeCutBreak({QDateTime(kMonday, QTime(8, 15)), QStringLiteral("08:15"), 2, 1});
        rig.run(30);
        QCOMPARE(rig.aired, airsRest ? QStringList{"Spot B"} : QStringList());
        const QStringList log = rig.logLines(kMonday);
        QCOMPARE(log.filter(QStringLiteral("la tanda se corto: Spot B")).size(), airsRest ? 0 : 1);
        // Ghost's miss was logged when the break began, so resuming adds no second line for it.
        QCOMPARE(log.filter(QStringLiteral("Pauta NO ejecutada")).filter(QStringLiteral("Ghost")).size(), 0);
        // Only Spot B counts as not aired. Spot A aired before the stop, and Ghost was counted
        // when the break began.
        QCOMPARE(rig.playout->counts().notAired, airsRest ? 0 : 1);
    }
};

// Runs the tests with a Qt core application and no GUI. The .moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCommercialPlayout)
#include "tst_commercialplayout.moc"
