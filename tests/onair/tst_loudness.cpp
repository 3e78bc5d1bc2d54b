// Even loudness on air: figures measured from generated tones against libebur128 on the same
// samples, the correction rule, the trim at the mixer's output (engine and players), the
// station's setting, the scan of an existing library and the importer's figures.
#include "AudioFiles.h"
#include "MusicStation.h"

#include "audio/AudioSystem.h"
#include "audio/QDX.h"
#include "audio/loudness/Loudness.h"
#include "audio/realtime/Mixer.h"
#include "library/ImportBatch.h"
#include "library/ImportJobs.h"
#include "library/LoudnessScan.h"
#include "onair/MusicPlayout.h"
#include "onair/TimerDrivers.h"
#include "station/TextTable.h"
#include "storage/StationConfig.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <ebur128.h>
#include <sndfile.h>

#include <cmath>

using namespace kelvaro;
using namespace kelvaro::audio;
using test::MusicStation;
using test::SoundFormat;

namespace {

// A fixed moment for the simulated clock of every test that loads a station, so each run sees the
// same time.
const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0));

// Interleaved samples of one sine, the same value on every channel of a frame. The frame count is
// truncated, e.g. 44100 × 5.0 gives 220500 frames, so 441000 floats in stereo.
std::vector<float> sine(int rate, int channels, double freq, double amplitude, double seconds)
{
    const long frames = long(rate * seconds);
    std::vector<float> out(size_t(frames) * channels);
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] = float(amplitude * std::sin(2.0 * M_PI * freq * double(i) / rate));
    return out;
}

