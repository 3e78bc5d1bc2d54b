// The whole station on air in simulated time: music and commercials handed over at every block,
// a day over midnight on a station that does everything wrong.
#include "AudioFiles.h"
#include "HostileStation.h"
#include "TestStation.h"

#include "audio/AudioSystem.h"
#include "audio/QDX.h"
#include "onair/AirMeter.h"
#include "onair/AsRunFile.h"
#include "onair/Simulation.h"
#include "programming/ProgrammeFiles.h"
#include "storage/ActivityLog.h"
#include "storage/StationConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::HostileStation;
using kelvaro::test::TestStation;

class TestOnAirSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Dead air is the mixer's: no voice sounding, counted only on air; a voice at volume 0 is
    // still quiet at the air bus.
    void theMeterCountsSilenceOnAirOnly()
    {
        TestStation t;
        const QString tone = t.file(QStringLiteral("tone.wav"));
        QVERIFY(test::writeSine(tone, 44100, 2, 440, 0.5, 1.0));
        audio::AudioSystem audio(audio::AudioSystem::Kind::NullManual);
        audio::QDX qdx(audio);
        QVERIFY(qdx.Init());
        AirMeter meter(audio.engine(-1));
        meter.runMs(500, false); // before the air: not counted
        QCOMPARE(meter.deadAirMs(), 0);
        QVERIFY(qdx.Open(tone));
        qdx.Play();
        meter.runMs(1000, true); // the tone, whole
        QVERIFY2(meter.deadAirMs() < 15, qPrintable(QString::number(meter.deadAirMs())));
        meter.runMs(700, true); // then nothing
        QVERIFY(qAbs(meter.deadAirMs() - 700) < 15);
        QVERIFY(qAbs(meter.longestGapMs() - 700) < 15);
        meter.runMs(2000, false); // off the air again
        QVERIFY(qAbs(meter.deadAirMs() - 700) < 15);
        QVERIFY(qAbs(meter.quietMs() - meter.deadAirMs()) < 15);

        QVERIFY(qdx.Open(tone));
        qdx.setVolume(0);
        qdx.Play();
        meter.runMs(500, true); // playing, unheard
        QVERIFY(qAbs(meter.deadAirMs() - 700) < 15);
        QVERIFY(qAbs(meter.quietMs() - 1200) < 15);
        meter.runMs(1100, true); // its second half, then 600 ms of dead air after the earlier span
        QVERIFY(qAbs(meter.deadAirMs() - 1300) < 15);
        QVERIFY(qAbs(meter.quietMs() - 2300) < 15);
        QVERIFY(qAbs(meter.longestGapMs() - 700) < 15);
    }

    void bothPlayersShareOneEngine()
    {
        TestStation t;
        const QDate day(2026, 3, 6);
        QVERIFY(HostileStation::build(t, day));
        ManualClock clock(QDateTime(day, QTime(10, 0)));
        test::OnAirStation air(t, &clock);
        QVERIFY(air.station->LoadAll());
        RandomSource random(5);
        std::weak_ptr<audio::AudioEngine> engine;
        {
            OnAirSession session(*air.onAir, random, QStringLiteral("ana"));
            QVERIFY(session.start());
            QVERIFY(air.onAir->Aire1OnAir && air.onAir->Aire2OnAir);
            QVERIFY(session.music().player()->engine());
            QCOMPARE(session.commercials().player().engine(), session.music().player()->engine());
            engine = air.onAir->audio().engine(air.onAir->airDevice);
            QVERIFY(!session.close()); // refused while on air
            session.stop();
            for (int i = 0; i < 20 && !session.isFinished(); ++i)
                session.music().tmStop.fire();
            QVERIFY(session.isFinished());
            QVERIFY(session.close());
            QVERIFY(!air.onAir->Aire1OnAir && !air.onAir->Aire2OnAir);
        }
        QVERIFY(engine.expired()); // the last to close let it go
    }

    void aHostileDayOverMidnight()
    {
        TestStation t;
        const QDate day(2026, 3, 6); // a Friday: the weekly programme changes at midnight too
        QVERIFY(HostileStation::build(t, day));
        const QDateTime from(day, QTime(12, 0));
        const QDateTime to = from.addDays(1);
        ManualClock clock(from);
        auto station = t.station(&clock);
        QVERIFY(station->LoadAll());
        station->LanguageBase = 1000;

        Simulation sim(*station, clock, 20260306, QStringLiteral("ana"));
        QVERIFY(sim.start());
        QVERIFY2(sim.problems().isEmpty(), qPrintable(sim.problems().join(QLatin1Char('\n'))));
        QList<AsRunItem> items;
        const auto sink = [&items](const AsRunItem& item) { items.append(item); };
        for (qint64 done = 0; done < from.msecsTo(to); done += 3600 * 1000)
            sim.run(3600 * 1000, sink);
        QVERIFY(sim.finish(sink));
        const AsRunLog::Summary s = sim.summary();

        // Never silent: what is not crossfaded (clips, commercials, the spoken time, a song ending
        // under the fade for a break) is followed as it ends, so by the mixer's count no gap is
        // longer than 25 ms and there are under 5 ms of dead air an hour; nothing plays unheard
        // either.
        QVERIFY2(s.longestGapMs <= 25, qPrintable(QString::number(s.longestGapMs)));
        QVERIFY2(s.deadAirMs < 5 * 24, qPrintable(QString::number(s.deadAirMs)));
        QVERIFY2(sim.meter().quietMs() < 100 * 24, qPrintable(QString::number(sim.meter().quietMs())));
        QVERIFY(s.songs > 24 * 50);
        QVERIFY(s.jingles > 0);
        // One artist only: the repeat rule cannot hold, every draw past the first is relaxed.
        QVERIFY(s.relaxedDraws > 0);

        // Every block whose time came within the day aired, once, with both known commercials in
        // order; the unknown one is missed at each, also at 12:00's, whose break begins as the
        // day ends. Nothing else lost.
        QStringList expected;
        for (QDateTime b = from; b < to; b = b.addSecs(HostileStation::kBlockEveryMinutes * 60))
            expected << b.time().toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') +
                            HostileStation::spotsPerBlock().join(QLatin1Char(','));
        QStringList aired;
        for (const AsRunItem& item : std::as_const(items)) {
            QVERIFY(item.end.isValid() && item.end >= item.start);
            for (const QString& missing : HostileStation::missingFiles())
                QVERIFY(!item.file.endsWith(missing));
            if (item.kind != AsRunItem::Kind::Commercial)
                continue;
            if (aired.isEmpty() || !aired.last().startsWith(item.block + QLatin1Char(' ')))
                aired << item.block + QLatin1Char(' ') + item.artist;
            else
                aired.last() += QLatin1Char(',') + item.artist;
            // On time: from its block's time, at most a fade and a break later.
            const QDateTime due(item.start.date(), QTime::fromString(item.block, QStringLiteral("HH:mm")));
            const qint64 late = due.secsTo(item.start);
            QVERIFY2(late >= 0 && late < 60, qPrintable(item.line()));
        }
        QCOMPARE(aired, expected);
        QCOMPARE(s.commercials, expected.size() * 2);
        QCOMPARE(s.missedCommercials, expected.size() + 1);

        // The activity logs of both days: each commercial, the unknown one named once per day's
        // load and missed once per block begun (24 on the first day, 25 on the second).
        const ActivityLog log(station->folder());
        for (const QDate& d : {day, day.addDays(1)}) {
            const QStringList lines = log.readLines(QStringLiteral("ana"), d);
            const QStringList unknown = lines.filter(HostileStation::unknownSpot());
            QCOMPARE(unknown.filter(QStringLiteral("comercial que no esta en la biblioteca")).size(), 1);
            QCOMPARE(unknown.filter(QStringLiteral("Pauta NO ejecutada")).size(), d == day ? 24 : 25);
            QCOMPARE(unknown.size(), d == day ? 25 : 26);
            QVERIFY(lines.filter(QStringLiteral("Pauta ejecutada: Bakery")).size() >= 24);
            QVERIFY(lines.filter(QStringLiteral("Aire2-Musica")).size() > 24 * 20); // the music log
        }
    }

    // The silence watchdog over an hour of simulated air: every song is 2 s of tone, 36 s of
    // silence and 2 s of tone. With the watchdog on (5 s), each song heard to its end is left 5 s
    // into its silence, noted "dead air" in the as-run log and in the activity log; off, the
    // silence airs.
    void theWatchdogLeavesSilentSongs_data()
    {
        QTest::addColumn<bool>("watchdog");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void theWatchdogLeavesSilentSongs()
    {
        QFETCH(bool, watchdog);
        TestStation t;
        const QDate day(2026, 3, 6);
        QVERIFY(HostileStation::build(t, day));
        std::vector<float> frames(40 * 8000);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = i < 2 * 8000 || i >= 38 * 8000
                            ? float(0.3 * std::sin(2 * M_PI * 440 * double(i) / 8000))
                            : 0.0f;
        const QDir music(t.file(QStringLiteral("music")));
        const QStringList songs = music.entryList({QStringLiteral("*.wav")}, QDir::Files);
        QVERIFY(songs.size() >= 8);
        for (const QString& song : songs)
            QVERIFY(kelvaro::test::writeSound(music.filePath(song), 8000, 1, frames));
        {
            QSettings conf(StationConfig::filePath(StationFolder(t.root())), QSettings::IniFormat);
            conf.setValue(QStringLiteral("onair/silenceWatchdog"), watchdog);
            conf.setValue(QStringLiteral("onair/silenceSeconds"), 5);
        }
        const QDateTime from(day, QTime(12, 0));
        ManualClock clock(from);
        auto station = t.station(&clock);
        QVERIFY(station->LoadAll());
        station->LanguageBase = 1000;
        Simulation sim(*station, clock, 7, QStringLiteral("ana"));
        QVERIFY(sim.start());
        QList<AsRunItem> items;
        const auto sink = [&items](const AsRunItem& item) { items.append(item); };
        sim.run(3600 * 1000, sink);
        QVERIFY(sim.finish(sink));

        int left = 0, wholeSongs = 0, notLeft = 0;
        for (const AsRunItem& item : std::as_const(items)) {
            const qint64 ms = item.start.msecsTo(item.end);
            if (item.note.startsWith(QLatin1String("dead air"))) { // and cut short: "dead air; cut"
                ++left;
                QCOMPARE(item.kind, AsRunItem::Kind::Song);
                QVERIFY2(ms >= 7000 && ms <= 7300, qPrintable(item.line()));
                QCOMPARE(item.json()[QStringLiteral("note")].toString(), QStringLiteral("dead air; cut"));
            } else if (item.kind == AsRunItem::Kind::Song) {
                // Not left: handed over to a break or ended by the end of the air, or (watchdog
                // off) played through.
                ++notLeft;
                wholeSongs += ms >= 30000;
            }
        }
        const int deadAirLines = ActivityLog(station->folder())
                                     .readLines(QStringLiteral("ana"), day)
                                     .filter(QStringLiteral("dead air: "))
                                     .size();
        QCOMPARE(deadAirLines, left);
        if (watchdog)
            QVERIFY2(left > 300 && notLeft <= 4, qPrintable(QStringLiteral("%1 %2").arg(left).arg(notLeft)));
        else
            QVERIFY2(left == 0 && wholeSongs > 50, qPrintable(QString::number(wholeSongs)));
    }

    // Silence in a jingle, or in a commercial of an automatic break, is left too: 30 s of nothing
    // with the watchdog at 5 s. The item is noted "dead air" (the commercial in the activity log
    // too) and what follows it airs.
    void theWatchdogLeavesSilentClipsAndCommercials()
    {
        TestStation t;
        const QDate day(2026, 3, 6);
        QVERIFY(HostileStation::build(t, day));
        const std::vector<float> silence(30 * 8000, 0.0f);
        for (const char* file : {"music/radio/id1.wav", "music/radio/bakery.wav"})
            QVERIFY(kelvaro::test::writeSound(t.file(QLatin1String(file)), 8000, 1, silence));
        {
            QSettings conf(StationConfig::filePath(StationFolder(t.root())), QSettings::IniFormat);
            conf.setValue(QStringLiteral("onair/silenceWatchdog"), true);
            conf.setValue(QStringLiteral("onair/silenceSeconds"), 5);
        }
        ManualClock clock(QDateTime(day, QTime(12, 0)));
        auto station = t.station(&clock);
        QVERIFY(station->LoadAll());
        station->LanguageBase = 1000;
        Simulation sim(*station, clock, 9, QStringLiteral("ana"));
        QVERIFY(sim.start());
        QList<AsRunItem> items;
        const auto sink = [&items](const AsRunItem& item) { items.append(item); };
        sim.run((3600 + 30) * 1000, sink);
        QVERIFY(sim.finish(sink));

        int jingles = 0, bakery = 0, motors = 0;
        for (qsizetype n = 0; n < items.size(); ++n) {
            const AsRunItem& item = items[n];
            const qint64 ms = item.start.msecsTo(item.end);
            const bool silent =
                item.artist == QLatin1String("ID One") || item.artist == HostileStation::spotsPerBlock()[0];
            if (!silent) {
                // (A song faded out for a break is cut short.)
                QVERIFY2(item.note.isEmpty() || item.note == QLatin1String("cut"), qPrintable(item.line()));
                motors += item.artist == HostileStation::spotsPerBlock()[1];
                continue;
            }
            QCOMPARE(item.note, QStringLiteral("dead air; cut"));
            QVERIFY2(ms >= 5000 && ms <= 5300, qPrintable(item.line()));
            QVERIFY(n + 1 < items.size());
            QVERIFY2(qAbs(item.end.msecsTo(items[n + 1].start)) <= 200, qPrintable(items[n + 1].line()));
            if (item.kind == AsRunItem::Kind::Commercial) {
                ++bakery;
                QCOMPARE(items[n + 1].artist, HostileStation::spotsPerBlock()[1]);
            } else {
                ++jingles;
            }
        }
        QVERIFY(jingles > 0);
        QCOMPARE(bakery, 3); // the blocks of 12:00, 12:30 and 13:00
        QCOMPARE(motors, 3);
        const QStringList log = ActivityLog(station->folder()).readLines(QStringLiteral("ana"), day);
        QCOMPARE(log.filter(QStringLiteral("Aire1-Comerciales[Automatico]"))
                     .filter(QStringLiteral("dead air: "))
                     .size(),
                 3);
    }

    // A restart within a block's due time: a break the as-run file shows aired, whole or cut short
    // by a crash after its first commercial, is not aired again, and the next block airs as
    // ever. Without the file the break airs twice.
    void aRestartDoesNotAirABreakAgain_data()
    {
        QTest::addColumn<bool>("keep"); // the first run keeps the as-run file
        QTest::addColumn<int>("spotsBeforeCrash");
        QTest::addColumn<int>("airedAgain");
        QTest::newRow("no file") << false << 2 << 2;
        QTest::newRow("whole break") << true << 2 << 0;
        // The second spot was on air when the program died: its break is still open, it airs
        // again (and the cut one is in the as-run, noted cut).
        QTest::newRow("cut short") << true << 1 << 1;
    }
    void aRestartDoesNotAirABreakAgain()
    {
        QFETCH(bool, keep);
        QFETCH(int, spotsBeforeCrash);
        QFETCH(int, airedAgain);
        TestStation t;
        const QDate day(2026, 3, 6);
        QVERIFY(HostileStation::build(t, day));
        const auto sink = [](const AsRunItem&) {};
        {
            ManualClock clock(QDateTime(day, QTime(12, 29)));
            auto station = t.station(&clock);
            QVERIFY(station->LoadAll());
            Simulation sim(*station, clock, 3, QStringLiteral("ana"));
            sim.session().keepAsRunFile(keep);
            int ended = 0;
            connect(&sim.session(), &OnAirSession::itemEnded, this,
                    [&](const AsRunItem& i) { ended += i.kind == AsRunItem::Kind::Commercial; });
            QVERIFY(sim.start());
            for (int s = 0; s < 120 && ended < spotsBeforeCrash; ++s)
                sim.run(1000, sink);
            QCOMPARE(ended, spotsBeforeCrash);
        } // the program dies: nothing more is written

        ManualClock clock(QDateTime(day, QTime(12, 30, 30)));
        auto station = t.station(&clock);
        QVERIFY(station->LoadAll());
        Simulation sim(*station, clock, 4, QStringLiteral("ana"));
        sim.session().keepAsRunFile(true);
        QMap<QString, int> spots; // block -> commercials started
        connect(&sim.session(), &OnAirSession::itemStarted, this, [&](const AsRunItem& i) {
            if (i.kind == AsRunItem::Kind::Commercial)
                ++spots[i.block];
        });
        if (spotsBeforeCrash < 2) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^the last run ended without stopping the air")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "block 12:30 was cut short by the last stop \\(1 of 2 "
                                                   "commercials aired\\); the rest airs now")));
        }
        QVERIFY(sim.start());
        sim.run(31 * 60 * 1000, sink);
        QVERIFY(sim.finish(sink));
        QCOMPARE(spots.value(QStringLiteral("12:30")), airedAgain);
        QCOMPARE(spots.value(QStringLiteral("13:00")), 2);
        // The day's file holds the commercials of both runs.
        const std::optional<AsRunFile::Day> file = AsRunFile::read(StationFolder(t.root()).asRunFile(day));
        QVERIFY(file && file->badLines.isEmpty());
        int logged = 0, cut = 0;
        for (const AsRunItem& i : file->items) {
            logged += i.kind == AsRunItem::Kind::Commercial && i.block == QLatin1String("12:30");
            cut += i.kind == AsRunItem::Kind::Commercial && i.note == QLatin1String("cut");
        }
        const int cutByTheCrash = keep && spotsBeforeCrash < 2 ? 1 : 0;
        QCOMPARE(logged, (keep ? spotsBeforeCrash : 0) + cutByTheCrash + airedAgain);
        QCOMPARE(cut, cutByTheCrash);
        // Each spot in the activity log once as it ended, the one the crash cut as cut.
        const QStringList log = ActivityLog(StationFolder(t.root())).readLines(QStringLiteral("ana"), day);
        QCOMPARE(
            log.filter(QRegularExpression(QStringLiteral("Pauta ejecutada: .* \\((cortada|cut)\\)$"))).size(),
            cutByTheCrash);

        // Started once more: nothing of it is said or aired again.
        {
            ManualClock later(QDateTime(day, QTime(13, 2)));
            auto again = t.station(&later);
            QVERIFY(again->LoadAll());
            Simulation third(*again, later, 5, QStringLiteral("ana"));
            third.session().keepAsRunFile(true);
            QTest::failOnWarning(QRegularExpression(QStringLiteral("cut short|without stopping")));
            int spots = 0;
            connect(&third.session(), &OnAirSession::itemStarted, this,
                    [&](const AsRunItem& i) { spots += i.kind == AsRunItem::Kind::Commercial; });
            QVERIFY(third.start());
            third.run(60 * 1000, sink);
            QVERIFY(third.finish(sink));
            QCOMPARE(spots, 0);
        }
    }

    // data/nowplaying.json follows the air: after every start it holds what started and the
    // music's next row. When it cannot be replaced (a folder in its place) that is said once and
    // the air goes on; it is written again once it can be.
    void nowPlayingFollowsTheAir()
    {
        TestStation t;
        const QDate day(2026, 3, 6);
        QVERIFY(HostileStation::build(t, day));
        {
            QSettings conf(StationConfig::filePath(StationFolder(t.root())), QSettings::IniFormat);
            conf.setValue(QStringLiteral("onair/nowPlaying"), true);
        }
        ManualClock clock(QDateTime(day, QTime(12, 20)));
        auto station = t.station(&clock);
        QVERIFY(station->LoadAll());
        Simulation sim(*station, clock, 5, QStringLiteral("ana"));
        QList<AsRunItem> started;
        connect(&sim.session(), &OnAirSession::itemStarted, this, [&](const AsRunItem& i) { started << i; });
        QVERIFY(sim.start());
        const QString path = station->folder().dataFile(QStringLiteral("nowplaying.json"));
        const auto read = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                               : QJsonObject();
        };
        const auto sink = [](const AsRunItem&) {};
        QSet<QString> kinds;
        for (int s = 0; s < 15 * 60; ++s) {
            sim.run(1000, sink);
            const QJsonObject o = read();
            const AsRunItem& last = started.last();
            QCOMPARE(o[QStringLiteral("artist")].toString(), last.artist);
            QCOMPARE(o[QStringLiteral("kind")].toString(), AsRunItem::kindName(last.kind));
            QCOMPARE(o[QStringLiteral("started")].toString(), isoWithOffset(last.start));
            QVERIFY(o[QStringLiteral("next")].toObject().contains(QStringLiteral("title")));
            if (last.kind == AsRunItem::Kind::Song)
                QVERIFY2(o[QStringLiteral("length")].toInt() >= 40, qPrintable(QJsonDocument(o).toJson()));
            kinds << o[QStringLiteral("kind")].toString();
        }
        QVERIFY2(kinds.contains(QStringLiteral("song")) && kinds.contains(QStringLiteral("commercial")),
                 qPrintable(QStringList(kinds.begin(), kinds.end()).join(QLatin1Char(','))));

        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^now playing: cannot write")));
        const int before = int(started.size());
        sim.run(5 * 60 * 1000, sink); // said once, however many starts
        QVERIFY(started.size() > before + 2);
        QVERIFY(QDir(path).exists());
        QVERIFY(QDir().rmdir(path));
        sim.run(5 * 60 * 1000, sink);
        QCOMPARE(read()[QStringLiteral("started")].toString(), isoWithOffset(started.last().start));
        QVERIFY(sim.finish(sink));
    }
};

QTEST_GUILESS_MAIN(TestOnAirSession)
#include "tst_onairsession.moc"
