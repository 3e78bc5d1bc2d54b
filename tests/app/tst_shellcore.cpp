// The shell's core pieces: window layouts, spoken-time sequences, the clock text.
#include "AudioFiles.h"
#include "TestStation.h"

#include "app/InTurn.h"
#include "app/LayoutStore.h"
#include "audio/AudioSystem.h"
#include "audio/MediaGraph.h"
#include "onair/OnAirRuntime.h"
#include "onair/TimeAnnouncer.h"
#include "station/Texts.h"
#include "storage/StationConfig.h"

#include "station/Station.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestShellCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each step gets a continuation and calls it with true to let the next step run or with false
    // to stop. The final callback gets false at the first stop, and steps after it, like e here,
    // never run.
    void stepsRunInTurnAndStopAtTheFirstThatStays()
    {
        // Two windows answer at once, the third later (a question), the fourth stays open.
        QStringList ran;
        // Keeps c's continuation so the test can answer for c after runInTurn has returned.
        Continuation later;
        std::optional<bool> result;
        // Builds a step that records its name and answers at once. ran is captured by reference,
        // so every step appends to the same list, while each step gets its own copy of name and
        // goOn.
        const auto now = [&ran](QString name, bool goOn) {
            return Step([&ran, name, goOn](Continuation c) {
                ran.append(name);
                c(goOn);
            });
        };
        runInTurn({now(QStringLiteral("a"), true), now(QStringLiteral("b"), true),
                   [&ran, &later](Continuation c) {
                       ran.append(QStringLiteral("c"));
                       later = c;
                   },
                   now(QStringLiteral("d"), false), now(QStringLiteral("e"), true)},
                  [&result](bool all) { result = all; });
        QCOMPARE(ran, (QStringList{"a", "b", "c"}));
        // runInTurn has already returned while c still holds its continuation, so the final
        // callback has not run and result is still empty.
        QVERIFY(!result); // waiting for c's answer
        later(true);
        // Only the first answer counts: calling the same continuation again neither runs d a
        // second time nor fires the final callback again.
        later(true); // a second call is ignored
        QCOMPARE(ran, (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(result, std::optional<bool>(false));

        result.reset();
        // With no steps at all, the final callback runs at once with true.
        runInTurn({}, [&result](bool all) { result = all; });
        QCOMPARE(result, std::optional<bool>(true));
    }

    void layoutsRoundTripPerUser()
    {
        TestStation t;
        LayoutStore store{StationFolder(t.root())};
        const QList<WindowPlace> ana = {{0, QStringLiteral("frmAire2"), 10, 20},
                                        {0, QStringLiteral("frmAire1"), 300, 5},
                                        {1, QStringLiteral("OpcGenerales"), 40, 60}};
        QVERIFY(store.SaveLayout(QStringLiteral("ana"), ana));
        QVERIFY(store.SaveLayout(QStringLiteral("bob"), {{1, QStringLiteral("frmMixer"), 1, 2}}));
        // The trailing space in the name still finds ana's layout, as the comparisons below
        // require.
        const QList<WindowPlace> back = store.LoadLayout(QStringLiteral("ana "));
        QCOMPARE(back.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(back[i].desktop, ana[i].desktop);
            QCOMPARE(back[i].name, ana[i].name);
            QCOMPARE(back[i].top, ana[i].top);
            QCOMPARE(back[i].left, ana[i].left);
        }
        // The file holds one section per desktop, DesktopA for desktop 0 and DesktopB for desktop
        // 1. Entries are numbered from 1 within each section, so frmAire1 is entry 2 of desktop 0.
        QSettings raw(store.filePath(QStringLiteral("ana")), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("DesktopA/2frm")).toString(), QStringLiteral("frmAire1"));
        // Positions are stored at 15 times their pixel value: frmAire1's top of 300 is written as
        // 4500, and OpcGenerales's left of 60 below is written as 900.
        QCOMPARE(raw.value(QStringLiteral("DesktopA/2t")).toString(), QStringLiteral("4500"));
        QCOMPARE(raw.value(QStringLiteral("DesktopB/1l")).toString(), QStringLiteral("900"));
        QCOMPARE(store.LoadLayout(QStringLiteral("bob")).size(), 1); // each user his own
        // A user with no saved layout gets an empty list rather than a failure.
        QVERIFY(store.LoadLayout(QStringLiteral("nobody")).isEmpty());
    }

    // A user called kelvaro saves his layout beside the station's configuration, not over it.
    void aUserCalledKelvaroKeepsTheConfiguration()
    {
        TestStation t;
        auto station = t.station();
        QVERIFY(station->initialise());
        {
            // The inner block destroys conf, so the value is written to disk before the store and
            // a fresh station read the folder.
            QSettings conf(StationConfig::filePath(station->folder()), QSettings::IniFormat);
            conf.setValue(QStringLiteral("hosts/weather"), QStringLiteral("http://wx.example"));
        }
        LayoutStore store{station->folder()};
        QVERIFY(store.SaveLayout(QStringLiteral("kelvaro"), {{0, QStringLiteral("frmAire2"), 10, 20}}));
        // The layout of a user named kelvaro must land in a file other than the configuration
        // file.
        QVERIFY(store.filePath(QStringLiteral("kelvaro")) != StationConfig::filePath(station->folder()));
        // A fresh station still reads the weather host, so saving that user's layout left the
        // configuration untouched.
        QCOMPARE(t.station()->config().weatherHost, QStringLiteral("http://wx.example"));
        QCOMPARE(store.LoadLayout(QStringLiteral("kelvaro")).size(), 1);
    }

    // An older station kept its configuration in data/kelvaro.ini: moved to kelvaro.conf once,
    // leaving in kelvaro.ini only what is a layout.
    void configurationMovesOutOfTheOldIniOnce_data()
    {
        // config puts configuration keys in the old ini, layout puts window positions there, and
        // confExists writes kelvaro.conf beforehand.
        QTest::addColumn<bool>("config");
        QTest::addColumn<bool>("layout");
        QTest::addColumn<bool>("confExists");
        QTest::newRow("configuration") << true << false << false;
        QTest::newRow("layout of user kelvaro") << false << true << false;
        QTest::newRow("both") << true << true << false;
        QTest::newRow("kelvaro.conf already there") << true << false << true;
    }
    void configurationMovesOutOfTheOldIniOnce()
    {
        QFETCH(bool, config);
        QFETCH(bool, layout);
        QFETCH(bool, confExists);
        TestStation t;
        const QString ini = t.file(QStringLiteral("data/kelvaro.ini"));
        const QString conf = t.file(QStringLiteral("data/kelvaro.conf"));
        {
            QSettings old(ini, QSettings::IniFormat);
            if (config) {
                old.setValue(QStringLiteral("database/name"), QStringLiteral("old.db"));
                old.setValue(QStringLiteral("services/weatherKey"), QStringLiteral("k-old"));
            }
            if (layout) {
                old.setValue(QStringLiteral("DesktopA/1frm"), QStringLiteral("frmAire2"));
                old.setValue(QStringLiteral("DesktopA/1t"), 150);
                old.setValue(QStringLiteral("DesktopA/1l"), 300);
            }
        }
        if (confExists)
            QSettings(conf, QSettings::IniFormat)
                .setValue(QStringLiteral("database/name"), QStringLiteral("new.db"));

        // Each call to config() reads the files again, so the second read shows that a move
        // already done is not repeated and gives the same result.
        const StationConfig loaded = t.station()->config();
        const StationConfig again = t.station()->config(); // a second start finds nothing more to move
        // Something is moved only when the old ini holds configuration and kelvaro.conf does not
        // exist yet. In that case the old database name wins. If kelvaro.conf is already there,
        // its own name stands and the old keys stay in place. With neither, the default name
        // applies.
        const bool moved = config && !confExists;
        QCOMPARE(loaded.database.name, moved        ? QStringLiteral("old.db")
                                       : confExists ? QStringLiteral("new.db")
                                                    : QStringLiteral("kelvaro.db"));
        QCOMPARE(again.database.name, loaded.database.name);
        QCOMPARE(QFile::exists(conf), moved || confExists);
        if (moved) {
            QCOMPARE(loaded.weatherKey, QStringLiteral("k-old"));
            // The moved configuration is readable and writable by its owner alone.
            QCOMPARE(QFile::permissions(conf),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        }
        // Once its configuration has moved out, an ini that holds no layout is removed. It stays
        // when it still has window positions, or when nothing was moved because kelvaro.conf
        // already existed.
        QCOMPARE(QFile::exists(ini), layout || confExists);
        if (QFile::exists(ini)) {
            QSettings old(ini, QSettings::IniFormat);
            // The database key remains in the old file only in the row where kelvaro.conf already
            // existed.
            QCOMPARE(old.contains(QStringLiteral("database/name")), !moved && config);
            QCOMPARE(old.value(QStringLiteral("DesktopA/1frm")).toString(),
                     layout ? QStringLiteral("frmAire2") : QString());
        }
        // The positions left behind are still read as the layout of the user named kelvaro.
        if (layout)
            QCOMPARE(LayoutStore{StationFolder(t.root())}.LoadLayout(QStringLiteral("kelvaro")).size(), 1);
    }

    // Entries that cannot be placed are dropped one by one, and reading stops at the first missing
    // number.
    void layoutSkipsWhatItCannotPlace()
    {
        TestStation t;
        LayoutStore store{StationFolder(t.root())};
        {
            QSettings raw(store.filePath(QStringLiteral("ana")), QSettings::IniFormat);
            // This window name is not known, so the entry is dropped.
            raw.setValue(QStringLiteral("DesktopA/1frm"), QStringLiteral("frmUnknown"));
            raw.setValue(QStringLiteral("DesktopA/1t"), QStringLiteral("0"));
            raw.setValue(QStringLiteral("DesktopA/1l"), QStringLiteral("0"));
            raw.setValue(QStringLiteral("DesktopA/2frm"), QStringLiteral("frmAire2"));
            raw.setValue(QStringLiteral("DesktopA/2t"), QStringLiteral("40000")); // beyond 16 bits
            raw.setValue(QStringLiteral("DesktopA/2l"), QStringLiteral("0"));
            raw.setValue(QStringLiteral("DesktopA/3frm"), QStringLiteral("frmGuide"));
            // On reading, 150 and 300 are divided by 15, which gives the top of 10 and the left of
            // 20 checked below.
            raw.setValue(QStringLiteral("DesktopA/3t"), QStringLiteral("150"));
            raw.setValue(QStringLiteral("DesktopA/3l"), QStringLiteral("300"));
            raw.setValue(QStringLiteral("DesktopA/5frm"),
                         QStringLiteral("frmMixer")); // after a gap: not read
        }
        const QList<WindowPlace> places = store.LoadLayout(QStringLiteral("ana"));
        // Only frmGuide, the third entry, survives. The first has an unknown name, the second an
        // out-of-range top, and the fifth comes after the missing fourth.
        QCOMPARE(places.size(), 1);
        QCOMPARE(places[0].name, QStringLiteral("frmGuide"));
        QCOMPARE(places[0].top, 10);
        QCOMPARE(places[0].left, 20);
    }

    // The station's configuration and a user's layout are read only from a regular file of a
    // sane size: a FIFO must not hold up the program or a command, a huge file not fill the
    // memory. A configuration that cannot be read is reported; its defaults apply meanwhile.
    void settingsFilesAreReadOnlyWhenRegularAndSmall_data()
    {
        // This gives six rows: the configuration file and the layout file, each replaced in turn
        // by a FIFO, a folder and an oversized file.
        QTest::addColumn<bool>("config");
        QTest::addColumn<QString>("kind");
        for (const bool config : {true, false})
            for (const char* kind : {"fifo", "folder", "oversize"})
                QTest::addRow("%s, %s", config ? "configuration" : "layout", kind)
                    << config << QString::fromLatin1(kind);
    }
    void settingsFilesAreReadOnlyWhenRegularAndSmall()
    {
        QFETCH(bool, config);
        QFETCH(QString, kind);
        TestStation t;
        QVERIFY(t.station()->initialise());
        const StationFolder folder(t.root());
        const QString path =
            config ? StationConfig::filePath(folder) : LayoutStore(folder).filePath(QStringLiteral("ana"));
        // initialise may already have written the file, so it is removed before something else
        // takes its path.
        QFile::remove(path);
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write("[hosts]\nweather=http://elsewhere\n");
            // Resizing makes an 8 MiB file without writing 8 MiB of data. Its weather host must
            // never be read, since the defaults are expected below.
            QVERIFY(big.resize(8 * 1024 * 1024)); // sparse
        }
        // A reader stuck opening the FIFO is freed after a while, and the test fails.
        std::atomic<bool> done = false, freed = false;
        // Waits up to 50 rounds of 100 ms, about five seconds. If the reader is still stuck on the
        // FIFO, opening the write end lets the reader's open return, and freed records that this
        // rescue was needed.
        std::thread watchdog([&] {
            for (int i = 0; i < 50 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done && kind == QLatin1String("fifo")) {
                // O_NONBLOCK keeps the watchdog itself from hanging. When no reader holds the FIFO
                // open, this open fails and freed stays false.
                const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                freed = fd >= 0;
                if (fd >= 0)
                    ::close(fd);
            }
        });
        std::optional<OpenFailure> failure;
        QString weatherHost;
        int places = -1;
        if (config) {
            const Station station(t.root());
            // check() must report the unreadable file, while config() falls back to the defaults.
            failure = station.check();
            weatherHost = station.config().weatherHost;
        } else {
            places = int(LayoutStore(folder).LoadLayout(QStringLiteral("ana")).size());
        }
        done = true;
        watchdog.join();
        // If freed is true, the reader stayed blocked on the FIFO, so the test fails here once the
        // thread has been joined.
        QVERIFY(!freed);
        if (config) {
            QVERIFY(failure);
            QCOMPARE(failure->kind, OpenFailure::Kind::ConfigUnreadable);
            QCOMPARE(weatherHost, StationConfig().weatherHost); // the defaults
            // The Spanish message names the file by its native path.
            QVERIFY(Texts(1000)(*failure).contains(QDir::toNativeSeparators(path)));
        } else {
            // An unreadable layout file yields no places.
            QCOMPARE(places, 0);
        }
    }

    // In English, minutes up to the half hour are counted past the hour, and later minutes are
    // counted to the next hour. The Spanish clips give the hour and the minute as they stand.
    void spokenTimeSequences_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QStringList>("english");
        QTest::addColumn<QStringList>("spanish");
        // 44 minutes is past the half hour, so English counts 16 minutes to hour 11: w16, then
        // h11.
        QTest::newRow("10:44") << QTime(10, 44) << QStringList{"start.mp3", "w16.mp3", "h11.mp3"}
                               << QStringList{"HORAE10.wav", "MIN44.wav"};
        // A quarter to has its own clip, q3, which still comes before h11.
        QTest::newRow("10:45") << QTime(10, 45) << QStringList{"start.mp3", "q3.mp3", "h11.mp3"}
                               << QStringList{"HORAE10.wav", "MIN45.wav"};
        QTest::newRow("23:31") << QTime(23, 31) << QStringList{"start.mp3", "w29.mp3", "h24.mp3"}
                               << QStringList{"HORAE23.wav", "MIN31.wav"};
        // A full hour takes one clip after start: midnight takes m24, noon takes m12, and other
        // hours take their h clip, as at 09:00.
        QTest::newRow("00:00") << QTime(0, 0) << QStringList{"start.mp3", "m24.mp3"}
                               << QStringList{"HORAE0.wav", "MIN0.wav"};
        QTest::newRow("12:00") << QTime(12, 0) << QStringList{"start.mp3", "m12.mp3"}
                               << QStringList{"HORAE12.wav", "MIN0.wav"};
        QTest::newRow("09:00") << QTime(9, 0) << QStringList{"start.mp3", "h9.mp3"}
                               << QStringList{"HORAE9.wav", "MIN0.wav"};
        QTest::newRow("09:10") << QTime(9, 10) << QStringList{"start.mp3", "n10.mp3", "h9.mp3"}
                               << QStringList{"HORAE9.wav", "MIN10.wav"};
        QTest::newRow("09:15") << QTime(9, 15) << QStringList{"start.mp3", "q1.mp3", "h9.mp3"}
                               << QStringList{"HORAE9.wav", "MIN15.wav"};
        QTest::newRow("09:30") << QTime(9, 30) << QStringList{"start.mp3", "q2.mp3", "h9.mp3"}
                               << QStringList{"HORAE9.wav", "MIN30.wav"};
        // Minutes past midnight name hour 0, unlike the full hour, which uses m24.
        QTest::newRow("00:07") << QTime(0, 7) << QStringList{"start.mp3", "n7.mp3", "h0.mp3"}
                               << QStringList{"HORAE0.wav", "MIN7.wav"};
    }
    void spokenTimeSequences()
    {
        QFETCH(QTime, time);
        QTEST(timeclips::english(time), "english");
        QTEST(timeclips::spanish(time), "spanish");
    }

    // For 10:45 in English, the announcer plays start.mp3 and h11.mp3, passes over the missing
    // q3.mp3, and reports finished once.
    void announcementPlaysTheClipsInTurnSkippingMissingOnes()
    {
        TestStation t;
        const QString server = t.file(QStringLiteral("music"));
        QDir().mkpath(server + QStringLiteral("/Radio/Time_eng"));
        const QString dir = server + QStringLiteral("/Radio/Time_eng/");
        QVERIFY(test::writeSine(dir + QStringLiteral("start.mp3"), 44100, 1, 300, 0.3, 0.3,
                                test::SoundFormat::Mp3));
        QVERIFY(test::writeSine(dir + QStringLiteral("h11.mp3"), 44100, 1, 500, 0.3, 0.4,
                                test::SoundFormat::Mp3));
        // q3.mp3 is missing: skipped.

        audio::AudioSystem audio(audio::AudioSystem::Kind::NullManual);
        TimeAnnouncer announcer(audio);
        QSignalSpy started(&announcer, &TimeAnnouncer::clipStarted);
        QSignalSpy done(&announcer, &TimeAnnouncer::finished);
        // Language 1000 looks for a Spanish folder, which does not exist here, so nothing starts
        // and false is returned.
        QVERIFY(!announcer.DeterLengHora(server, 1000, QTime(10, 45))); // no Spanish folder
        QVERIFY(announcer.DeterLengHora(server, 2000, QTime(10, 45)));
        QVERIFY(announcer.isRunning());
        // With the manual audio kind nothing plays by itself. Each round pumps 2205 frames, a
        // twentieth of the clips' 44100 rate, and onTick lets the announcer move to the next clip.
        const auto engine = audio.engine(-1);
        for (int i = 0; i < 100 && done.isEmpty(); ++i) {
            engine->pump(2205);
            announcer.onTick();
        }
        QCOMPARE(done.size(), 1);
        // Two clips started, not three: q3.mp3 was skipped without a clipStarted signal.
        QCOMPARE(started.size(), 2);
        QVERIFY(started[0][0].toString().endsWith(QLatin1String("start.mp3")));
        QVERIFY(started[1][0].toString().endsWith(QLatin1String("h11.mp3")));
        QVERIFY(!announcer.isRunning());
    }

    // The runtime says the station's time: its clock, its language, its main server's clips.
    void runtimeAnnouncesTheStationsTime()
    {
        TestStation t;
        const QString server = t.file(QStringLiteral("music"));
        QDir().mkpath(server + QStringLiteral("/radio/Time_es"));
        const QString dir = server + QStringLiteral("/radio/Time_es/");
        for (const char* clip : {"HORAE10.wav", "MIN45.wav"})
            QVERIFY(test::writeSine(dir + QLatin1String(clip), 44100, 1, 300, 0.3, 0.2));
        // The clock is fixed at 10:45:30, so the Spanish clips are HORAE10 and MIN45; the seconds
        // play no part.
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 45, 30)));
        test::OnAirStation s(t, &clock);
        // The language and the server path are only set after this check, so the refusal comes
        // from the empty main server path.
        QVERIFY(!s.onAir->announceTime()); // no main server yet: nothing to say
        s.station->servers.MainServer.Path = server;
        s.station->LanguageBase = TextTable::kSpanish;
        QSignalSpy started(&s.onAir->announcer(), &TimeAnnouncer::clipStarted);
        QVERIFY(s.onAir->announceTime());
        // A second request while the first announcement is still playing is refused and queues
        // nothing.
        QVERIFY(!s.onAir->announceTime()); // one at a time
        QCOMPARE(started.size(), 1);
        QVERIFY(started[0][0].toString().endsWith(QLatin1String("HORAE10.wav")));
        // Only the hour clip has started; the minute clip waits in the queue.
        QCOMPARE(s.onAir->announcer().queued().size(), 1);
        QVERIFY(s.onAir->announcer().queued()[0].endsWith(QLatin1String("MIN45.wav")));
        // Saying the time leaves both on-air channels off.
        QVERIFY(!s.onAir->Aire1OnAir && !s.onAir->Aire2OnAir);
    }

    void clockText()
    {
        const QDateTime at(QDate(2007, 12, 25), QTime(14, 5, 9));
        // English puts the month before the day with a capitalised short name; Spanish puts the
        // day first with a lower-case month.
        QCOMPARE(Texts(TextTable::kEnglish).clockText(at), QStringLiteral("14:05:09 Dec-25-2007"));
        QCOMPARE(Texts(TextTable::kSpanish).clockText(at), QStringLiteral("14:05:09 25-dic-2007"));
    }
};

QTEST_GUILESS_MAIN(TestShellCore)
#include "tst_shellcore.moc"
