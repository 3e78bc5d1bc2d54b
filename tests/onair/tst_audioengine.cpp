// The audio engine, the player component and the clip player on the hand-pumped null output,
// with sounds written by the test.
#include "AudioFiles.h"

#include "audio/MediaGraph.h"
#include "audio/NullOutput.h"
#include "audio/QDX.h"
#include "audio/realtime/Gain.h"
#include "audio/realtime/Limiter.h"
#include "audio/realtime/QuietMeter.h"

#include <QtTest>

#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvaro;
using namespace kelvaro::audio;
using kelvaro::test::SoundFormat;

namespace {

std::vector<float> channel(const std::vector<float>& block, int ch, size_t from = 0)
{
    std::vector<float> out;
    for (size_t i = from * 2 + size_t(ch); i < block.size(); i += 2)
        out.push_back(block[i]);
    return out;
}

float peak(const std::vector<float>& s)
{
    float p = 0;
    for (float v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

// Frequency from rising zero crossings, interpolated between samples.
double frequency(const std::vector<float>& s, int rate = kEngineRate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * double(rate) / (last - first) : 0.0;
}

// Plays the main voice to its end (at most maxFrames), returning channel 0 of what came out.
std::vector<float> playToTheEnd(QDX& qdx, size_t maxFrames)
{
    std::vector<float> left;
    qdx.Play();
    for (size_t done = 0; qdx.Playing() && done < maxFrames; done += 4096) {
        const std::vector<float> block = channel(qdx.engine()->pump(4096), 0);
        left.insert(left.end(), block.begin(), block.end());
    }
    return left;
}

using Hook = std::function<void(const QString&, FileAccess)>;

template <typename F> double millisecondsOf(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Waits (real time) until done() or the timeout; true when done.
template <typename F> bool waitFor(F&& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A reader blocked on a FIFO (the fault this guards against) is let go when this goes, so a
// regression fails the test instead of hanging it.
struct FifoRelease
{
    QByteArray path;
    ~FifoRelease()
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class TestAudioEngine : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

private Q_SLOTS:
    // The quiet meter: the air was last heard at the block's last sample at or above the level,
    // wherever it lies in the block and on whichever side.
    void theQuietMeterFindsTheLastLoudSample_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("loudAt"); // -1: none
        QTest::addColumn<bool>("right");
        QTest::newRow("silent") << 512 << -1 << false;
        QTest::newRow("first frame") << 512 << 0 << false;
        QTest::newRow("last frame, right") << 512 << 511 << true;
        QTest::newRow("middle") << 512 << 300 << false;
        QTest::newRow("odd block, tail") << 13 << 11 << true;
        QTest::newRow("odd block, head") << 13 << 2 << false;
    }
    void theQuietMeterFindsTheLastLoudSample()
    {
        QFETCH(int, frames);
        QFETCH(int, loudAt);
        QFETCH(bool, right);
        audio::QuietMeter meter;
        meter.setThresholdDb(-50);
        meter.watch(true);
        std::vector<float> loud(2 * 100, 0.5f);
        meter.count(loud.data(), 100);
        QCOMPARE(meter.quietSince(), uint64_t(100));
        std::vector<float> block(size_t(2 * frames), 0.003f); // just under -50 dBFS
        if (loudAt >= 0) {
            block[size_t(2 * loudAt + (right ? 1 : 0))] = -0.004f;
            block[size_t(2 * loudAt + (right ? 0 : 1))] = 0.0f;
        }
        meter.count(block.data(), size_t(frames));
        QCOMPARE(meter.framesOut(), uint64_t(100 + frames));
        QCOMPARE(meter.quietSince(), uint64_t(loudAt >= 0 ? 100 + loudAt + 1 : 100));
    }

    void initTestCase()
    {
        QVERIFY(test::writeSine(file(QStringLiteral("a440.wav")), 44100, 2, 440, 0.5, 3));
        QVERIFY(test::writeSine(file(QStringLiteral("b1000.wav")), 44100, 2, 1000, 0.25, 4));
        QVERIFY(test::writeRamp(file(QStringLiteral("ramp.wav")), 44100, 200000));
    }

    void whatComesOutIsWhatWentIn_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("wav 44.1k stereo") << 44100 << 2 << int(SoundFormat::Wav16) << 0.01;
        QTest::newRow("wav 48k mono, resampled") << 48000 << 1 << int(SoundFormat::Wav16) << 0.01;
        QTest::newRow("wav 22.05k 8-bit") << 22050 << 1 << int(SoundFormat::Wav8) << 0.03;
        QTest::newRow("mp3 44.1k") << 44100 << 2 << int(SoundFormat::Mp3) << 0.06;
    }
    void whatComesOutIsWhatWentIn()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, format);
        QFETCH(double, tolerance);
        const QString path =
            file(QStringLiteral("sine-%1-%2-%3").arg(rate).arg(channels).arg(format) +
                 (format == int(SoundFormat::Mp3) ? QStringLiteral(".mp3") : QStringLiteral(".wav")));
        QVERIFY(test::writeSine(path, rate, channels, 1000, 0.5, 2, SoundFormat(format)));

        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(path));
        QCOMPARE(qdx.SampleRate(), rate);
        QCOMPARE(qdx.Mono(), channels == 1);
        QCOMPARE(qdx.EightBit(), format == int(SoundFormat::Wav8));
        QCOMPARE(qdx.Volume(), 100);
        QCOMPARE(qdx.LengthSeconds(), 2);
        qdx.Play();
        const std::vector<float> out = qdx.engine()->pump(44100);
        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<float> s = channel(out, ch, 4410); // past the start ramp
            QVERIFY2(std::fabs(frequency(s) - 1000.0) < 1.0, qPrintable(QString::number(frequency(s))));
            QVERIFY2(std::fabs(peak(s) - 0.5) < tolerance, qPrintable(QString::number(peak(s))));
        }
        QVERIFY(qdx.Playing());
    }

    void positionAdvancesByTheFramesRendered()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(file(QStringLiteral("a440.wav"))));
        QCOMPARE(qdx.LengthBytes(), qint64(3 * 44100 * 4));
        QCOMPARE(qdx.BytesPerSecond(), qint64(176400));
        QCOMPARE(qdx.PositionBytes(), qint64(0));
        qdx.engine()->pump(1000); // not playing yet: nothing moves
        QCOMPARE(qdx.PositionBytes(), qint64(0));
        qdx.Play();
        qdx.engine()->pump(4410);
        QCOMPARE(qdx.PositionBytes(), qint64(4410 * 4));
        qdx.engine()->pump(44100);
        QCOMPARE(qdx.PositionBytes(), qint64(48510 * 4));
        QCOMPARE(qdx.PositionSeconds(), 1);
        qdx.Stop();
        qdx.engine()->pump(5000);
        QCOMPARE(qdx.PositionBytes(), qint64(48510 * 4)); // Play resumes where it stopped
        qdx.setVolume(40);
        qdx.Play();
        qdx.engine()->pump(90);
        QCOMPARE(qdx.PositionBytes(), qint64(48600 * 4));
        QCOMPARE(qdx.Volume(), 40); // kept across Stop
    }

    void seekLandsOnTheFrame()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(file(QStringLiteral("ramp.wav"))));
        const qint64 bpf = 2; // mono, counted as 16-bit
        qdx.Play();
        qdx.engine()->pump(2048);
        for (const long target : {150000L, 7L, 99999L}) {
            qdx.setPositionBytes(target * bpf);
            QCOMPARE(qdx.PositionBytes(), qint64(target * bpf));
            // A ring full of the old position is dropped first: the first block may be silent. The
            // output runs the limiter's look-ahead behind the position.
            std::vector<float> out = channel(qdx.engine()->pump(1024), 0);
            const std::vector<float> more = channel(qdx.engine()->pump(512), 0);
            out.insert(out.end(), more.begin(), more.end());
            const long played = long(qdx.PositionBytes() / bpf) - target;
            const long silent = long(out.size()) - played;
            QVERIFY2(silent == 0 || silent == 1024, qPrintable(QString::number(silent)));
            const long latency = long(Mixer::kLatencyFrames);
            for (long k : {0L, 1L, 100L, played - 1 - latency})
                QCOMPARE(out[size_t(silent + latency + k)], test::rampValue(target + k));
        }
    }

    void theEndLeavesPositionAtLength()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(
            test::writeSine(file(QStringLiteral("short.mp3")), 44100, 2, 500, 0.5, 0.5, SoundFormat::Mp3));
        QVERIFY(qdx.Open(file(QStringLiteral("short.mp3"))));
        QCOMPARE(qdx.LengthBytes(), qint64(22050 * 4)); // exact length from the encoder's header
        qdx.Play();
        qdx.engine()->pump(44100);
        QVERIFY(!qdx.Playing());
        QCOMPARE(qdx.PositionBytes(), qdx.LengthBytes());
        QCOMPARE(peak(channel(qdx.engine()->pump(1024), 0)), 0.0f);

        // Writing the length into the position ends a sound at once.
        QVERIFY(qdx.Open(file(QStringLiteral("a440.wav"))));
        qdx.Play();
        qdx.engine()->pump(4410);
        qdx.setPositionBytes(qdx.LengthBytes());
        QVERIFY(!qdx.Playing());
        QCOMPARE(qdx.PositionBytes(), qdx.LengthBytes());
        qdx.engine()->pump(2048);
        QCOMPARE(qdx.PositionBytes(), qdx.LengthBytes());
        QCOMPARE(peak(channel(qdx.engine()->pump(1024), 0)), 0.0f);
    }

    void crossfadeHandsTheSongToTheFadeVoice()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        qdx.setCrossFadeSeconds(1);
        const QString a = file(QStringLiteral("a440.wav"));
        QVERIFY(qdx.Open(a));
        qdx.Tag = a;
        qdx.Play();
        qdx.engine()->pump(44100);
        const qint64 handOver = qdx.PositionBytes();

        // The hand-over as the music window makes it.
        QVERIFY(qdx.LoadFade(qdx.Tag));
        qdx.FadePosition = qdx.PositionBytes();
        qdx.PlayFade();
        qdx.Stop();
        QVERIFY(qdx.Open(file(QStringLiteral("b1000.wav"))));
        qdx.Play();

        // The song goes on in the fade voice without a gap: every frame rendered came from it.
        qdx.engine()->pump(2205);
        QCOMPARE(qdx.FadePositionBytes(), handOver + 2205 * 4);
        QVERIFY(qdx.FadePlaying());
        QVERIFY(std::fabs(qdx.fadeVoice().peakLeft() - 0.5f) < 0.05f); // A near full level
        qdx.engine()->pump(22050 - 2205);
        const float half = qdx.fadeVoice().peakLeft();
        QVERIFY2(half > 0.2f && half < 0.3f, qPrintable(QString::number(half))); // halfway down
        QVERIFY(std::fabs(qdx.mainVoice().peakLeft() - 0.25f) < 0.01f);          // B throughout

        qdx.engine()->pump(22050 + 2048);
        QVERIFY(!qdx.FadePlaying());
        QCOMPARE(qdx.fadeVoice().peakLeft(), 0.0f);
        qdx.engine()->decodeAll();
        QVERIFY(!qdx.fadeVoice().hasSource()); // its file is freed
        const std::vector<float> after = channel(qdx.engine()->pump(8820), 0);
        QVERIFY(std::fabs(frequency(after) - 1000.0) < 1.0);
        QVERIFY(std::fabs(peak(after) - 0.25f) < 0.01f);
        QVERIFY(qdx.Playing());
    }

    void fadeFromAnotherPositionReopensTheSong()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        qdx.setCrossFadeSeconds(0); // plays to its end
        const QString ramp = file(QStringLiteral("ramp.wav"));
        QVERIFY(qdx.Open(ramp));
        qdx.Play();
        qdx.engine()->pump(4096);
        const qint64 mainAt = qdx.PositionBytes();
        QVERIFY(qdx.LoadFade(ramp));
        qdx.FadePosition = 1000 * 2;
        qdx.PlayFade();
        qdx.Stop();
        qdx.engine()->pump(1024);
        const std::vector<float> out = qdx.engine()->pump(512);
        const long at = 1000 + 1024 + 300 - long(Mixer::kLatencyFrames);
        QCOMPARE(out[300 * 2], test::rampValue(at)); // from where it was asked to start
        QCOMPARE(qdx.PositionBytes(), mainAt);       // the main voice stays put
        QVERIFY(qdx.FadePlaying());
    }

    void volumeCurveAndPanLaw()
    {
        QCOMPARE(volumeGain(0), 0.0f);
        QCOMPARE(volumeGain(100), 1.0f);
        QCOMPARE(volumeGain(50), 0.25f);
        float previous = -1;
        for (int v = 0; v <= 100; ++v) {
            QVERIFY(volumeGain(v) > previous);
            previous = volumeGain(v);
        }
        float l, r;
        panGains(0, l, r);
        QCOMPARE(l, 1.0f);
        QCOMPARE(r, 1.0f);
        panGains(100, l, r);
        QCOMPARE(l, 0.0f);
        QCOMPARE(r, 1.0f);
        panGains(-50, l, r);
        QCOMPARE(l, 1.0f);
        QVERIFY(std::fabs(r - float(std::sqrt(2.0) * std::sin(M_PI / 8))) < 1e-6f);
        QCOMPARE(attenuationGain(0), 1.0f);
        QCOMPARE(attenuationGain(-10000), 0.0f);
        QVERIFY(std::fabs(attenuationGain(-600) - 0.5012f) < 1e-3f);

        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(file(QStringLiteral("a440.wav"))));
        qdx.Play();
        qdx.setVolume(50);
        qdx.setPan(100);
        const std::vector<float> out = qdx.engine()->pump(8820); // gains settle within 5 ms
        QCOMPARE(peak(channel(out, 0, 2500)), 0.0f);
        QVERIFY(std::fabs(peak(channel(out, 1, 2500)) - 0.125f) < 0.002f);
    }

    void metersReadFullScale()
    {
        QVERIFY(
            test::writeSine(file(QStringLiteral("full.wav")), 44100, 2, 1000, 1.0, 1, SoundFormat::WavFloat));
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(file(QStringLiteral("full.wav"))));
        QCOMPARE(qdx.LevelLeft(), 0);
        qdx.Play();
        qdx.engine()->pump(4096);
        qdx.engine()->pump(1024);
        QCOMPARE(qdx.LevelLeft(), 128);
        QCOMPARE(qdx.LevelRight(), 128);
        qdx.setVolume(50);
        qdx.engine()->pump(1024); // the gain ramps down within this block
        qdx.engine()->pump(1024);
        QCOMPARE(qdx.LevelLeft(), 32);
        qdx.Stop();
        qdx.engine()->pump(1024);
        QCOMPARE(qdx.LevelLeft(), 0);
    }

    void badFilesFailCleanly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: the decoder's own words
        QTest::newRow("missing") << "missing" << QByteArray() << "no such file";
        QTest::newRow("empty") << "file" << QByteArray() << QString();
        QTest::newRow("garbage") << "file" << QByteArray(5000, 'x') << QString();
        QTest::newRow("text") << "file" << QByteArray("this is not a sound\n") << QString();
        QTest::newRow("wav header only")
            << "file" << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << QString();
        QTest::newRow("fifo") << "fifo" << QByteArray() << "not a regular file";
        QTest::newRow("folder") << "folder" << QByteArray() << "not a regular file";
    }
    void badFilesFailCleanly()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = file(QStringLiteral("bad-%1.mp3").arg(QTest::currentDataTag()));
        if (kind == QLatin1String("file"))
            writeFile(QStringLiteral("bad-%1.mp3").arg(QTest::currentDataTag()), bytes);
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));

        // With the feeder threads first: a file that hangs its open shows here as a failure
        // that did not come within a second, and never holds up the test's thread.
        {
            AudioSystem live(AudioSystem::Kind::NullRealTime);
            QDX qdx(live);
            QVERIFY(qdx.Init());
            const FifoRelease release{QFile::encodeName(path)}; // before the engine goes
            qdx.Open(path);
            QVERIFY2(waitFor([&] { return !qdx.Halted(); }, 1000), "the open did not fail within a second");
            QVERIFY(!qdx.lastError().isEmpty());
            if (!reason.isEmpty())
                QCOMPARE(qdx.lastError(), reason);
        }

        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QString error;
        QVERIFY(!qdx.Open(path, &error));
        QCOMPARE(error, qdx.lastError());
        QVERIFY(!error.isEmpty());
        QCOMPARE(qdx.LengthBytes(), qint64(0));
        QCOMPARE(qdx.PositionBytes(), qdx.LengthBytes()); // the caller's "ended" check holds
        qdx.Play();
        QVERIFY(!qdx.Playing());
        QCOMPARE(peak(channel(qdx.engine()->pump(4096), 0)), 0.0f);

        MediaGraph g(audio);
        QString clipError;
        QVERIFY(!g.RenderFile(path, &clipError));
        QCOMPARE(clipError, error);
        g.Run();
        QCOMPARE(g.Duration(), 0.0);
        QCOMPARE(peak(channel(g.engine()->pump(4096), 0)), 0.0f);
    }

    void truncatedFilePlaysWhatItHas()
    {
        QVERIFY(test::writeSine(file(QStringLiteral("whole.wav")), 44100, 2, 440, 0.5, 1));
        QFile whole(file(QStringLiteral("whole.wav")));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        writeFile(QStringLiteral("cut.wav"), whole.readAll().left(44 + 4 * 10000));
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        if (qdx.Open(file(QStringLiteral("cut.wav")))) {
            qdx.Play();
            qdx.engine()->pump(88200);
            QVERIFY(!qdx.Playing());
            QCOMPARE(qdx.PositionBytes(), qdx.LengthBytes());
        } else {
            QCOMPARE(qdx.LengthBytes(), qint64(0));
        }
    }

    void mp3PlaysToItsRealEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("vbr with its Xing frame") << "xing";
        QTest::newRow("vbr without an Info frame") << "noinfo";
        QTest::newRow("cut short") << "cut";
    }
    void mp3PlaysToItsRealEnd()
    {
        QFETCH(QString, kind);
        // Loud noise, silence, then a tone to the very end: guessed from the noisy first frames'
        // bit rate, the length comes out far too short.
        const long second = 44100, content = 5 * second;
        std::vector<float> frames = test::pinkNoise(2, second, 0.5f, 7);
        frames.resize(size_t(content * 2), 0.0f);
        for (long i = 4 * second; i < content; ++i)
            frames[size_t(i * 2)] = frames[size_t(i * 2 + 1)] =
                float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / 44100.0));
        const QString path = file(QStringLiteral("real-end-%1.mp3").arg(kind));
        long expected = content; // the Xing frame's encoder delay and padding make it exact
        long tolerance = 0;
        if (kind == QLatin1String("cut")) {
            // A steady tone at 192 kbps with half of its bytes gone: about half of its length left.
            QVERIFY(test::writeSine(path, 44100, 2, 1000, 0.5, 5, SoundFormat::Mp3));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() / 2));
            expected = content / 2;
            tolerance = 2 * 1152;
        } else {
            QVERIFY(test::writeSound(path, 44100, 2, frames, SoundFormat::Mp3Vbr));
        }
        if (kind == QLatin1String("noinfo")) {
            QVERIFY(test::removeMp3InfoFrame(path));
            expected = content + 1105; // the codec's delay is no longer taken off...
            tolerance = 1152;          // ...nor the last frame's padding
        }

        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(path));
        const long length = long(qdx.LengthBytes() / 4);
        QVERIFY2(std::abs(length - expected) <= tolerance, qPrintable(QString::number(length)));

        const std::vector<float> out = playToTheEnd(qdx, size_t(content * 2));
        QVERIFY(!qdx.Playing());
        QCOMPARE(qdx.PositionBytes(), qdx.LengthBytes());
        QCOMPARE(long(qdx.mainVoice().framesPlayed()), length);
        // The tone sounds to within one frame of the end.
        long lastLoud = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > 0.25f)
                lastLoud = long(i) - long(Mixer::kLatencyFrames);
        QVERIFY2(length - lastLoud <= 1152, qPrintable(QString::number(length - lastLoud)));
        const std::vector<float> last(out.begin() + lastLoud - 8000, out.begin() + lastLoud);
        QVERIFY(std::fabs(frequency(last) - 1000.0) < 1.0);
    }

    void mediaGraphsPlayClipsSideBySide()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        MediaGraph clip(audio);
        QVERIFY(clip.RenderFile(file(QStringLiteral("b1000.wav"))));
        QCOMPARE(clip.Duration(), 4.0);
        clip.setVolume(0);
        clip.engine()->pump(1024); // the output takes the new file
        clip.Run();
        clip.engine()->pump(44100);
        QCOMPARE(clip.CurrentPosition(), 1.0);
        {
            MediaGraph second(audio);
            QVERIFY(second.RenderFile(file(QStringLiteral("a440.wav"))));
            second.setVolume(-10000);
            second.Run();
            const std::vector<float> out = clip.engine()->pump(8820);
            QVERIFY(std::fabs(peak(channel(out, 0)) - 0.25f) < 0.01f); // the silenced one adds nothing
            second.setVolume(0);
            const std::vector<float> both = clip.engine()->pump(8820);
            QVERIFY(peak(channel(both, 0, 1000)) > 0.6f);
        } // released: its sound ends
        const std::vector<float> alone = clip.engine()->pump(8820);
        QVERIFY(std::fabs(peak(channel(alone, 0, Mixer::kLatencyFrames)) - 0.25f) < 0.01f);
        clip.engine()->pump(44100 * 3);
        QVERIFY(clip.finished());
        QCOMPARE(clip.CurrentPosition(), 4.0);
    }

    void aHandleHoldsItsVoiceUntilItGoes()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        const std::shared_ptr<AudioEngine> engine = audio.engine(-1);
        std::vector<VoiceHandle> taken;
        for (size_t i = 0; i < Mixer::kVoices; ++i) {
            taken.push_back(engine->acquireVoice());
            QVERIFY(taken.back());
        }
        VoiceHandle none = engine->acquireVoice(); // all taken: an empty handle that does nothing
        QVERIFY(!none);
        QString error;
        QCOMPARE(none.open(file(QStringLiteral("a440.wav")), &error), SourceState::Failed);
        QVERIFY(!error.isEmpty());
        none.play();
        QVERIFY(!none.playing());
        QCOMPARE(none.position(), int64_t(0));

        // Moved, a voice stays taken; only the last holder gives it back.
        QCOMPARE(taken[0].open(file(QStringLiteral("a440.wav"))), SourceState::Ready);
        VoiceHandle moved = std::move(taken[0]);
        QVERIFY(!taken[0]);
        taken[0] = VoiceHandle();
        QVERIFY(!engine->acquireVoice());
        QCOMPARE(moved.state(), SourceState::Ready);
        moved.reset();
        QVERIFY(!moved);
        VoiceHandle again = engine->acquireVoice();
        QVERIFY(again);
        QCOMPARE(again.state(), SourceState::Closed); // given back closed
        taken.clear();
    }

    // A sound ends in the output block that holds its last frame, not a block later: what follows
    // it can start right after it.
    void aSoundEndsWithItsLastFrame()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        const std::shared_ptr<AudioEngine> engine = audio.engine(-1);
        VoiceHandle voice = engine->acquireVoice();
        QCOMPARE(voice.open(file(QStringLiteral("ramp.wav"))), SourceState::Ready);
        voice.play();
        engine->pump(199000);
        QVERIFY(!voice.ended());
        const std::vector<float>& out = engine->pump(1000); // up to the last frame, exactly
        QVERIFY(out[2 * 999] != 0.0f);
        QVERIFY(voice.ended());
        QVERIFY(!voice.playing());
        QCOMPARE(voice.position(), int64_t(200000));
        QCOMPARE(engine->underruns(), uint64_t(0));
    }

    void positionIsTheNewStartUntilTheOutputGetsThere_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("frame");
        QTest::newRow("frame") << int(StartPoint::Unit::Frame) << 150000.0 << qint64(150000);
        QTest::newRow("second") << int(StartPoint::Unit::Second) << 2.5 << qint64(110250);
        QTest::newRow("mono 16-bit byte") << int(StartPoint::Unit::DecodedByte) << 14.0 << qint64(7);
        QTest::newRow("past the end") << int(StartPoint::Unit::Frame) << 1e9 << qint64(200000);
    }
    void positionIsTheNewStartUntilTheOutputGetsThere()
    {
        QFETCH(int, unit);
        QFETCH(double, value);
        QFETCH(qint64, frame);
        AudioSystem audio(AudioSystem::Kind::NullManual);
        const std::shared_ptr<AudioEngine> engine = audio.engine(-1);
        VoiceHandle voice = engine->acquireVoice();
        QCOMPARE(voice.open(file(QStringLiteral("ramp.wav"))), SourceState::Ready);
        voice.play();
        engine->pump(20000);
        QCOMPARE(voice.position(), int64_t(20000));

        // The output still plays the old position until its next block; the voice reports the new.
        voice.seek(StartPoint{StartPoint::Unit(unit), value});
        QVERIFY(voice.halted());
        QCOMPARE(voice.position(), int64_t(frame));
        engine->pump(1024);
        QVERIFY(!voice.halted());
        QCOMPARE(voice.position(), std::min<int64_t>(frame + 1024, 200000));
        QCOMPARE(voice.ended(), frame == 200000);

        // Opened anew: the start, whatever the old sound's position.
        QCOMPARE(voice.open(file(QStringLiteral("a440.wav"))), SourceState::Ready);
        QCOMPARE(voice.position(), int64_t(0));
    }

    void deadAirIsCountedAtTheMixer()
    {
        const QString quarter = file(QStringLiteral("quarter.wav")); // 11025 frames
        QVERIFY(test::writeSine(quarter, 44100, 2, 440, 0.5, 0.25));
        AudioSystem audio(AudioSystem::Kind::NullManual);
        const std::shared_ptr<AudioEngine> engine = audio.engine(-1);
        QDX qdx(audio);
        QVERIFY(qdx.Init());

        // A song, then nothing: silent before it and after it, never starved.
        QVERIFY(qdx.Open(quarter));
        engine->pump(1000); // opened, not playing
        QCOMPARE(engine->silentFrames(), uint64_t(1000));
        QCOMPARE(engine->silentRun(), uint64_t(1000));
        qdx.Play();
        engine->pump(11025 + 5000);
        QVERIFY(!qdx.Playing());
        QCOMPARE(engine->silentFrames(), uint64_t(6000));
        QCOMPARE(engine->underrunFrames(), uint64_t(0));
        QCOMPARE(engine->silentRun(), uint64_t(5000));
        QCOMPARE(engine->longestSilentRun(), uint64_t(5000));

        // A gap between two songs, counted from a reset; the second plays at volume 0, which is
        // no dead air for the engine.
        engine->resetDeadAir();
        QCOMPARE(engine->silentFrames(), uint64_t(0)); // until the output's next block
        QVERIFY(qdx.Open(quarter));
        qdx.Play();
        engine->pump(11025 + 3000);
        QCOMPARE(engine->silentRun(), uint64_t(3000));
        QVERIFY(qdx.Open(quarter));
        qdx.setVolume(0);
        qdx.Play();
        QCOMPARE(peak(channel(engine->pump(11025), 0, 512)), 0.0f); // past the old gain's ramp
        QCOMPARE(engine->silentFrames(), uint64_t(3000));
        QCOMPARE(engine->longestSilentRun(), uint64_t(3000));
        QCOMPARE(engine->silentRun(), uint64_t(0));
        QCOMPARE(engine->underrunFrames(), uint64_t(0));
    }

    void aStalledSourceIsDeadAirOnlyWhenNothingElseSounds()
    {
        // The output renders while the feeders get nothing done, as when a share stalls.
        AudioSystem audio(AudioSystem::Kind::NullManual);
        const std::shared_ptr<AudioEngine> engine = audio.engine(-1);
        NullOutput& output = *engine->manualOutput();
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        MediaGraph bed(audio);
        QVERIFY(bed.RenderFile(file(QStringLiteral("b1000.wav"))));
        QVERIFY(qdx.Open(file(QStringLiteral("a440.wav"))));
        qdx.Play();
        bed.Run();
        engine->pump(8192);
        engine->resetDeadAir();

        // The song's new position is not there yet, but the bed sounds: no dead air.
        qdx.setPositionBytes(176400);
        output.render(8192);
        QCOMPARE(engine->silentFrames(), uint64_t(0));
        // With the bed stopped the song, still waiting, leaves the air dead: an underrun.
        bed.Stop();
        output.render(4096);
        QCOMPARE(engine->silentFrames(), uint64_t(4096));
        QCOMPARE(engine->underrunFrames(), uint64_t(4096));
        engine->pump(4096);
        QCOMPARE(engine->silentRun(), uint64_t(0));

        // Its feeder falls behind mid-song: it plays what its ring holds, then the air goes dead.
        const uint64_t before = qdx.mainVoice().framesPlayed();
        for (int i = 0; i < 86; ++i)
            output.render(1024);
        const uint64_t played = qdx.mainVoice().framesPlayed() - before;
        QVERIFY2(played > 16384 && played < 86 * 1024, qPrintable(QString::number(played)));
        const uint64_t starved = 86 * 1024 - played;
        QVERIFY(qdx.Playing());
        QVERIFY(qdx.mainVoice().underruns() > 0);
        QCOMPARE(engine->silentFrames(), 4096 + starved);
        QCOMPARE(engine->underrunFrames(), 4096 + starved);
        QCOMPARE(engine->silentRun(), starved);
        QCOMPARE(engine->longestSilentRun(), starved);
        engine->pump(4096); // the feeder catches up: the song sounds again
        QCOMPARE(engine->silentRun(), uint64_t(0));
        QCOMPARE(engine->silentFrames(), 4096 + starved);
    }

    void onAirWindowsShareOneEngine()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        std::weak_ptr<AudioEngine> shared;
        {
            QDX music(audio), commercials(audio);
            QVERIFY(music.Init());
            QVERIFY(commercials.Init());
            QCOMPARE(music.engine(), commercials.engine());
            shared = audio.engine(-1);
            music.Shutdown();
            QVERIFY(!shared.expired()); // the other window still plays on it
            QVERIFY(commercials.Open(file(QStringLiteral("a440.wav"))));
            commercials.Play();
            QVERIFY(peak(channel(commercials.engine()->pump(8820), 0)) > 0.4f);
        }
        QVERIFY(shared.expired());
    }

    void openingAndClosingManyFilesReusesVoices()
    {
        AudioSystem audio(AudioSystem::Kind::NullManual);
        for (int i = 0; i < 1500; ++i) {
            QDX qdx(audio);
            QVERIFY(qdx.Init());
            QCOMPARE(qdx.Open(file(i % 3 ? QStringLiteral("a440.wav") : QStringLiteral("bad-garbage.mp3"))),
                     i % 3 != 0);
            qdx.Play();
            qdx.engine()->pump(256);
            qdx.LoadFade(file(QStringLiteral("b1000.wav")));
            qdx.Close();
        }
    }

    void stalledSourceHoldsUpOnlyItsOwnVoice_data()
    {
        QTest::addColumn<bool>("stallOpen"); // else its first read
        QTest::newRow("stalled read") << false;
        QTest::newRow("stalled open") << true;
    }
    void stalledSourceHoldsUpOnlyItsOwnVoice()
    {
        QFETCH(bool, stallOpen);
        const QString slow = file(QStringLiteral("slow-%1.wav").arg(QTest::currentDataTag()));
        QVERIFY(test::writeSine(slow, 44100, 2, 440, 0.5, 1));
        AudioSystem audio(AudioSystem::Kind::NullRealTime);
        QDX song(audio);
        QVERIFY(song.Init());
        QVERIFY(song.Open(file(QStringLiteral("b1000.wav"))));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        song.Play();
        // The clip's file answers as a network share that hangs for 2 s.
        std::atomic<bool> stalled{false};
        song.engine()->setReadHook(
            std::make_shared<const Hook>([&stalled, slow, stallOpen](const QString& path, FileAccess access) {
                if (path == slow && (access == FileAccess::Open) == stallOpen && !stalled.exchange(true))
                    std::this_thread::sleep_for(std::chrono::seconds(2));
            }));
        QElapsedTimer sinceStall;
        sinceStall.start();
        auto clip = std::make_unique<MediaGraph>(audio);
        QVERIFY(millisecondsOf([&] { QVERIFY(clip->RenderFile(slow)); }) < 500);
        clip->Run();

        // Meanwhile another player opens, plays and closes files as usual.
        QDX other(audio);
        QVERIFY(other.Init());
        for (int i = 0; i < 4; ++i) {
            QVERIFY(other.Open(file(QStringLiteral("a440.wav"))));
            QCOMPARE(other.LengthBytes(), qint64(3 * 176400)); // answered within Open's wait
            other.Play();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QVERIFY(other.PositionBytes() > 0);
            QVERIFY(millisecondsOf([&] { other.Close(); }) < 50);
        }
        QVERIFY(sinceStall.elapsed() < 1800); // all of it while the clip's file hung

        if (stallOpen) {
            // Letting go of the hung clip does not wait for its file either.
            QVERIFY(millisecondsOf([&] { clip.reset(); }) < 50);
        } else {
            QVERIFY(waitFor([&] { return clip->CurrentPosition() > 0.1; }, 3000)); // it plays once it can
            QCOMPARE(clip->Duration(), 1.0);
        }
        const qint64 rest = std::max<qint64>(0, 2300 - sinceStall.elapsed());
        std::this_thread::sleep_for(std::chrono::milliseconds(rest));
        QVERIFY(song.Playing());
        QVERIFY(song.PositionBytes() > 2 * 176400);
        QCOMPARE(song.mainVoice().underruns(), uint64_t(0));
    }

    void slowOpenIsAnsweredLater()
    {
        const QString late = file(QStringLiteral("late.wav"));
        const QString lost = file(QStringLiteral("lost.wav"));
        QVERIFY(test::writeSine(late, 44100, 2, 440, 0.5, 3));
        AudioSystem audio(AudioSystem::Kind::NullRealTime);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        qdx.engine()->setReadHook(std::make_shared<const Hook>([&](const QString& path, FileAccess access) {
            if ((path == late || path == lost) && access == FileAccess::Open)
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }));

        // Open gives up waiting; the player stays Halted, knowing nothing of the sound yet.
        QVERIFY(millisecondsOf([&] { QVERIFY(qdx.Open(late)); }) < 300);
        QVERIFY(qdx.Halted());
        QCOMPARE(qdx.LengthBytes(), qint64(0));
        QCOMPARE(qdx.BytesPerSecond(), qint64(0));
        QCOMPARE(qdx.PositionBytes(), qint64(0));
        qdx.Play();
        QVERIFY(qdx.Playing());
        qdx.engine()->resetDeadAir();
        // Once the file answers, it is described and plays from its start.
        QVERIFY(waitFor([&] { return !qdx.Halted(); }, 2000));
        QCOMPARE(qdx.LengthBytes(), qint64(3 * 176400));
        QCOMPARE(qdx.SampleRate(), 44100);
        QVERIFY(waitFor([&] { return qdx.PositionBytes() > 176400 / 5; }, 2000));
        QCOMPARE(qdx.engine()->underruns(), uint64_t(0)); // not yet started is no gap in the song...
        // ...but the air was dead meanwhile, the song playing with nothing to give.
        QVERIFY(qdx.engine()->underrunFrames() >= 4410);
        QCOMPARE(qdx.engine()->silentFrames(), qdx.engine()->underrunFrames());
        QCOMPARE(qdx.engine()->silentRun(), uint64_t(0));

        // One that answers late and then is not there: it never plays, and says why.
        QVERIFY(qdx.Open(lost));
        qdx.Play();
        QVERIFY(waitFor([&] { return !qdx.Halted(); }, 2000));
        QVERIFY(waitFor([&] { return !qdx.Playing(); }, 500));
        QCOMPARE(qdx.LengthBytes(), qint64(0));
        QCOMPARE(qdx.lastError(), QStringLiteral("no such file"));
        MediaGraph clip(audio);
        QVERIFY(clip.RenderFile(file(QStringLiteral("lost-clip.wav"))) == false); // fast answers are final
        MediaGraph lateClip(audio);
        lateClip.RenderFile(lost);
        lateClip.Run();
        QVERIFY(waitFor([&] { return lateClip.finished(); }, 2000)); // the time announcement moves on
        QCOMPARE(lateClip.Duration(), 0.0);
    }

    void singleSongPassesBitForBit_data()
    {
        QTest::addColumn<float>("peakLevel");
        QTest::newRow("-6 dBFS") << 0.5f;
        QTest::newRow("full scale") << 1.0f;
    }
    void singleSongPassesBitForBit()
    {
        QFETCH(float, peakLevel);
        const long frames = 3 * 44100;
        const std::vector<float> song = test::pinkNoise(2, frames, peakLevel, 3);
        const QString path = file(QStringLiteral("song-%1.wav").arg(QTest::currentDataTag()));
        QVERIFY(test::writeSound(path, 44100, 2, song));
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(path));
        qdx.Play();
        const std::vector<float> out = qdx.engine()->pump(size_t(frames));
        const long latency = long(Mixer::kLatencyFrames);
        long differing = 0;
        for (long k = long(Mixer::kRampFrames); k < frames - latency; ++k) // past the start's gain ramp
            for (int c = 0; c < 2; ++c)
                differing += out[size_t((k + latency) * 2 + c)] != song[size_t(k * 2 + c)];
        QCOMPARE(differing, 0L);
    }

    void crossfadeOfFullScaleSongsNeverClips()
    {
        // A full-scale tone, and noise mastered loud (its peaks pushed up to full scale).
        const QString a = file(QStringLiteral("loud-a.wav"));
        QVERIFY(test::writeSine(a, 44100, 2, 440, 1.0, 4, SoundFormat::WavFloat));
        std::vector<float> b = test::pinkNoise(2, 6 * 44100, 1.0f, 12);
        for (float& v : b)
            v = float(std::tanh(2.5 * v) / std::tanh(2.5));
        QVERIFY(test::writeSound(file(QStringLiteral("loud-b.wav")), 44100, 2, b));
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        qdx.setCrossFadeSeconds(2);
        qdx.Tag = a;
        QVERIFY(qdx.Open(qdx.Tag));
        qdx.Play();
        qdx.engine()->pump(44100);
        QVERIFY(qdx.LoadFade(qdx.Tag));
        qdx.FadePosition = qdx.PositionBytes();
        qdx.PlayFade();
        qdx.Stop();
        QVERIFY(qdx.Open(file(QStringLiteral("loud-b.wav"))));
        qdx.Play();

        // While both sound the limiter holds the sum under the ceiling: a sample reaches it only
        // at a peak, never a run of them (clipped, a fifth of this mix sat at full scale, in runs
        // of dozens of samples).
        const std::vector<float> both = qdx.engine()->pump(2 * 44100);
        long atCeiling = 0, run = 0, longestRun = 0;
        float loudest = 0.0f;
        for (size_t i = 0; i < both.size(); i += 2) {
            const float p = std::max(std::fabs(both[i]), std::fabs(both[i + 1]));
            loudest = std::max(loudest, p);
            run = p >= 0.999f ? run + 1 : 0;
            atCeiling += p >= 0.999f;
            longestRun = std::max(longestRun, run);
        }
        QVERIFY(loudest <= Limiter::kCeiling);
        QVERIFY2(atCeiling < long(both.size() / 2) / 100, qPrintable(QString::number(atCeiling)));
        QVERIFY2(longestRun <= 3, qPrintable(QString::number(longestRun)));
        QVERIFY(!qdx.FadePlaying());

        // Within the release of the fade voice's end, the new song passes untouched again.
        qdx.engine()->pump(Limiter::kReleaseFrames + Mixer::kLatencyFrames);
        const std::vector<float> alone = qdx.engine()->pump(8192);
        const long last = long(qdx.PositionBytes() / 4) - 1 - long(Mixer::kLatencyFrames);
        long differing = 0;
        for (long j = 0; j < 8192; ++j)
            for (int c = 0; c < 2; ++c)
                differing += alone[size_t((8191 - j) * 2 + c)] != b[size_t((last - j) * 2 + c)];
        QCOMPARE(differing, 0L);
    }

    void anEndNeverUndoesALaterRequest()
    {
        // The output has seen serial 5 playing to its end and is about to say so.
        const uint64_t seen = Voice::commandOf(5, true);
        {
            Voice v;
            v.seenFlush = 5;
            v.command = Voice::commandOf(6, true); // meanwhile: Open of the next sound, and Play
            QVERIFY(!Mixer::endVoice(v, seen, 1000));
            QVERIFY(v.isPlaying());
            QVERIFY(!v.ended.load());
            QCOMPARE(v.position.load(), int64_t(0));
        }
        {
            Voice v;
            v.seenFlush = 5;
            v.command = Voice::commandOf(5, false); // meanwhile: Stop of the same sound
            QVERIFY(Mixer::endVoice(v, seen, 1000));
            QVERIFY(!v.isPlaying());
            QVERIFY(v.ended.load());
            QCOMPARE(v.position.load(), int64_t(1000));
        }
        {
            Voice v;
            v.seenFlush = 5;
            v.command = seen;
            QVERIFY(Mixer::endVoice(v, seen, 1000));
            QCOMPARE(v.command.load(), Voice::commandOf(5, false));
            QVERIFY(v.ended.load());
        }

        // And through the engine: the next sound opened and played right after an end plays.
        AudioSystem audio(AudioSystem::Kind::NullManual);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(test::writeSine(file(QStringLiteral("blip.wav")), 44100, 2, 500, 0.5, 0.05));
        for (int i = 0; i < 20; ++i) {
            QVERIFY(qdx.Open(file(QStringLiteral("blip.wav"))));
            qdx.Play();
            for (int n = 0; n < 100 && qdx.PositionBytes() < qdx.LengthBytes(); ++n)
                qdx.engine()->pump(256);
        }
        QVERIFY(!qdx.Playing());
        QCOMPARE(qdx.mainVoice().framesPlayed(), uint64_t(20 * 2205));
    }

    void stalledMainThreadCausesNoUnderrun()
    {
        AudioSystem audio(AudioSystem::Kind::NullRealTime);
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(qdx.Open(file(QStringLiteral("b1000.wav"))));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the decoder fills ahead
        qdx.Play();
        for (int i = 0; i < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a busy window
        QVERIFY(qdx.Playing());
        QVERIFY(qdx.PositionBytes() > 176400 / 2);
        QCOMPARE(qdx.engine()->underruns(), uint64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestAudioEngine)
#include "tst_audioengine.moc"