// libebur128's own figures for stereo samples: integrated loudness and the larger true peak (dB).
std::pair<double, double> reference(const std::vector<float>& stereo, int rate)
{
    // Measures interleaved stereo in both integrated and true-peak modes; the frame count is the
    // float count halved. The louder channel's linear true peak becomes dB by 20·log10, e.g. 0.1
    // reads -20 dB.
    ebur128_state* st = ebur128_init(2, unsigned(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(st, stereo.data(), stereo.size() / 2);
    double lufs = 0, left = 0, right = 0;
    ebur128_loudness_global(st, &lufs);
    ebur128_true_peak(st, 0, &left);
    ebur128_true_peak(st, 1, &right);
    ebur128_destroy(&st);
    return {lufs, 20.0 * std::log10(std::max(left, right))};
}

// Reads a file back as floats through libsndfile and returns it as interleaved stereo, or nothing
// when it cannot be opened. This gives the reference the samples as decoded, not as generated, so
// coding losses are shared by both measurements.
std::vector<float> readStereo(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> frames(size_t(info.frames) * info.channels);
    // Shrinks to the frames actually read, so a short read leaves no trailing zeros to lower the
    // measured loudness.
    frames.resize(size_t(sf_readf_float(f, frames.data(), info.frames)) * info.channels);
    sf_close(f);
    if (info.channels == 2)
        return frames;
    // Every sample becomes a left and right pair, as a mono file sounds on both sides of the air.
    std::vector<float> stereo(frames.size() * 2);
    for (size_t i = 0; i < frames.size(); ++i)
        stereo[i * 2] = stereo[i * 2 + 1] = frames[i];
    return stereo;
}

// The largest absolute sample from index from onwards; 0 for an empty or silent vector.
float peakOf(const std::vector<float>& v, size_t from = 0)
{
    float p = 0;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

// Writes one key into the station's INI config. QSettings writes it out at latest when conf is
// destroyed on return, so a later StationConfig::load sees it.
void setConfig(const QString& root, const QString& key, const QVariant& value)
{
    QSettings conf(StationConfig::filePath(StationFolder(root)), QSettings::IniFormat);
    conf.setValue(key, value);
}

} // namespace

class TestLoudness : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A path inside the temporary folder, which is removed with the test object.
    QString file(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Amplitudes 0.1, 0.5 and 0.25 are -20, about -6 and about -12 dBFS (20·log10 of each). The
    // rows vary the rate, channel count, sample format and a short duration.
    void measuredAsLibebur128MeasuresTheSameSamples_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("format");
        QTest::newRow("stereo 1 kHz at -20 dBFS") << 44100 << 2 << 0.1 << 5.0 << int(SoundFormat::WavFloat);
        QTest::newRow("mono airs on both sides") << 44100 << 1 << 0.1 << 5.0 << int(SoundFormat::WavFloat);
        QTest::newRow("48 kHz 16-bit, -6 dBFS") << 48000 << 2 << 0.5 << 5.0 << int(SoundFormat::Wav16);
        QTest::newRow("MP3, -12 dBFS") << 44100 << 2 << 0.25 << 5.0 << int(SoundFormat::Mp3);
        QTest::newRow("1-second jingle") << 44100 << 2 << 0.3 << 1.0 << int(SoundFormat::WavFloat);
    }
    void measuredAsLibebur128MeasuresTheSameSamples()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, amplitude);
        QFETCH(double, seconds);
        QFETCH(int, format);
        const std::vector<float> samples = sine(rate, channels, 1000, amplitude, seconds);
        // The file is named after the data tag, so each row writes its own file; only the MP3 row
        // gets the mp3 extension.
        const QString path = file(QStringLiteral("%1.%2").arg(
            QTest::currentDataTag(), format == int(SoundFormat::Mp3) ? "mp3" : "wav"));
        QVERIFY(test::writeSound(path, rate, channels, samples, SoundFormat(format)));

        QString error;
        const std::optional<LoudnessFigures> f = measureLoudness(path, &error);
        QVERIFY2(f, qPrintable(error));
        // libebur128 on the file's samples as libsndfile reads them back, on both sides of the
        // stereo bus as the air plays them.
        const auto [lufs, truePeak] = reference(readStereo(path), rate);
        // The program's figures must lie within 0.1 LU and 0.2 dB of libebur128's on the decoded
        // samples.
        QVERIFY2(std::fabs(f->integratedLufs - lufs) < 0.1,
                 qPrintable(QStringLiteral("%1 LUFS, libebur128 %2").arg(f->integratedLufs).arg(lufs)));
        QVERIFY2(std::fabs(f->truePeakDbtp - truePeak) < 0.2,
                 qPrintable(QStringLiteral("%1 dBTP, libebur128 %2").arg(f->truePeakDbtp).arg(truePeak)));
        // A 1 kHz sine on both sides reads its own level in LUFS (the MP3's coding takes a little).
        QVERIFY(std::fabs(f->integratedLufs - 20.0 * std::log10(amplitude)) <
                (format == int(SoundFormat::Mp3) ? 0.5 : 0.1));
        QVERIFY(std::fabs(f->seconds - seconds) < 0.1);
    }

    // 176400 zero floats are 2 s of silent stereo. Silent figures must ask for no change: 0 dB and
    // a gain of exactly 1.
    void silenceAndBadFiles()
    {
        const QString silent = file(QStringLiteral("silence.wav"));
        QVERIFY(test::writeSound(silent, 44100, 2, std::vector<float>(44100 * 2 * 2, 0.0f)));
        const std::optional<LoudnessFigures> f = measureLoudness(silent);
        QVERIFY(f && f->silent());
        QCOMPARE(loudnessCorrectionDb(*f, -16), 0.0);
        QCOMPARE(loudnessGain(*f, -16), 1.0f);

        // Three unreadable inputs: 8192 bytes of one repeated value under an MP3 name, a
        // zero-length file and a path never written. Each must give no figures and a non-empty
        // error.
        QFile corrupt(file(QStringLiteral("corrupt.mp3")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray(8192, '\x5a'));
        corrupt.close();
        // The temporary QFile creates the empty file and closes it at the end of the statement.
        QFile(file(QStringLiteral("empty.mp3"))).open(QIODevice::WriteOnly);
        for (const QString& name :
             {QStringLiteral("corrupt.mp3"), QStringLiteral("empty.mp3"), QStringLiteral("missing.mp3")}) {
            QString error;
            QVERIFY2(!measureLoudness(file(name), &error), qPrintable(name));
            QVERIFY2(!error.isEmpty(), qPrintable(name));
        }
    }

    // The correction is target minus integrated, cut so the corrected true peak stays at the
    // ceiling. The rows work out with a ceiling of -1 dBTP: -26 LUFS peaking at -10 gets 9 dB, not
    // 10. A sound at target peaking at 0 still comes down 1 dB.
    void correctionReachesTheTargetUnderTheCeiling_data()
    {
        QTest::addColumn<double>("integrated");
        QTest::addColumn<double>("truePeak");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("db");
        QTest::newRow("quiet, room to grow") << -26.0 << -12.0 << -16.0 << 10.0;
        QTest::newRow("quiet, the ceiling stops it short") << -26.0 << -10.0 << -16.0 << 9.0;
        QTest::newRow("quiet but peaky: the ceiling holds") << -20.0 << -2.0 << -16.0 << 1.0;
        QTest::newRow("loud: brought down") << -8.0 << 0.5 << -16.0 << -8.0;
        QTest::newRow("at target, peak over the ceiling") << -16.0 << 0.0 << -16.0 << -1.0;
        QTest::newRow("other target") << -30.0 << -20.0 << -23.0 << 7.0;
    }
    // Checks three things: the exact dB, that the linear gain is the same dB (10 dB is about
    // 3.162), and that no corrected peak passes the ceiling.
    void correctionReachesTheTargetUnderTheCeiling()
    {
        QFETCH(double, integrated);
        QFETCH(double, truePeak);
        QFETCH(double, target);
        QFETCH(double, db);
        const LoudnessFigures f{integrated, truePeak, 10};
        QCOMPARE(loudnessCorrectionDb(f, target), db);
        QVERIFY(std::fabs(20.0 * std::log10(loudnessGain(f, target)) - db) < 1e-4);
        QVERIFY(truePeak + loudnessCorrectionDb(f, target) <= kTruePeakCeilingDbtp + 1e-9);
    }

    // The trim scales the sound from its first frame, stays with it on the fade voice, and does
    // not outlive it.
    void trimAtTheMixerOutput()
    {
        const QString ramp = file(QStringLiteral("ramp.wav"));
        QVERIFY(test::writeRamp(ramp, 44100, 200000));
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        qdx.setCrossFadeSeconds(0);
        QVERIFY(qdx.Open(ramp, nullptr, 0.5f));
        qdx.Play();
        std::vector<float> out = qdx.engine()->pump(1024);
        const long latency = long(Mixer::kLatencyFrames);
        for (long i : {latency, latency + 1, 700L})
            QCOMPARE(out[size_t(i) * 2], test::rampValue(i - latency) * 0.5f);

        // The fade voice is expected to go on from ramp frame 1000 with the trim. After a
        // 1024-frame pump, frame 300 of the next pump holds ramp frame 1000 + 1024 + 300 -
        // latency, still halved, although the main voice was stopped.
        QVERIFY(qdx.LoadFade(ramp));
        qdx.FadePosition = 1000 * 2; // elsewhere: the song is opened again on the fade voice
        qdx.PlayFade();
        qdx.Stop();
        qdx.engine()->pump(1024);
        out = qdx.engine()->pump(512);
        QCOMPARE(out[300 * 2], test::rampValue(1000 + 1024 + 300 - latency) * 0.5f);

        // The fade voice is silenced, and the next Open passes no trim. The sound after 4096 + 100
        // frames must be the ramp's own value, so the 0.5 does not outlive the sound it was set
        // for.
        qdx.setFadeVolume(0);
        QVERIFY(qdx.Open(ramp)); // the next sound on the voice plays as recorded
        qdx.Play();
        qdx.engine()->pump(4096);
        out = qdx.engine()->pump(512);
        QCOMPARE(out[100 * 2], test::rampValue(4096 + 100 - latency));
    }

    // A missing target gives -16 LUFS. The bounds -40 and -5 are accepted. Out-of-range or
    // non-numeric text is refused and falls back to -16.
    void targetSetting_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<double>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("none: the default") << QVariant() << -16.0 << false;
        QTest::newRow("-23") << QVariant(QStringLiteral("-23")) << -23.0 << false;
        QTest::newRow("lowest") << QVariant(QStringLiteral("-40")) << -40.0 << false;
        QTest::newRow("highest") << QVariant(QStringLiteral("-5")) << -5.0 << false;
        QTest::newRow("0") << QVariant(QStringLiteral("0")) << -16.0 << true;
        QTest::newRow("-70") << QVariant(QStringLiteral("-70")) << -16.0 << true;
        QTest::newRow("no number") << QVariant(QStringLiteral("loud")) << -16.0 << true;
    }
    // Loudness is turned on first, so only the target differs between rows. The refusal text must
    // name the allowed range. The last check loads a folder with no loudness key, which must leave
    // loudness off.
    void targetSetting()
    {
        QFETCH(QVariant, written);
        QFETCH(double, target);
        QFETCH(bool, refused);
        test::TestStation t;
        setConfig(t.root(), QStringLiteral("onair/loudness"), true);
        if (written.isValid())
            setConfig(t.root(), QStringLiteral("onair/loudnessTarget"), written);
        const LoudnessConfig c = StationConfig::load(StationFolder(t.root())).loudness;
        QVERIFY(c.on);
        QCOMPARE(c.targetLufs, target);
        QCOMPARE(!c.refusal().isEmpty(), refused);
        if (refused)
            QVERIFY2(c.refusal().contains(QStringLiteral("from -40 to -5 LUFS")), qPrintable(c.refusal()));
        QVERIFY(!StationConfig::load(StationFolder(m_dir.path())).loudness.on); // off unless turned on
    }

    // A song and a jingle on air through the music player: measured, they play with their
    // correction; unmeasured, or with loudness off, as recorded.
    void playersApplyTheCorrection_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<double>("db");
        QTest::newRow("on, measured") << true << true << 10.0;
        QTest::newRow("on, not measured") << true << false << 0.0;
        QTest::newRow("off, measured") << false << true << 0.0;
    }
    void playersApplyTheCorrection()
    {
        QFETCH(bool, on);
        QFETCH(bool, measured);
        QFETCH(double, db);
        test::TestStation t;
        test::MusicStation m(t);
        const QString genre = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        const QString jingles = m.addGenre(QStringLiteral("Jingles"), GenreType::Jingle);
        const QString song = m.addSong({genre, QStringLiteral("Ana"), QString(), 4});
        const QString jingle = m.addClip(jingles, QStringLiteral("id1"), 2);
        m.settings.IdentGenre = jingles;
        setConfig(t.root(), QStringLiteral("onair/loudness"), on);
        setConfig(t.root(), QStringLiteral("onair/loudnessTarget"), -16);
        ManualClock clock(kStart);
        RandomSource random(1);
        std::unique_ptr<test::OnAirStation> s = m.load(&clock);
        s->station->LanguageBase = TextTable::kSpanish;
        // The same figures are stored for the song and the jingle, so both rows expect the same
        // level.
        if (measured) {
            // The generated files are sines of amplitude 0.1: figures that ask for +10 dB.
            LibraryDb db(s->station->folder(), s->station->config());
            QVERIFY(db.open());
            for (const QString& id : {song, jingle})
                QVERIFY(LoudnessStore(db).storeLoudness(
                    {MusicStation::kServer, id, -26.0, -20.0, 4, QStringLiteral("x")}));
        }
        MusicPlayout p(*s->onAir, random, QStringLiteral("ana"));
        QVERIFY(p.open());
        MusicList& list = p.list();
        // Rows are addressed from 1 here: remove(count()) takes the last row until none is left.
        // PlayMe(1) then plays the song and PlayMe(2) the jingle.
        while (list.count() > 0)
            list.remove(list.count());
        MusicRow songRow;
        songRow.Artista = QStringLiteral("Ana");
        songRow.Tema = QStringLiteral("Song");
        songRow.RowTag = QStringLiteral("%1^%2^%3^4").arg(MusicStation::kServer, genre, song);
        MusicRow jingleRow;
        jingleRow.Artista = QStringLiteral("id1");
        jingleRow.Tema = QStringLiteral("Jingles");
        jingleRow.RowTag = QStringLiteral("%1^%2^%3^2").arg(MusicStation::kServer, jingles, jingle);
        list.append(songRow);
        list.append(jingleRow);

        // The expected peak of a 0.1 sine after db: +10 dB gives 0.1 × 3.162 ≈ 0.316, and 0 dB
        // gives 0.1.
        const float expected = float(0.1 * std::pow(10.0, db / 20.0));
        AudioEngine* engine = s->onAir->audio().engine(-1).get();
        p.PlayMe(1, true);
        // The first 4410 frames (0.1 s) pass the start of the sound; the peak is taken over the
        // next 8820 (0.2 s), within 0.005 of the expectation.
        engine->pump(4410);
        float level = peakOf(engine->pump(8820));
        QVERIFY2(std::fabs(level - expected) < 0.005f,
                 qPrintable(QStringLiteral("song %1, expected %2").arg(level).arg(expected)));
        // The song is stopped first, so the jingle's measurement holds only the jingle.
        p.player()->Stop();
        p.PlayMe(2, true);
        engine->pump(4410);
        level = peakOf(engine->pump(8820));
        QVERIFY2(std::fabs(level - expected) < 0.005f,
                 qPrintable(QStringLiteral("jingle %1, expected %2").arg(level).arg(expected)));
    }

    // The library holds four items: a good song, one whose file is damaged after loading, one
    // added without a file, and a jingle. Filtering by server name "srv-01" keeps all four, and a
    // server not in the library gives none.
    void libraryScan()
    {
        test::TestStation t;
        test::MusicStation m(t);
        const QString genre = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        const QString jingles = m.addGenre(QStringLiteral("Jingles"), GenreType::Jingle);
        const QString a = m.addSong({genre, QStringLiteral("Ana"), QString(), 3});
        const QString bad = m.addSong({genre, QStringLiteral("Bea"), QString(), 3});
        const QString gone = m.addSong({genre, QStringLiteral("Cid"), QString(), 3, 0, QString(), false});
        const QString jingle = m.addClip(jingles, QStringLiteral("id1"), 1);
        ManualClock clock(kStart);
        std::unique_ptr<test::OnAirStation> s = m.load(&clock);
        // Damaged after the station is loaded, so it stays listed and fails only when measured.
        m.corruptFile(bad + QStringLiteral(".wav"));
        const QList<LoudnessScanItem> items = LoudnessScan::itemsOf(*s->station->Biblio);
        QCOMPARE(items.size(), 4);
        QCOMPARE(LoudnessScan::itemsOf(*s->station->Biblio, QStringLiteral("srv-01")).size(), 4);
        QVERIFY(LoudnessScan::itemsOf(*s->station->Biblio, QStringLiteral("Srv-09")).isEmpty());

        // Runs one scan and waits up to 20 s for finished; a timeout returns an empty summary,
        // which fails the counts that follow. The ids of the failed signals are sorted so they
        // compare as a list.
        const auto scan = [&](bool force) {
            LoudnessScan scan(s->station->folder(), s->station->config());
            QSignalSpy finished(&scan, &LoudnessScan::finished);
            QSignalSpy failed(&scan, &LoudnessScan::failed);
            scan.start(items, force);
            if (!finished.wait(20000))
                return std::pair<LoudnessScanSummary, QStringList>{};
            QStringList failedIds;
            for (const QList<QVariant>& f : failed)
                failedIds.append(f.at(0).value<LoudnessScanItem>().id);
            failedIds.sort();
            return std::pair{finished.first().first().value<LoudnessScanSummary>(), failedIds};
        };
        // The first pass measures the good song and the jingle and passes over the two bad items.
        // The song's stored figure must read about -20 LUFS.
        auto [first, failedFirst] = scan(false);
        QCOMPARE(first.measured, 2);
        QCOMPARE(first.failed, 2); // the damaged file and the missing one, passed over
        QCOMPARE(failedFirst, (QStringList{bad, gone}));
        QVERIFY(first.error.isEmpty());
        LibraryDb db(s->station->folder(), s->station->config());
        QVERIFY(db.open());
        const std::optional<LoudnessRow> row = LoudnessStore(db).findLoudness(MusicStation::kServer, a);
        QVERIFY(row && row->integratedLufs && std::fabs(*row->integratedLufs - -20.0) < 0.5);
        QVERIFY(LoudnessStore(db).findLoudness(MusicStation::kServer, jingle));

        // Again: what has figures is passed over, so a stopped scan goes on where it stopped.
        auto [second, failedSecond] = scan(false);
        // A second pass skips the two with figures and tries the two bad ones again, which fail
        // again. Forcing measures the good two anew and counts none as already measured.
        QCOMPARE(second.measured, 0);
        QCOMPARE(second.alreadyMeasured, 2);
        QCOMPARE(second.failed, 2);
        auto [forced, failedForced] = scan(true);
        QCOMPARE(forced.measured, 2);
        QCOMPARE(forced.alreadyMeasured, 0);
    }

    // An amplitude-0.5 sine of 2 s should read about -6 LUFS. The 44100 zero floats are 1 s of
    // silent stereo.
    void importMeasuresAndStoresWithTheRows()
    {
        test::TestStation t;
        test::MusicStation m(t);
        const QString genre = m.addGenre(QStringLiteral("Pop"), GenreType::Music);
        ManualClock clock(kStart);
        std::unique_ptr<test::OnAirStation> s = m.load(&clock);
        QVERIFY(test::writeSound(m.folder() + QStringLiteral("/loud.wav"), 44100, 2,
                                 sine(44100, 2, 1000, 0.5, 2)));
        QVERIFY(test::writeSound(m.folder() + QStringLiteral("/quiet.wav"), 44100, 2,
                                 std::vector<float>(44100 * 2, 0.0f)));

        ImportReader reader;
        QList<ImportedFile> read;
        // The read signal can carry several files at once, so each list is appended.
        connect(&reader, &ImportReader::read, this, [&read](const QList<ImportedFile>& f) { read += f; });
        QSignalSpy finished(&reader, &ImportReader::finished);
        ImportReadOptions options;
        options.withTag = false;
        reader.start(m.folder(), {QStringLiteral("loud.wav"), QStringLiteral("quiet.wav")}, options);
        QVERIFY(finished.wait(20000));
        QCOMPARE(read.size(), 2);
        ImportBatch batch(s->station->servers, s->station->folder());
        for (const ImportedFile& f : std::as_const(read))
            QVERIFY(batch.add(MusicStation::kServer, genre, f, nullptr));
        QList<ImportRow> rows = batch.rows();
        LibraryDb db(s->station->folder(), s->station->config());
        QVERIFY(db.open());
        QVERIFY(saveImportRows(db, rows, {}));
        const std::optional<LoudnessRow> loud =
            LoudnessStore(db).findLoudness(MusicStation::kServer, rows[0].id);
        QVERIFY(loud && loud->integratedLufs &&
                std::fabs(*loud->integratedLufs - 20 * std::log10(0.5)) < 0.2);
        const std::optional<LoudnessRow> quiet =
            LoudnessStore(db).findLoudness(MusicStation::kServer, rows[1].id);
        // Silence is stored with no integrated figure, which leaves the player no gain to apply.
        QVERIFY(quiet && !quiet->integratedLufs); // silence: Null, no gain
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestLoudness)
#include "library/LoudnessStore.h"
#include "tst_loudness.moc"
