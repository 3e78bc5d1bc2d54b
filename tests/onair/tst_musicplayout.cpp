// The music player on the air: songs crossfaded, clips after a song's end, the spoken time between
// songs, the operator's ramps, rows that cannot be played, the hand-over to the commercial player,
// and a stretch of automatic air measured at the mixer. Simulated time on a manual clock, the
// engine pumped by hand in between.
#include "AudioFiles.h"
#include "MusicStation.h"

#include "Encoders.h"
#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/QDX.h"
#include "library/LoudnessStore.h"
#include "onair/MusicListEdits.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirRuntime.h"
#include "onair/TimerDrivers.h"
#include "station/TextTable.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "storage/StationConfig.h"

#include <QtTest>

#include <thread>

using namespace kelvaro;
using test::MusicStation;

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0)); // a Monday

struct Aired
{
    bool started;
    AirKind kind;
    QString artist;
    qint64 ms; // since the start
};

// A loaded station with its music player on timers run in simulated time.
struct Air
{
    explicit Air(MusicStation& m, quint32 seed = 3) : clock(kStart), random(seed)
    {
        s = m.load(&clock);
        s->station->LanguageBase = TextTable::kSpanish;
        p = std::make_unique<MusicPlayout>(*s->onAir, random, QStringLiteral("ana"));
        sim = std::make_unique<SimulatedTimers>(clock, [this](qint64 ms) { run(ms); });
        for (PartTimer* t : p->timers())
            sim->add(t);
        QObject::connect(p.get(), &MusicPlayout::rowStarted, p.get(), [this](const AiredItem& i) {
            log.append({true, i.kind, i.artist, sim->elapsedMs()});
        });
        QObject::connect(p.get(), &MusicPlayout::rowEnded, p.get(), [this](const AiredItem& i) {
            log.append({false, i.kind, i.artist, sim->elapsedMs()});
        });
    }
    ~Air() { p.reset(); }
    // The engine runs for ms; with a level watch, every 5 ms block the mixer gives is looked at.
    void run(qint64 ms)
    {
        audio::QDX* q = p->player();
        if (!q || !q->engine())
            return;
        total += ms;
        const qint64 frames = total * 44100 / 1000 - rendered;
        rendered += frames;
        if (!watchLevels && !keepAir) {
            q->engine()->advance(size_t(frames));
            return;
        }
        const std::vector<float>& out = q->engine()->pump(size_t(frames));
        if (keepAir)
            air.insert(air.end(), out.begin(), out.end());
        if (!watchLevels)
            return;
        float peak = 0;
        for (float v : out)
            peak = qMax(peak, qAbs(v));
        if (peak < 1e-4f) {
            silentMs += ms;
            longestSilenceMs = qMax(longestSilenceMs, silentMs);
        } else {
            silentMs = 0;
        }
    }
    void advance(qint64 ms) { sim->advance(ms); }
    // The first time something of kind started after the start.
    qint64 startOf(AirKind kind, int nth = 1) const
    {
        for (const Aired& a : log)
            if (a.started && a.kind == kind && --nth == 0)
                return a.ms;
        return -1;
    }
    int started() const
    {
        return int(std::count_if(log.begin(), log.end(), [](const Aired& a) { return a.started; }));
    }
    // Leaves the row on air and puts rows after it.
    void comingRows(const QList<MusicRow>& rows)
    {
        MusicList& l = p->list();
        while (l.count() > p->onAirRow())
            l.remove(l.count());
        for (const MusicRow& r : rows)
            l.append(r);
    }

    ManualClock clock;
    RandomSource random;
    std::unique_ptr<test::OnAirStation> s;
    std::unique_ptr<MusicPlayout> p;
    std::unique_ptr<SimulatedTimers> sim;
    QList<Aired> log;
    qint64 total = 0, rendered = 0;
    bool watchLevels = false;
    qint64 silentMs = 0, longestSilenceMs = 0;
    bool keepAir = false;
    std::vector<float> air; // what the mixer gave, interleaved stereo, while keepAir
};

MusicRow songRow(const QString& genre, const QString& id, int seconds, const QString& artist = QString())
{
    MusicRow r;
    r.Artista = artist.isEmpty() ? id : artist;
    r.Tema = QStringLiteral("Song ") + id;
    r.icon = QStringLiteral("audio");
    r.RowTag = QStringLiteral("Srv-01^%1^%2^%3").arg(genre, id).arg(seconds);
    return r;
}

MusicRow timeRow()
{
    MusicRow r;
    r.kind = MusicRowKind::Time;
    r.Artista = QStringLiteral("Hora Exacta");
    r.icon = QStringLiteral("clock");
    r.RowTag = RowTag::kTimeTag;
    return r;
}

// A station of ten-second songs by artists of their own (RepeatAfterMinutes 1: the rule lets
// them come round).
struct TenSeconds
{
    explicit TenSeconds(int songs = 12, int seconds = 10)
        : m(t), genre(m.addGenre(QStringLiteral("Pop"), GenreType::Music))
    {
        for (int i = 0; i < songs; ++i)
            ids << m.addSong({genre, QStringLiteral("Artist %1").arg(i), QString(), seconds});
        m.settings.RepeatAfterMinutes = 1;
    }
    test::TestStation t;
    MusicStation m;
    QString genre;
    QStringList ids;
};

} // namespace

class TestMusicPlayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.onair.info=false")); }

    // Crossfade 3 s: the next song starts 3 s before the end of the one on air (at whole seconds
    // when the song lasts whole seconds), and the old one goes on in the fade voice.
    void crossfadeAtLengthLessThree_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("10 s") << 10.0;
        QTest::newRow("10.6 s") << 10.6;
    }
    void crossfadeAtLengthLessThree()
    {
        QFETCH(double, seconds);
        TenSeconds st;
        for (const QString& id : std::as_const(st.ids))
            QVERIFY(test::writeSine(st.m.folder() + QLatin1Char('/') + id + QStringLiteral(".wav"), 8000, 1,
                                    440, 0.1, seconds));
        const qint64 crossfadeAt = qRound64((seconds - 3) * 1000);
        Air a(st.m);
        QVERIFY(a.p->open());
        QVERIFY(a.s->onAir->Aire2OnAir);
        const QString first = a.p->list().row(1).RowTag;
        const NowPlaying& now = a.p->nowPlaying();
        QCOMPARE(now.artist, a.p->list().row(1).Artista);
        QCOMPARE(now.lengthText, QStringLiteral("00:10"));
        QCOMPARE(now.mp3Inf, QStringLiteral("128 Kbps 8 Khz"));
        QVERIFY(now.stereo);
        QVERIFY(now.cover.isEmpty());
        QCOMPARE(now.cueMax, qRound64(seconds * 16000) / 100); // 8 kHz mono, 16 bits, in hundreds of bytes
        a.advance(5000);
        QCOMPARE(now.positionText, QStringLiteral("0:05.0"));
        QCOMPARE(now.cuePos, qint64(800));
        a.advance(crossfadeAt - 5000 - 10);
        QCOMPARE(a.started(), 1);
        a.advance(110);
        QCOMPARE(a.started(), 2);
        QVERIFY2(a.startOf(AirKind::Song, 2) >= crossfadeAt &&
                     a.startOf(AirKind::Song, 2) <= crossfadeAt + 100,
                 qPrintable(QString::number(a.startOf(AirKind::Song, 2))));
        QVERIFY(a.p->player()->FadePlaying());
        QVERIFY(a.p->player()->Playing());
        QVERIFY(a.p->list().row(1).RowTag != first); // the old row is gone
        QCOMPARE(a.p->onAirRow(), 1);
        QCOMPARE(a.p->list().row(1).icon, QStringLiteral("awl"));
        QCOMPARE(a.p->list().row(2).icon, QStringLiteral("awd"));
    }

    // Songs measured at import start where their music does and hand over where it ends: 2 s of
    // silence before and after 6 s of tone, a crossfade of 3 s.
    void songsPlayBetweenTheirCues()
    {
        TenSeconds st(6);
        for (const QString& id : std::as_const(st.ids))
            QVERIFY(test::writeTonePadded(st.m.folder() + QLatin1Char('/') + id + QStringLiteral(".wav"), 2.0,
                                          6.0, 2.0));
        Air a(st.m);
        {
            LibraryDb db(a.s->station->folder(), a.s->station->config());
            QVERIFY(db.open());
            for (const QString& id : std::as_const(st.ids))
                QVERIFY(LoudnessStore(db).storeLoudness(
                    {MusicStation::kServer, id, std::nullopt, std::nullopt, 10, QString(), 2.0, 8.0, false}));
        }
        QVERIFY(a.p->open());
        audio::QDX* q = a.p->player();
        QCOMPARE(q->PositionBytes(), 2 * q->BytesPerSecond());
        a.advance(100);
        QVERIFY(q->LevelLeft() > 0); // sound at once
        a.advance(2800);
        QCOMPARE(a.started(), 1);
        a.advance(250);
        QCOMPARE(a.started(), 2);
        QVERIFY2(qAbs(a.startOf(AirKind::Song, 2) - 3000) <= 110,
                 qPrintable(QString::number(a.startOf(AirKind::Song, 2))));
        QCOMPARE(q->PositionBytes() / q->BytesPerSecond(), 2); // the next one from its cue-in too
    }

    // A jingle after a song: the song plays to its end, then the jingle, heard to its last frame
    // (its last 400 ms are a louder tone), and the next song follows as it ends. Lengths around
    // half seconds, where rounding to whole seconds would cut up to a second of it.
    void jingleAfterTheSongsEnd_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("1.49 s") << 1.49;
        QTest::newRow("1.5 s") << 1.5;
        QTest::newRow("1.51 s") << 1.51;
        QTest::newRow("3.4 s") << 3.4;
    }
    void jingleAfterTheSongsEnd()
    {
        QFETCH(double, seconds);
        TenSeconds st;
        const QString ids = st.m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
        st.m.addClip(ids, QStringLiteral("Station ID"), seconds);
        std::vector<float> jingle(size_t(std::lround(seconds * 8000)));
        const size_t toneFrom = jingle.size() - 3200; // the last 400 ms
        for (size_t i = 0; i < jingle.size(); ++i)
            jingle[i] = float((i < toneFrom ? 0.1 : 0.5) * std::sin(2 * M_PI * 1000 * double(i) / 8000));
        QVERIFY(test::writeSound(st.m.folder() + QStringLiteral("/radio/Station ID.wav"), 8000, 1, jingle));
        st.m.settings.IdentGenre = ids;
        st.m.settings.IdentEverySongs = 1;
        st.m.settings.JinglesPerIdent = 1;
        Air a(st.m);
        a.keepAir = true;
        QVERIFY(a.p->open());
        QCOMPARE(a.p->list().row(2).kind, MusicRowKind::Jingle);
        a.advance(10000 + qint64(seconds * 1000) + 500);

        // The song ends at 10 s and the jingle starts on its end.
        const qint64 start = a.startOf(AirKind::Jingle);
        QVERIFY2(start >= 10000 && start <= 10002, qPrintable(QString::number(start)));
        const qint64 next = a.startOf(AirKind::Song, 2) - start;
        const qint64 lengthMs = std::lround(seconds * 1000);
        QVERIFY2(next >= lengthMs && next <= lengthMs + 2, qPrintable(QString::number(next)));
        // At the output: the loud tone from 400 ms before the jingle's end to its end.
        long firstLoud = -1, lastLoud = -1;
        for (size_t i = 0; i < a.air.size(); i += 2)
            if (std::fabs(a.air[i]) > 0.3f) {
                lastLoud = long(i / 2);
                firstLoud = firstLoud < 0 ? lastLoud : firstLoud;
            }
        const long at = long(start * 44100 / 1000 + audio::Mixer::kLatencyFrames);
        const long end = at + std::lround(seconds * 44100);
        QVERIFY2(qAbs(firstLoud - (end - 17640)) <= 44,
                 qPrintable(QString::number(firstLoud - (end - 17640))));
        QVERIFY2(qAbs(lastLoud - end) <= 44, qPrintable(QString::number(lastLoud - end)));
        // No gap between the rows: never more than 2 ms without a voice sounding.
        QVERIFY2(a.p->player()->engine()->longestSilentRun() <= 88,
                 qPrintable(QString::number(a.p->player()->engine()->longestSilentRun())));
        QCOMPARE(a.p->history().entries().at(1).title, QStringLiteral("Jingle"));
        QCOMPARE(a.p->history().entries().at(1).artist, QStringLiteral("Station ID"));
    }

    // Stop from 100 takes 10 ticks; the volume is 100 again afterwards. Talk-over reaches 0 in
    // 20 ticks and comes back in 20.
    void operatorRamps()
    {
        TenSeconds st(3, 60);
        Air a(st.m);
        QVERIFY(a.p->open());
        QVERIFY(!a.p->talk()); // automatic operation
        a.p->setManualMode(true);
        QVERIFY(a.p->talk());
        for (int i = 0; i < 19; ++i)
            a.p->tmHabla.fire();
        QCOMPARE(a.p->player()->Volume(), 5);
        a.p->tmHabla.fire();
        QCOMPARE(a.p->player()->Volume(), 0);
        QVERIFY(!a.p->tmHabla.isActive());
        QVERIFY(a.p->talk());
        for (int i = 0; i < 20; ++i)
            a.p->tmHabla.fire();
        QCOMPARE(a.p->player()->Volume(), 100);
        QVERIFY(!a.p->tmHabla.isActive());

        a.p->stop();
        a.advance(950); // nine ticks
        QCOMPARE(a.p->player()->Volume(), 10);
        QVERIFY(a.s->onAir->Aire2OnAir);
        QVERIFY(!a.p->close()); // not while on air
        a.advance(100);
        QVERIFY(!a.s->onAir->Aire2OnAir);
        QVERIFY(!a.p->player()->Playing());
        QCOMPARE(a.p->player()->Volume(), 100);
        QCOMPARE(a.log.last().started, false);
        QVERIFY(a.p->close());
    }

    // Talk-over left on when the operator hands back to automatic operation (where its button is
    // off) ends: the music ramps up again, and the next song does not start at volume 1.
    void automaticOperationEndsTalkOver()
    {
        TenSeconds st(3, 10);
        for (const QString& id : std::as_const(st.ids))
            QVERIFY(test::writeSine(st.m.folder() + QLatin1Char('/') + id + QStringLiteral(".wav"), 8000, 1,
                                    440, 0.1, 10));
        Air a(st.m);
        QVERIFY(a.p->open());
        a.p->setManualMode(true);
        QVERIFY(a.p->talk());
        a.advance(2100);
        QCOMPARE(a.p->player()->Volume(), 0);
        a.p->setManualMode(false);
        QVERIFY(!a.p->TalkOn());
        a.advance(2100);
        QCOMPARE(a.p->player()->Volume(), 100);
        a.advance(10000); // the next song
        QVERIFY(a.started() >= 2);
        QCOMPARE(a.p->player()->Volume(), 100);
        a.p->stop();
        a.advance(2000);
        QVERIFY(a.p->close());
    }

    // After Stop the operator puts the air back with Play: the selected row (or the first) plays
    // and the time counts on; in automatic operation too the music comes back.
    void playAfterStop_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("fadeFirst");
        QTest::newRow("manual, first row") << true << 0 << false;
        QTest::newRow("manual, row 2 chosen") << true << 2 << false;
        QTest::newRow("manual, after a fade") << true << 0 << true;
    }
    void playAfterStop()
    {
        QFETCH(bool, manual);
        QFETCH(int, selected);
        QFETCH(bool, fadeFirst);
        TenSeconds st(3, 60);
        for (const QString& id : std::as_const(st.ids))
            QVERIFY(test::writeSine(st.m.folder() + QLatin1Char('/') + id + QStringLiteral(".wav"), 8000, 1,
                                    440, 0.1, 60));
        Air a(st.m);
        QVERIFY(a.p->open());
        a.p->setManualMode(manual);
        a.advance(5000);
        if (fadeFirst) {
            QVERIFY(a.p->fade());
            a.advance(5000);
        }
        a.p->stop();
        a.advance(2000);
        QVERIFY(!a.s->onAir->Aire2OnAir);
        QVERIFY(!a.p->player()->Playing());
        const QString expected = a.p->list().row(selected > 0 ? selected : 1).Artista;
        a.p->list().setSelected(selected);
        QVERIFY(a.p->play());
        a.advance(3000);
        QVERIFY(a.s->onAir->Aire2OnAir);
        QVERIFY(a.p->player()->Playing());
        QCOMPARE(a.p->nowPlaying().artist, expected);
        QCOMPARE(a.p->nowPlaying().positionText, QStringLiteral("0:03.0"));
        a.p->stop();
        a.advance(2000);
        QVERIFY(a.p->close());
    }

    // Intro 20: blue at 9 s left (p = 45), red at 4 s left (p = 20).
    void introCountdown()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString g = m.addGenre(QStringLiteral("G"), GenreType::Music);
        m.addSong({g, QStringLiteral("Intro"), QString(), 30, 20});
        Air a(m);
        QVERIFY(a.p->open());
        QVERIFY(a.p->intro().visible);
        QCOMPARE(a.p->intro().text, QStringLiteral("00:20"));
        a.advance(10000);
        QCOMPARE(a.p->intro().colour, IntroCountdown::Colour::Normal); // 10 left, p = 50
        a.advance(1000);
        QCOMPARE(a.p->intro().text, QStringLiteral("00:09"));
        QCOMPARE(a.p->intro().colour, IntroCountdown::Colour::Blue);
        a.advance(4000);
        QCOMPARE(a.p->intro().colour, IntroCountdown::Colour::Blue); // p = 25: unchanged
        a.advance(1000);
        QCOMPARE(a.p->intro().colour, IntroCountdown::Colour::Red);
        a.advance(4000);
        QVERIFY(!a.p->intro().visible);
        QVERIFY(!a.p->tmInOut.isActive());
    }

    // The list refills itself when the row put on air is within 3 of the last, only in
    // automatic operation.
    void refillWithinThreeRows_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("automatic") << false;
        QTest::newRow("manual") << true;
    }
    void refillWithinThreeRows()
    {
        QFETCH(bool, manual);
        TenSeconds st;
        Air a(st.m);
        QVERIFY(a.p->open());
        a.comingRows({songRow(st.genre, st.ids[1], 10), songRow(st.genre, st.ids[2], 10)});
        a.p->setManualMode(manual);
        a.p->list().setSelected(2);
        if (manual)
            QVERIFY(a.p->play());
        else
            a.advance(7100);
        QCOMPARE(a.started(), 2);
        QCOMPARE(a.p->list().count() > 3, !manual);
    }

    // The time row: the music ramps down, the time is said, then the next song; the song's row
    // and the time row are both gone before it starts.
    void timeRowBetweenSongs()
    {
        TenSeconds st;
        st.m.addSpanishTimeClips(0.5);
        Air a(st.m);
        QVERIFY(a.p->open());
        const MusicRow next = songRow(st.genre, st.ids[5], 10);
        a.comingRows({timeRow(), next});
        QList<QStringList> listAtStart;
        connect(a.p.get(), &MusicPlayout::rowStarted, a.p.get(), [&] {
            QStringList tags;
            for (const MusicRow& r : a.p->list().rows())
                tags << r.RowTag;
            listAtStart << tags;
        });
        a.advance(7100);
        QVERIFY(a.startOf(AirKind::Time) >= 7000 && a.startOf(AirKind::Time) <= 7100);
        a.advance(100);
        QVERIFY(a.p->player()->Volume() <= 1); // talked down under the time
        a.advance(1500);
        const qint64 song = a.startOf(AirKind::Song, 2);
        QVERIFY2(song >= a.startOf(AirKind::Time) + 1000 && song <= a.startOf(AirKind::Time) + 1300,
                 qPrintable(QString::number(song)));
        QCOMPARE(listAtStart.last().first(), next.RowTag);
        QVERIFY(!listAtStart.last().contains(RowTag::kTimeTag));
        QCOMPARE(a.p->player()->Volume(), 100);
        QVERIFY(a.p->player()->Playing());
    }

    // The Fade button with a time row next: the faded row and the time row are both gone before
    // row 1 plays.
    void fadeWithTheTimeRowNext()
    {
        TenSeconds st(12, 30);
        st.m.addSpanishTimeClips(0.5);
        Air a(st.m);
        QVERIFY(a.p->open());
        const MusicRow next = songRow(st.genre, st.ids[5], 30);
        a.comingRows({timeRow(), next, songRow(st.genre, st.ids[6], 30)});
        a.p->setManualMode(true);
        a.advance(2000);
        QVERIFY(a.p->fade());
        QVERIFY(!a.p->fadeEnabled());
        QCOMPARE(a.p->list().row(1).RowTag, RowTag::kTimeTag); // the faded row went at once
        QCOMPARE(a.log.last().kind, AirKind::Time);
        a.advance(1300);
        QCOMPARE(a.log.last().kind, AirKind::Song);
        QCOMPARE(a.p->list().count(), 2);
        QCOMPARE(a.p->list().row(1).RowTag, next.RowTag);
        QCOMPARE(a.p->onAirRow(), 1);
        a.advance(1000); // the fade ramp ends and takes no other row
        QVERIFY(a.p->fadeEnabled());
        QCOMPARE(a.p->list().count(), 2);
    }

    // A row whose file is missing, and one that cannot be played, are skipped and said; the
    // next playable row follows at once.
    void unplayableRowsAreSkipped()
    {
        TenSeconds st;
        const QString bad = st.m.addGenre(QStringLiteral("Bad"), GenreType::Music); // never drawn: the format
        const QString missing =
            st.m.addSong({bad, QStringLiteral("Missing"), QString(), 10, 0, QString(), false});
        const QString corrupt = st.m.addSong({bad, QStringLiteral("Corrupt"), QString(), 10});
        st.m.corruptFile(corrupt + QStringLiteral(".wav"));
        st.m.formats = {FmtRec{QStringLiteral("Pop"), FmtRec::paddedName(QStringLiteral("Pop"))}};
        st.m.weekly = QStringList(7, FmtRec::paddedName(QStringLiteral("Pop")));
        st.m.settings.MusicProgramType = 1;
        Air a(st.m);
        QVERIFY(a.p->open());
        const MusicRow good = songRow(st.genre, st.ids[4], 10);
        MusicRow shortTag = good;
        shortTag.RowTag = QStringLiteral("Srv-01^") + st.genre; // fewer fields than a song's
        a.comingRows({songRow(bad, missing, 10), songRow(bad, corrupt, 10),
                      songRow(st.genre, QStringLiteral("M-DEADBEEF"), 10), shortTag, good});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Missing.*is missing")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Corrupt.*cannot be played")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("names no audio.*DEADBEEF")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("names no audio.*\\^M00001$")));
        a.advance(7100);
        QCOMPARE(a.started(), 2);
        QCOMPARE(a.p->list().row(1).RowTag, good.RowTag);
        QVERIFY(a.p->player()->Playing());
    }

    // The commercial player's hand-over: 5 off the volume every 500 ms; at 0 the song ends and
    // the break may start; a song that ends first ends the fade with it. After the break the faded
    // row goes and row 1 plays.
    void handOverForABreak_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("fadedAt");
        QTest::addColumn<qint64>("slack"); // the fade's ticks are 500 ms apart
        QTest::newRow("whole fade") << 40 << qint64(11000) << qint64(0);
        QTest::newRow("song ends first") << 10 << qint64(10000) << qint64(500);
    }
    void handOverForABreak()
    {
        QFETCH(int, seconds);
        QFETCH(qint64, fadedAt);
        QFETCH(qint64, slack);
        TenSeconds st(12, seconds);
        Air a(st.m);
        QVERIFY(a.p->open());
        a.advance(1000);
        MusicHandOver& music = *a.p;
        QVERIFY(music.musicOnAir());
        qint64 faded = -1;
        music.fadeOutForBreak([&] { faded = a.sim->elapsedMs(); });
        a.advance(fadedAt - 1000 - 500);
        QCOMPARE(faded, qint64(-1));
        a.advance(1000 + slack);
        QVERIFY2(faded >= fadedAt && faded <= fadedAt + slack, qPrintable(QString::number(faded)));
        QCOMPARE(a.log.last().started, false);
        QCOMPARE(a.started(), 1); // nothing else started meanwhile
        const QString next = a.p->list().row(2).RowTag;
        a.advance(30000); // the break
        QCOMPARE(a.started(), 1);
        QCOMPARE(a.p->player()->PositionBytes(), a.p->player()->LengthBytes()); // the song has ended
        music.resumeAfterBreak();
        QCOMPARE(a.started(), 2);
        QCOMPARE(a.p->list().row(1).RowTag, next);
        QCOMPARE(a.p->player()->Volume(), 100);
        QVERIFY(a.p->tmChek.isActive());

        // Without music on air a break needs no fade and nothing resumes after it.
        a.p->stop();
        a.advance(1000);
        bool at = false;
        music.fadeOutForBreak([&] { at = true; });
        QVERIFY(at);
        music.resumeAfterBreak();
        QCOMPARE(a.started(), 2);
    }

    void openingAndClosing()
    {
        { // the main server's folder is missing: said, and the music does not start
            TenSeconds st;
            Air a(st.m);
            QDir(st.m.folder()).removeRecursively();
            QSignalSpy notice(a.p.get(), &MusicPlayout::notice);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("folder is missing")));
            QVERIFY(!a.p->open());
            QCOMPARE(a.p->openState(), MusicPlayout::OpenState::ServerFolderMissing);
            QCOMPARE(notice.size(), 1);
            QCOMPARE(notice[0][1].toString(),
                     QStringLiteral("No se encontro el servidor:\nSrv-01\n") + st.m.folder());
            QVERIFY(!a.s->onAir->Aire2OnAir);
            QVERIFY(a.p->close());
        }
        { // an empty library: text 181, nothing on air
            test::TestStation t;
            MusicStation m(t);
            m.addGenre(QStringLiteral("Empty"), GenreType::Music);
            Air a(m);
            QSignalSpy notice(a.p.get(), &MusicPlayout::notice);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no music break")));
            QVERIFY(!a.p->open());
            QCOMPARE(a.p->openState(), MusicPlayout::OpenState::NothingToPlay);
            QCOMPARE(notice.size(), 1);
            QVERIFY(!a.s->onAir->Aire2OnAir);
        }
    }

    // Twenty minutes of automatic air on a station with jingles, play-overs, the spoken time, a
    // missing file, a corrupt one and a one-song genre, the clock put back and forward: every row
    // that starts ends, and the air is never silent for more than a moment.
    void automaticAirHasNoDeadAir()
    {
        test::TestStation t;
        MusicStation m(t);
        const QString pop = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        const QString solo = m.addGenre(QStringLiteral("Solo"), GenreType::Music);
        const QString ids = m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
        const QString over = m.addGenre(QStringLiteral("Over"), GenreType::Jingle);
        for (int i = 0; i < 10; ++i)
            m.addSong({pop, QStringLiteral("Artist %1").arg(i), QString(), 8 + i});
        m.addSong({pop, QStringLiteral("Hot"), QString(), 12, 0, QStringLiteral("over.wav")});
        m.addSong({pop, QStringLiteral("Missing"), QString(), 12, 0, QString(), false});
        m.corruptFile(m.addSong({pop, QStringLiteral("Corrupt"), QString(), 12}) + QStringLiteral(".wav"));
        m.addSong({solo, QStringLiteral("Only"), QString(), 9});
        m.addClip(ids, QStringLiteral("id1"), 2);
        m.addClip(ids, QStringLiteral("id2"), 3);
        m.addClip(over, QStringLiteral("over"), 2);
        m.addSpanishTimeClips(0.4);
        m.formats = {FmtRec{QStringLiteral("Pop,Solo,Pop"), FmtRec::paddedName(QStringLiteral("Mix"))}};
        m.weekly = QStringList(7, FmtRec::paddedName(QStringLiteral("Mix")));
        m.settings.MusicProgramType = 1;
        m.settings.IdentGenre = ids;
        m.settings.PlayOverGenre = over;
        m.settings.IdentEverySongs = 4;
        m.settings.JinglesPerIdent = 1;
        Air a(m, 11);
        // An hour's rules in minutes: below the options' ranges, which a settings file is brought
        // into, so set on the loaded station.
        Settings& settings = a.s->station->settings;
        settings.TimeAnnounceMinutes = 1;
        settings.RepeatAfterMinutes = 1;
        settings.BlockMinutes = 2;
        a.watchLevels = true;
        // The song whose file is gone is never drawn; the corrupt one is tried and passed over.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Missing.*is missing")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Corrupt.*cannot be played")));
        QVERIFY(a.p->open());
        for (int minute = 0; minute < 20; ++minute) {
            a.advance(60000);
            QVERIFY(a.p->list().count() > 0);
            if (minute == 8) // the clock is put back an hour, and later forward two
                a.clock.advanceMs(-3600 * 1000);
            if (minute == 14)
                a.clock.advanceMs(2 * 3600 * 1000);
        }
        QVERIFY(a.s->onAir->Aire2OnAir);
        for (AirKind k : {AirKind::Song, AirKind::Jingle, AirKind::PlayOver, AirKind::Time})
            QVERIFY2(a.startOf(k) >= 0, qPrintable(airKindName(k)));
        // Rows follow each other as the one before ends: no gap longer than 25 ms, neither at the
        // output nor by the mixer's count of frames with no voice sounding.
        QVERIFY2(a.longestSilenceMs <= 25, qPrintable(QString::number(a.longestSilenceMs)));
        const uint64_t longestGap = a.p->player()->engine()->longestSilentRun();
        QVERIFY2(longestGap <= 25 * 441 / 10, qPrintable(QString::number(longestGap)));
        // Every start is followed by the end of the same row before the next start.
        for (int i = 0; i + 1 < a.log.size(); ++i)
            QCOMPARE(a.log[i].started, !a.log[i + 1].started);
        QVERIFY(a.started() > 100);
    }

    // The silence watchdog: songs of 30 s whose middle 20 s are silence or a tone at a level. With
    // the watchdog on (-50 dBFS, 10 s), a middle below the level is left 10 s after the song was
    // last heard, noted "dead air" and logged with its name; above it, or with the watchdog off,
    // the song plays on to its crossfade at 27 s.
    void silenceWatchdogLeavesASilentSong_data()
    {
        QTest::addColumn<bool>("watchdog");
        QTest::addColumn<double>("middle"); // the middle's amplitude
        QTest::addColumn<qint64>("nextAt"); // when the second song starts
        QTest::newRow("off") << false << 0.0 << qint64(27000);
        QTest::newRow("silence") << true << 0.0 << qint64(15000);
        QTest::newRow("-60 dBFS") << true << 0.001 << qint64(15000);
        QTest::newRow("-40 dBFS") << true << 0.01 << qint64(27000);
    }
    void silenceWatchdogLeavesASilentSong()
    {
        QFETCH(bool, watchdog);
        QFETCH(double, middle);
        QFETCH(qint64, nextAt);
        TenSeconds st(4, 30);
        std::vector<float> frames(30 * 8000);
        for (size_t i = 0; i < frames.size(); ++i) {
            const double amplitude = i >= 5 * 8000 && i < 25 * 8000 ? middle : 0.3;
            frames[i] = float(amplitude * std::sin(2 * M_PI * 440 * double(i) / 8000));
        }
        for (const QString& id : std::as_const(st.ids))
            QVERIFY(test::writeSound(st.m.folder() + QLatin1Char('/') + id + QStringLiteral(".wav"), 8000, 1,
                                     frames));
        {
            QSettings conf(StationConfig::filePath(StationFolder(st.t.root())), QSettings::IniFormat);
            conf.setValue(QStringLiteral("onair/silenceWatchdog"), watchdog);
        }
        Air a(st.m);
        QStringList notes;
        QObject::connect(a.p.get(), &MusicPlayout::rowEnded, a.p.get(),
                         [&](const AiredItem& i) { notes << i.artist + QLatin1Char('|') + i.note; });
        if (nextAt < 27000)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^dead air: 10 s of silence in")));
        QVERIFY(a.p->open());
        const QString first = a.p->list().row(1).Artista;
        a.advance(nextAt - 300);
        QCOMPARE(a.started(), 1);
        a.advance(600);
        QCOMPARE(a.started(), 2);
        const bool left = nextAt < 27000;
        // Left halfway, it is also noted as cut short.
        QCOMPARE(notes, QStringList{first + QLatin1Char('|') +
                                    (left ? QStringLiteral("dead air; cut") : QString())});
        const QStringList lines =
            ActivityLog(StationFolder(st.t.root())).readLines(QStringLiteral("ana"), kStart.date());
        const bool logged = std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(QStringLiteral("dead air: ") + first + QStringLiteral(" - Song "));
        });
        QCOMPARE(logged, left);
    }

    // FADE hands the air to the next row whatever its kind: a jingle starts at once.
    void fadeBeforeAJingleHandsOver()
    {
        TenSeconds st(4, 60);
        const QString ids = st.m.addGenre(QStringLiteral("IDs"), GenreType::Jingle);
        const QString jingle = st.m.addClip(ids, QStringLiteral("Station ID"), 2);
        Air a(st.m);
        QVERIFY(a.p->open());
        a.p->setManualMode(true);
        MusicRow id;
        id.kind = MusicRowKind::Jingle;
        id.Artista = QStringLiteral("Station ID");
        id.Tema = QStringLiteral("Jingles");
        id.RowTag = QStringLiteral("Srv-01^%1^%2^2^Identificar").arg(ids, jingle);
        a.comingRows({id, songRow(st.genre, st.ids[1], 60)});
        a.advance(5000);
        QVERIFY(a.p->fade());
        QCOMPARE(a.startOf(AirKind::Jingle), qint64(5000));
        QVERIFY(!a.p->deadAirAlarm());
        QCOMPARE(a.p->nowPlaying().state, NowPlaying::State::Clip);
        QCOMPARE(a.p->nowPlaying().artist, QStringLiteral("Station ID"));
        // In manual operation nothing follows the jingle: the alarm is up as it ends.
        a.advance(2200);
        QVERIFY(a.p->deadAirAlarm());
        QCOMPARE(a.p->nowPlaying().state, NowPlaying::State::Silence);
    }

    // The coming rows are edited in automatic operation too; the row on air is not; every edit
    // survives a switch of operation; marks, start times and the count follow.
    void editingTheComingRows()
    {
        TenSeconds st(8, 60);
        Air a(st.m);
        QVERIFY(a.p->open());
        MusicList& l = a.p->list();
        MusicListEdits edits(*a.s->station, *a.p);
        a.comingRows({songRow(st.genre, st.ids[1], 60), songRow(st.genre, st.ids[2], 60),
                      songRow(st.genre, st.ids[3], 60), songRow(st.genre, st.ids[4], 60)});
        const quint64 onAir = l.row(1).uid;
        QCOMPARE(l.onAirUid(), onAir);
        QCOMPARE(l.nextUid(), l.row(2).uid);
        QVERIFY(!edits.mayEdit(1));
        QVERIFY(!edits.removeRow(1));
        QVERIFY(edits.removeRow(2)); // automatic operation
        QCOMPARE(a.p->nowPlaying().totalAudio, QStringLiteral("Total de audios: 4"));
        QCOMPARE(l.nextUid(), l.row(2).uid);
        // Moved onto the row on air: it plays next; its start time is the end of the one on air.
        const quint64 moved = l.row(4).uid;
        QVERIFY(edits.moveRow(4, 1));
        QCOMPARE(l.indexOf(moved), 1);
        QCOMPARE(l.nextUid(), moved);
        QCOMPARE(l.row(1).Salida, QStringLiteral("10:01"));
        QCOMPARE(l.row(3).Salida, QStringLiteral("10:02"));
        l.setSelected(3);
        QVERIFY(edits.dropAudio(QStringLiteral("Srv-01^%1^%2").arg(st.genre, st.ids[5]), QString()) ==
                MusicListEdits::Dropped::Song);
        const quint64 dropped = l.row(4).uid;
        const int rows = l.count();
        // Manual and back: nothing goes; the moved row plays next.
        a.p->setManualMode(true);
        a.p->setManualMode(false);
        QCOMPARE(l.count(), rows);
        a.advance(58000);
        QCOMPARE(a.p->onAirRow(), l.indexOf(moved));
        QCOMPARE(l.indexOf(onAir), 0);
        QCOMPARE(l.indexOf(dropped), 3); // what the operator put in is still there
    }

    // A song ending in manual operation: it ends in the as-run as the mixer ends it, the alarm
    // is up at once, a silence item says so, and after the station's time the automatic takes
    // the air back (and logs it); with 0 it never does.
    void aManualSongEndsIntoDeadAir_data()
    {
        QTest::addColumn<int>("takeover");
        QTest::newRow("10 s") << 10;
        QTest::newRow("never") << 0;
    }
    void aManualSongEndsIntoDeadAir()
    {
        QFETCH(int, takeover);
        TenSeconds st(6, 10);
        {
            QSettings conf(StationConfig::filePath(StationFolder(st.t.root())), QSettings::IniFormat);
            conf.setValue(QStringLiteral("onair/deadAirTakeoverSeconds"), takeover);
        }
        Air a(st.m);
        QList<AiredItem> ended;
        QObject::connect(a.p.get(), &MusicPlayout::rowEnded, a.p.get(),
                         [&](const AiredItem& i) { ended << i; });
        QTest::ignoreMessage(QtWarningMsg, "dead air: nothing follows in manual operation");
        if (takeover > 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "automatic operation took the air back after")));
        QVERIFY(a.p->open());
        a.p->setManualMode(true);
        a.advance(10050);
        QCOMPARE(ended.size(), 1);
        const auto end = std::find_if(a.log.begin(), a.log.end(),
                                      [](const Aired& i) { return !i.started && i.kind == AirKind::Song; });
        QVERIFY(end != a.log.end());
        QVERIFY2(end->ms >= 10000 && end->ms <= 10100,
                 qPrintable(QString::number(end->ms))); // the mixer's end
        QVERIFY(ended[0].note.isEmpty());
        QVERIFY(a.p->deadAirAlarm());
        QCOMPARE(a.startOf(AirKind::Silence), a.log.last().ms);
        QVERIFY(a.s->onAir->Aire2OnAir);
        a.advance(12000);
        if (takeover == 0) {
            QVERIFY(a.p->deadAirAlarm());
            QVERIFY(a.p->ManualMode());
            return;
        }
        QVERIFY(!a.p->deadAirAlarm());
        QVERIFY(!a.p->ManualMode());
        const qint64 back = a.startOf(AirKind::Song, 2);
        QVERIFY2(qAbs(back - (10000 + takeover * 1000)) <= 100, qPrintable(QString::number(back)));
        QCOMPARE(ended.last().kind, AirKind::Silence);
        QVERIFY(ended.last().note.contains(QStringLiteral("automatic took the air back")));
        const QStringList log =
            ActivityLog(StationFolder(st.t.root())).readLines(QStringLiteral("ana"), kStart.date());
        QCOMPARE(log.filter(QStringLiteral("el automatico retomo el aire tras 10 s")).size(), 1);
    }

    // A format chosen: the rows drawn before it go, the operator's stay, a break under the format
    // follows at once.
    void aNewFormatReplacesTheComingRows()
    {
        TenSeconds st(6, 60);
        const QString rock = st.m.addGenre(QStringLiteral("Rock"), GenreType::Music);
        QStringList rocks;
        for (int i = 0; i < 6; ++i)
            rocks << st.m.addSong({rock, QStringLiteral("Rocker %1").arg(i), QString(), 60});
        st.m.formats << FmtRec{QStringLiteral("Rock"), QStringLiteral("AllRock"), false};
        Air a(st.m);
        QVERIFY(a.p->open());
        MusicList& l = a.p->list();
        MusicListEdits edits(*a.s->station, *a.p);
        QVERIFY(edits.dropAudio(QStringLiteral("Srv-01^%1^%2").arg(st.genre, st.ids[5]), QString()) ==
                MusicListEdits::Dropped::Song);
        const quint64 mine = l.row(l.count()).uid;
        const quint64 onAir = l.row(1).uid;
        QVERIFY(a.p->chooseFormat(QStringLiteral("AllRock")));
        QCOMPARE(l.row(1).uid, onAir);
        QVERIFY(l.indexOf(mine) > 0);
        int rockRows = 0;
        for (int i = 1; i <= l.count(); ++i) {
            if (l.row(i).uid == onAir || l.row(i).uid == mine)
                continue;
            QCOMPARE(l.row(i).tag().genre(), rock);
            ++rockRows;
        }
        QVERIFY(rockRows > 0);
    }

    // What the now-playing area shows follows the air: stopped is stopped; the history keeps the
    // artist as written.
    void nowPlayingAndHistoryFollowTheAir()
    {
        TenSeconds st(4, 60);
        Air a(st.m);
        QVERIFY(a.p->open());
        QCOMPARE(a.p->nowPlaying().state, NowPlaying::State::Song);
        const QString artist = a.p->list().row(1).Artista;
        QVERIFY(a.p->historyLines().constFirst().contains(artist));
        a.p->setManualMode(true);
        a.p->stop();
        a.advance(1500);
        QCOMPARE(a.p->nowPlaying().state, NowPlaying::State::Stopped);
        QVERIFY(a.p->nowPlaying().artist.isEmpty());
        QCOMPARE(a.p->list().onAirUid(), quint64(0));
        QVERIFY(!a.p->deadAirAlarm()); // the operator asked for it
    }

    // A file that the engine opens late is waited for, not skipped; one that then turns out not
    // to play is skipped. Real-time output: the feeders run on threads of their own.
    void lateFilesAreWaitedFor()
    {
        TenSeconds st;
        const QString slow = st.m.addSong({st.genre, QStringLiteral("Slow"), QString(), 10});
        const QString broken = st.m.addSong({st.genre, QStringLiteral("Broken"), QString(), 10});
        st.m.corruptFile(broken + QStringLiteral(".wav"));
        ManualClock clock(kStart);
        auto loaded = st.m.load(&clock); // the station as written; a runtime of its own below
        std::unique_ptr<Station> station = std::move(loaded->station);
        loaded.reset();
        OnAirRuntime onAir(*station,
                           std::make_unique<audio::AudioSystem>(audio::AudioSystem::Kind::NullRealTime));
        RandomSource random(5);
        MusicPlayout p(onAir, random, QStringLiteral("ana"));
        QVERIFY(p.open());
        p.player()->engine()->setReadHook(
            std::make_shared<const std::function<void(const QString&, audio::FileAccess)>>(
                [](const QString& path, audio::FileAccess access) {
                    if (access == audio::FileAccess::Open && (path.contains(QLatin1String("M-0000000D")) ||
                                                              path.contains(QLatin1String("M-0000000E"))))
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                }));
        QCOMPARE(slow, QStringLiteral("M-0000000D"));
        const auto tick = [&](int ms) {
            for (QElapsedTimer e; !e.isValid() || e.elapsed() < ms;) {
                if (!e.isValid())
                    e.start();
                p.tmChek.fire();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        p.setManualMode(true);
        p.list().insert(2, songRow(st.genre, slow, 10));
        p.list().setSelected(2);
        QVERIFY(p.play());
        QVERIFY(p.player()->Halted());
        p.setManualMode(false);
        tick(200);
        QCOMPARE(p.onAirRow(), 2); // still waited for
        tick(600);
        QVERIFY(!p.player()->Halted());
        QCOMPARE(p.player()->LengthBytes(), qint64(160000));
        QVERIFY(p.player()->Playing());

        p.setManualMode(true);
        const quint64 brokenRow = p.list().insert(3, songRow(st.genre, broken, 10));
        p.list().setSelected(3);
        QVERIFY(p.play());
        p.setManualMode(false);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be played")));
        tick(800);
        QVERIFY(p.player()->Playing()); // the next row plays
        QCOMPARE(p.onAirRow(), 1);
        QCOMPARE(p.list().indexOf(brokenRow), 0);
        p.stop();
        for (int i = 0; i < 12; ++i)
            p.tmStop.fire();
        QVERIFY(p.close());
    }
};

QTEST_GUILESS_MAIN(TestMusicPlayout)
#include "tst_musicplayout.moc"
