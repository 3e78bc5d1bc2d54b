// A new operator's first morning at the desk, through the core of the on-air windows (the desk's
// players, the list edits), on a simulated clock with the engine pumped by hand: FADE before a
// jingle, edits of the coming rows in automatic and in manual operation, a song left to end in
// manual operation, a logout and a login during a break, a new format, a quit and a start again.
// What the as-run says is checked against the mixer, step by step: nothing is claimed on air that
// the mixer does not play, no silence over a second goes unnoted or unasked for, and the as-run
// file holds every item, each start and end within 0.1 s of the mixer's.
#include "MusicStation.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "onair/AirRecord.h"
#include "onair/AsRunFile.h"
#include "onair/CommercialPlayout.h"
#include "onair/MusicListEdits.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "onair/TimerDrivers.h"
#include "programming/ProgrammeFiles.h"
#include "station/TextTable.h"
#include "storage/ActivityLog.h"
#include "storage/StationFolder.h"

#include <QtTest>

using namespace kelvaro;
using test::MusicStation;

namespace {

const QDate kDay(2026, 3, 2); // a Monday
constexpr qint64 kStepMs = 10;
constexpr qint64 kTolerance = 100;

// One run of the program: its on-air runtime on the hand-pumped engine, the desk's timers on the
// simulated clock, and what the mixer did at every step.
struct Run
{
    Run(test::OnAirStation& s, ManualClock& clock, QList<QPair<qint64, qint64>>& asked)
        : clock(clock), asked(asked),
          runtime(std::make_unique<OnAirRuntime>(
              *s.station, std::make_unique<audio::AudioSystem>(audio::AudioSystem::Kind::NullManual)))
    {
        engine = runtime->audio().engine(-1);
        sim = std::make_unique<SimulatedTimers>(clock, [this](qint64 ms) { step(ms); });
        runtime->desk().setTimerDriver([this](PartTimer* t) { sim->add(t); });
    }
    ~Run() { runtime.reset(); }
    OnAirDesk& desk() { return runtime->desk(); }
    MusicPlayout& music() { return *desk().music(); }

    void step(qint64 ms)
    {
        total += ms;
        const qint64 frames = total * 44100 / 1000 - rendered;
        rendered += frames;
        engine->advance(size_t(frames));
        const qint64 now = clock.now().toMSecsSinceEpoch();
        const bool sounding = engine->silentRun() == 0;
        bool claimed = false; // something other than a noted silence on air, as the as-run has it
        qint64 newest = 0;
        for (const AsRunItem& i : desk().record().onAir()) {
            if (i.kind == AsRunItem::Kind::Silence)
                continue;
            claimed = true;
            newest = qMax(newest, i.start.toMSecsSinceEpoch());
        }
        // Nothing is claimed on air that the mixer does not play (from 0.1 s after it started).
        if (claimed && !sounding && now - newest > kTolerance && quietSince < 0)
            quietSince = now;
        if (!(claimed && !sounding))
            quietSince = -1;
        if (quietSince >= 0 && now - quietSince > kTolerance)
            wrong << QStringLiteral("%1: the as-run has an item on air, the mixer plays nothing")
                         .arg(clock.now().toString(QStringLiteral("HH:mm:ss.zzz")));
        // A silence over a second is noted (a silence item) or asked for (Stop, quitting).
        const bool noted = std::any_of(desk().record().onAir().begin(), desk().record().onAir().end(),
                                       [](const AsRunItem& i) { return i.kind == AsRunItem::Kind::Silence; });
        const bool askedNow = std::any_of(asked.begin(), asked.end(), [now](const QPair<qint64, qint64>& a) {
            return now >= a.first && (a.second < 0 || now <= a.second);
        });
        if (!sounding && !noted && !askedNow) {
            if (silentSince < 0)
                silentSince = now;
            if (now - silentSince > 1000)
                wrong << QStringLiteral("%1: over a second of silence nobody asked for or noted")
                             .arg(clock.now().toString(QStringLiteral("HH:mm:ss.zzz")));
        } else {
            silentSince = -1;
        }
        // And nothing plays that the as-run does not have on air (its end within 0.1 s), but for
        // what fades out under the next item or the operator's fade.
        const bool fading = runtime->desk().music() && runtime->desk().music()->TmFade.isActive();
        if (sounding && !claimed && !fading && !askedNow) {
            if (unclaimedSince < 0)
                unclaimedSince = now;
            if (now - unclaimedSince > kTolerance)
                wrong << QStringLiteral("%1: the mixer plays what the as-run does not have on air")
                             .arg(clock.now().toString(QStringLiteral("HH:mm:ss.zzz")));
        } else {
            unclaimedSince = -1;
        }
    }
    void advance(qint64 ms) { sim->advance(ms, kStepMs); }
    void until(const QTime& t)
    {
        while (clock.time() < t)
            advance(1000);
    }

    ManualClock& clock;
    QList<QPair<qint64, qint64>>& asked;
    std::unique_ptr<OnAirRuntime> runtime;
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<SimulatedTimers> sim;
    qint64 total = 0, rendered = 0;
    qint64 quietSince = -1, silentSince = -1, unclaimedSince = -1;
    QStringList wrong;
};

} // namespace

class TestFirstDay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.onair.warning=false")); }

    void theOperatorsFirstMorning()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        const QString rock = m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        const QString ids = m.addGenre(QStringLiteral("Ids"), GenreType::Jingle);
        const QString spots = m.addGenre(QStringLiteral("Spots"), GenreType::Commercial);
        QStringList pops, rocks;
        for (int i = 0; i < 12; ++i)
            pops << m.addSong({pop, QStringLiteral("Pop Artist %1").arg(i), QString(), 30});
        for (int i = 0; i < 8; ++i)
            rocks << m.addSong({rock, QStringLiteral("Rock Artist %1").arg(i), QString(), 30});
        const QString jingle = m.addClip(ids, QStringLiteral("Station Id"), 2);
        m.addClip(spots, QStringLiteral("Spot A"), 3);
        m.addClip(spots, QStringLiteral("Spot B"), 2);
        m.formats << FmtRec{QStringLiteral("Rock"), QStringLiteral("AllRock"), false};
        m.settings.RepeatAfterMinutes = 1;
        m.settings.AuditMusic = 1;
        saveSchedule(StationFolder(t.root()).scheduleFile(dailyScheduleName(kDay)),
                     {{QStringLiteral("Spot A&Spot B&"), QStringLiteral("06:10")},
                      {QStringLiteral("Spot A&"), QStringLiteral("06:20")}});
        ManualClock clock(QDateTime(kDay, QTime(6, 0)));
        std::unique_ptr<test::OnAirStation> s = m.load(&clock);
        s->station->LanguageBase = TextTable::kSpanish;
        QList<QPair<qint64, qint64>> asked; // the silences the operator asked for, ms since the epoch
        const auto ms = [&clock] { return clock.now().toMSecsSinceEpoch(); };

        auto run = std::make_unique<Run>(*s, clock, asked);
        run->desk().openMusic(QStringLiteral("ana"));
        QVERIFY(run->desk().openCommercials(QStringLiteral("ana")));
        QVERIFY(run->desk().somethingOnAir());
        run->advance(20 * 1000);

        // 06:00:20, manual: FADE with a jingle next hands over to the jingle at once.
        MusicPlayout& music = run->music();
        MusicListEdits edits(*s->station, music);
        music.setManualMode(true);
        MusicRow id;
        id.kind = MusicRowKind::Jingle;
        id.Artista = QStringLiteral("Station Id");
        id.Tema = QStringLiteral("Jingles");
        id.RowTag = QStringLiteral("Srv-01^%1^%2^2^Identificar").arg(ids, jingle);
        music.list().insert(music.nextRow(), id);
        QVERIFY(music.fade());
        QCOMPARE(music.nowPlaying().state, NowPlaying::State::Clip);
        music.setManualMode(false); // the song after the jingle follows by itself
        run->advance(40 * 1000);

        // Edits in automatic operation: a coming row deleted, one moved up, a song dropped in.
        MusicList& list = music.list();
        QVERIFY(!edits.removeRow(music.onAirRow()));
        QVERIFY(edits.removeRow(music.nextRow() + 1));
        QVERIFY(edits.moveRow(list.count(), music.nextRow()));
        const quint64 moved = list.row(music.nextRow()).uid;
        list.setSelected(music.nextRow());
        QVERIFY(edits.dropAudio(QStringLiteral("Srv-01^%1^%2").arg(pop, pops[11]), QString()) ==
                MusicListEdits::Dropped::Song);
        const quint64 dropped = list.row(list.indexOf(moved) + 1).uid;
        // Edits in manual operation, and back: every edit stays.
        music.setManualMode(true);
        QVERIFY(edits.moveRow(list.indexOf(dropped), list.indexOf(moved)));
        music.setManualMode(false);
        QVERIFY(list.indexOf(moved) > 0 && list.indexOf(dropped) > 0);
        run->until(QTime(6, 4));
        QVERIFY2(list.indexOf(dropped) == 0 && list.indexOf(moved) == 0, "both played");

        // 06:04, manual: the song on air is left to end; the alarm, and automatic takes the air
        // back after 10 s.
        music.setManualMode(true);
        run->until(QTime(6, 5));
        QVERIFY(!music.ManualMode());
        QVERIFY(music.sounding());

        // 06:10: logged out as the break begins (the windows close as views: the players play on),
        // and in again as another user while a spot is on air; the air goes on.
        run->until(QTime(6, 10));
        QVERIFY(run->desk().commercials()->state() != CommercialPlayout::State::Idle);
        for (int i = 0; i < 200 && run->desk().commercials()->state() != CommercialPlayout::State::Playing;
             ++i)
            run->advance(100);
        run->desk().setUserId(QStringLiteral("bob"));
        QCOMPARE(&run->desk().openMusic(QStringLiteral("bob")), &music); // the window takes it over
        run->advance(500);
        QCOMPARE(music.nowPlaying().state, NowPlaying::State::Break);
        QVERIFY(!music.nowPlaying().breakLeftText.isEmpty());
        run->until(QTime(6, 11));
        QVERIFY(music.sounding());

        // 06:11: a new format; its rows follow the song on air.
        QVERIFY(music.chooseFormat(QStringLiteral("AllRock")));
        run->until(QTime(6, 13));
        QCOMPARE(music.list().row(music.onAirRow()).tag().genre(), rock);

        // 06:13: quit (the operator asks for the silence), and start again at 06:13:30.
        asked.append({ms(), -1});
        bool ended = false, written = false;
        run->desk().endAir([&](bool w) {
            ended = true;
            written = w;
        });
        run->advance(3000);
        QVERIFY(ended && written);
        QStringList wrong = run->wrong;
        run.reset();
        clock.set(clock.now().addSecs(27));
        asked.last().second = ms() + 200;
        run = std::make_unique<Run>(*s, clock, asked);
        run->desk().openMusic(QStringLiteral("bob"));
        QVERIFY(run->desk().openCommercials(QStringLiteral("bob")));
        run->until(QTime(6, 22));
        QVERIFY2(run->desk().commercials()->counts().aired == 1, "the 06:20 break aired after the start");
        wrong += run->wrong;
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

        // The as-run file: every item, in order, each beginning where the mixer's air does (no
        // gap over a second between them that nobody asked for or noted).
        bool endedAgain = false;
        run->desk().endAir([&](bool) { endedAgain = true; });
        run->advance(3000);
        QVERIFY(endedAgain);
        const std::optional<AsRunFile::Day> day = AsRunFile::read(StationFolder(t.root()).asRunFile(kDay));
        QVERIFY(day && day->badLines.isEmpty());
        QList<AsRunItem> items = day->items;
        std::sort(items.begin(), items.end(),
                  [](const AsRunItem& a, const AsRunItem& b) { return a.start < b.start; });
        QVERIFY(items.size() > 20);
        QStringList kinds;
        qint64 coveredTo = items.first().start.toMSecsSinceEpoch();
        for (const AsRunItem& i : std::as_const(items)) {
            const qint64 start = i.start.toMSecsSinceEpoch();
            const bool askedGap =
                std::any_of(asked.begin(), asked.end(), [&](const QPair<qint64, qint64>& a) {
                    return coveredTo >= a.first - kTolerance && start <= a.second + kTolerance;
                });
            QVERIFY2(start - coveredTo <= 1000 || askedGap,
                     qPrintable(QStringLiteral("a gap before %1 at %2").arg(i.artist, i.start.toString())));
            coveredTo = qMax(coveredTo, i.end.toMSecsSinceEpoch());
            kinds << AsRunItem::kindName(i.kind);
        }
        for (const char* kind : {"song", "jingle", "commercial", "silence"})
            QVERIFY2(kinds.contains(QLatin1String(kind)), kind);
        // The silence of the manual song noted, about ten seconds, ended by the automatic.
        const auto silence = std::find_if(items.begin(), items.end(), [](const AsRunItem& i) {
            return i.kind == AsRunItem::Kind::Silence;
        });
        QVERIFY(qAbs(silence->start.msecsTo(silence->end) - 10000) <= kTolerance);
        QVERIFY(silence->note.contains(QStringLiteral("automatic took the air back")));
        // Breaks and the quit: what they cut is noted cut.
        QVERIFY(std::any_of(items.begin(), items.end(),
                            [](const AsRunItem& i) { return i.note == QLatin1String("cut"); }));
        // The activity log: the spots of the break as it ended, bob's after the login.
        const QStringList bob = ActivityLog(StationFolder(t.root())).readLines(QStringLiteral("bob"), kDay);
        QCOMPARE(bob.filter(QStringLiteral("Pauta ejecutada")).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFirstDay)
#include "tst_firstday.moc"
