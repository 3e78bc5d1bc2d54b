// The air sent to listeners: the stream's settings and password, the tap on the air mix, and the
// stream against a real Icecast server (icecast2 started by the test), read back and decoded by
// libsndfile: its tone, its title, an outage of the server, a server that stops reading, and servers
// that refuse or stall.
#include "AudioFiles.h"
#include "HostileStation.h"
#include "IcecastServer.h"
#include "TestStation.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/Decoder.h"
#include "audio/NullOutput.h"
#include "onair/OnAirRuntime.h"
#include "onair/OnAirSession.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"
#include "stream/AirStream.h"
#include "stream/StreamPassword.h"

#include <QtTest>

#include <QTcpServer>
#include <QXmlStreamReader>

#include <cmath>
#include <mutex>

#include <sndfile.h>
#include <sys/stat.h>

using namespace kelvaro;
using namespace kelvaro::audio;
using kelvaro::test::IcecastServer;
using kelvaro::test::TestStation;

namespace {

// Every message logged while it lives (the stream's thread logs too).
class LogCapture
{
public:
    LogCapture()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList lines(const QString& containing = QString()) const
    {
        std::lock_guard lock(m_mutex);
        return m_lines.filter(containing);
    }
    QString all() const { return lines().join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            std::lock_guard lock(s_self->m_mutex);
            s_self->m_lines << text;
        }
        s_self->m_previous(type, context, text);
    }
    static inline LogCapture* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// An engine on the null output in real time, playing a long 440 Hz tone: the air.
struct ToneAir
{
    explicit ToneAir(const QString& folder)
    {
        const QString tone = folder + QStringLiteral("/tone.wav");
        ok = test::writeSine(tone, kEngineRate, 2, 440, 0.5, 120.0);
        engine =
            std::make_shared<AudioEngine>(std::make_unique<NullOutput>(NullOutput::Mode::RealTime), true);
        voice = engine->acquireVoice();
        ok = ok && voice.open(tone) == SourceState::Ready;
        voice.play();
    }
    // Frames the output rendered so far.
    uint64_t rendered() const { return static_cast<NullOutput&>(engine->output()).framesRendered(); }

    bool ok = false;
    std::shared_ptr<AudioEngine> engine;
    VoiceHandle voice;
};

// The tone kept sounding since a mark: no frame without it but for the reader's own underruns,
// which a machine busy with other work can cause for a block now and then (at most 1%).
struct AirMark
{
    explicit AirMark(const ToneAir& air)
        : silent(air.engine->silentFrames() - air.engine->underrunFrames()),
          underrun(air.engine->underrunFrames()), rendered(air.rendered())
    {
    }
    bool keptSounding(const ToneAir& air) const
    {
        const uint64_t notUnderrun = air.engine->silentFrames() - air.engine->underrunFrames();
        const uint64_t underruns = air.engine->underrunFrames() - underrun;
        return notUnderrun == silent && underruns * 100 <= air.rendered() - rendered;
    }
    uint64_t silent, underrun, rendered;
};

AirStreamTiming quickTiming()
{
    AirStreamTiming t;
    t.connectTimeout = std::chrono::milliseconds(1000);
    t.firstRetry = std::chrono::milliseconds(200);
    t.longestRetry = std::chrono::milliseconds(400);
    return t;
}

IcecastTarget targetOf(const IcecastServer& server, const QString& mount = QStringLiteral("/air"))
{
    IcecastTarget t;
    t.host = QStringLiteral("127.0.0.1");
    t.port = server.port();
    t.mount = mount;
    t.user = QStringLiteral("source");
    t.password = server.sourcePassword();
    t.bitrate = 128;
    return t;
}

// A tone on air streamed to a server of the test's own, every message logged meanwhile.
struct StreamedTone
{
    // Starts the stream and waits until it is connected; false, why in problem, when it is not.
    bool start()
    {
        if (!server.ok())
            problem = server.error();
        else if (!air.ok)
            problem = QStringLiteral("the tone does not play");
        else if (!stream.start() || !QTest::qWaitFor([this] { return stream.connected(); }, 10000))
            problem = QStringLiteral("the stream did not connect: ") + stream.problem();
        return problem.isEmpty();
    }

    QTemporaryDir dir;
    IcecastServer server;
    ToneAir air{dir.path()};
    LogCapture log;
    AirStream stream{air.engine, targetOf(server), quickTiming()};
    QString problem;
};

// A slice of an MP3 stream decoded by libsndfile (its own MP3 reader, not the station's):
// interleaved stereo floats at 44.1 kHz.
std::vector<float> decode(const QByteArray& mp3, const QString& folder)
{
    const QString path = folder + QStringLiteral("/slice.mp3");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(mp3) != mp3.size())
        return {};
    f.close();
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples;
    if (info.channels == 2 && info.samplerate == 44100) {
        std::vector<float> block(4096 * 2);
        while (const sf_count_t got = sf_readf_float(file, block.data(), 4096))
            samples.insert(samples.end(), block.begin(), block.begin() + got * 2);
    }
    sf_close(file);
    return samples;
}

// Frequency of the left channel from its rising crossings of zero, each counted once the signal
// was well below zero first (the codec's noise near zero makes no crossing of its own).
double frequency(const std::vector<float>& stereo)
{
    double first = -1, last = -1;
    int crossings = 0;
    bool armed = false;
    for (size_t i = 2; i + 1 < stereo.size(); i += 2) {
        if (stereo[i] < -0.1f)
            armed = true;
        if (armed && stereo[i - 2] < 0 && stereo[i] >= 0) {
            armed = false;
            const double at = double(i / 2 - 1) + double(-stereo[i - 2]) / double(stereo[i] - stereo[i - 2]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * double(kEngineRate) / (last - first) : 0.0;
}

float peak(const std::vector<float>& s, size_t from)
{
    float p = 0;
    for (size_t i = from; i < s.size(); ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

// Checks that a slice of the stream decodes to the air's 440 Hz tone at its level.
void checkTone(const QByteArray& mp3, const QString& folder)
{
    QVERIFY2(mp3.size() >= 32000, qPrintable(QString::number(mp3.size())));
    const std::vector<float> pcm = decode(mp3, folder);
    QVERIFY2(pcm.size() > size_t(kEngineRate), qPrintable(QString::number(pcm.size())));
    const double f = frequency(pcm);
    QVERIFY2(std::fabs(f - 440.0) < 2.0, qPrintable(QString::number(f)));
    const float level = peak(pcm, pcm.size() / 4);
    QVERIFY2(level > 0.4f && level < 0.6f, qPrintable(QString::number(level)));
}

// The title the server's statistics give for a mount.
QString titleAt(const IcecastServer& server, const QString& mount)
{
    QXmlStreamReader xml(server.admin(QStringLiteral("/admin/stats")));
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            source = xml.attributes().value(QLatin1String("mount")).toString();
        else if (xml.isStartElement() && xml.name() == QLatin1String("title") && source == mount)
            return xml.readElementText();
        else if (xml.isEndElement() && xml.name() == QLatin1String("source"))
            source.clear();
    }
    return {};
}

} // namespace

class TestAirStream : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stream's settings in kelvaro.conf: off and the defaults unless given, values out of
    // range keep the default, a password in the file is never taken.
    void settings_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected"); // on host port mount user format bitrate passwordFile
        QTest::newRow("absent") << QStringList() << "0 localhost 8000 /kelvaro source mp3 128 -";
        QTest::newRow("all set") << QStringList{"on=true",     "host=radio.example",
                                                "port=8010",   "mount=/live",
                                                "user=dj",     "format=MP3",
                                                "bitrate=192", "passwordFile=secret"}
                                 << "1 radio.example 8010 /live dj mp3 192 secret";
        QTest::newRow("mount without slash")
            << QStringList{"on=true", "mount=live"} << "1 localhost 8000 /live source mp3 128 -";
        QTest::newRow("out of range") << QStringList{"port=70000", "bitrate=100", "host=", "mount="}
                                      << "0 localhost 8000 /kelvaro source mp3 128 -";
        QTest::newRow("other format kept, refused on air")
            << QStringList{"format=ogg"} << "0 localhost 8000 /kelvaro source ogg 128 -";
    }
    void settings()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        TestStation t;
        const StationFolder folder(t.root());
        {
            QFile conf(StationConfig::filePath(folder));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[stream]\n" + lines.join(QLatin1Char('\n')).toUtf8() + "\n");
        }
        const StreamConfig s = StationConfig::load(folder).stream;
        const QString got = QStringList{QString::number(s.on),
                                        s.host,
                                        QString::number(s.port),
                                        s.mount,
                                        s.user,
                                        s.format,
                                        QString::number(s.bitrate),
                                        s.passwordFile.isEmpty() ? QStringLiteral("-") : s.passwordFile}
                                .join(QLatin1Char(' '));
        QCOMPARE(got, expected);
    }

    void passwordInTheConfigurationIsIgnored()
    {
        TestStation t;
        const StationFolder folder(t.root());
        {
            QFile conf(StationConfig::filePath(folder));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[stream]\non=true\npassword=InTheOpen\n");
        }
        qunsetenv(StreamConfig::kPasswordVariable);
        LogCapture log;
        const StreamConfig s = StationConfig::load(folder).stream;
        QCOMPARE(log.lines(QStringLiteral("stream/password")).size(), 1);
        QVERIFY(!log.all().contains(QStringLiteral("InTheOpen")));
        QString error;
        QVERIFY(!readStreamPassword(folder, s, &error));
        QVERIFY2(error.contains(QLatin1String(StreamConfig::kPasswordVariable)), qPrintable(error));
    }

    // The source password: a private file (relative to data/) or the environment; a file others
    // may read is refused, named.
    void password_data()
    {
        QTest::addColumn<QString>("file");        // the name in stream/passwordFile; empty: none
        QTest::addColumn<QByteArray>("contents"); // null: the file is not made
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("expected"); // the password, or "refused: <part of the error>"
        QTest::newRow("private file") << "stream.pw" << QByteArray("s3cret word\n") << 0600 << "env"
                                      << "s3cret word";
        QTest::newRow("owner read only, no newline") << "stream.pw" << QByteArray("s3cret") << 0400 << ""
                                                     << "s3cret";
        QTest::newRow("group may read") << "stream.pw" << QByteArray("s3cret\n") << 0640 << "env"
                                        << "refused: can be read by others";
        QTest::newRow("everyone may read") << "stream.pw" << QByteArray("s3cret\n") << 0604 << ""
                                           << "refused: can be read by others";
        QTest::newRow("missing") << "stream.pw" << QByteArray() << 0600 << "env"
                                 << "refused: cannot be read";
        QTest::newRow("empty") << "stream.pw" << QByteArray("\n") << 0600 << ""
                               << "refused: holds no password";
        QTest::newRow("environment") << "" << QByteArray() << 0 << "from env"
                                     << "from env";
        QTest::newRow("none at all") << "" << QByteArray() << 0 << ""
                                     << "refused: KELVARO_STREAM_PASSWORD";
    }
    void password()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(int, mode);
        QFETCH(QString, environment);
        QFETCH(QString, expected);
        TestStation t;
        const StationFolder folder(t.root());
        QVERIFY(QDir().mkpath(folder.dataDir()));
        const QString path = folder.dataDir() + QLatin1Char('/') + file;
        if (!contents.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
            f.close();
            QCOMPARE(::chmod(path.toLocal8Bit().constData(), mode_t(mode)), 0);
        }
        if (environment.isEmpty())
            qunsetenv(StreamConfig::kPasswordVariable);
        else
            qputenv(StreamConfig::kPasswordVariable, environment.toUtf8());
        StreamConfig config;
        config.passwordFile = file;
        QString error;
        const std::optional<QString> got = readStreamPassword(folder, config, &error);
        qunsetenv(StreamConfig::kPasswordVariable);
        if (expected.startsWith(QLatin1String("refused: "))) {
            QVERIFY(!got);
            QVERIFY2(error.contains(expected.mid(9)), qPrintable(error));
            if (!file.isEmpty())
                QVERIFY2(error.contains(path), qPrintable(error));
            QVERIFY(!error.contains(QLatin1String("s3cret")));
        } else {
            QVERIFY2(got, qPrintable(error));
            QCOMPARE(*got, expected);
        }
    }

    // The tap hands on exactly what leaves the limiter, changes nothing of it, and drops (never
    // waits) when its reader falls behind.
    void tapCarriesTheAirUntouched()
    {
        QTemporaryDir dir;
        const QString noise = dir.filePath(QStringLiteral("noise.wav"));
        // Pink noise hot enough for the limiter to work.
        QVERIFY(test::writeSound(noise, kEngineRate, 2, test::pinkNoise(2, 3 * kEngineRate, 1.4f, 9)));
        const auto makeAir = [&] {
            auto engine =
                std::make_shared<AudioEngine>(std::make_unique<NullOutput>(NullOutput::Mode::Manual), false);
            return engine;
        };
        auto plain = makeAir(), tapped = makeAir();
        VoiceHandle a = plain->acquireVoice(), b = tapped->acquireVoice();
        QCOMPARE(a.open(noise), SourceState::Ready);
        QCOMPARE(b.open(noise), SourceState::Ready);
        a.play();
        b.play();
        AirTap tap(16384);
        tapped->setAirTap(&tap);
        std::vector<float> fromTap(16384 * 2);
        bool limited = false;
        for (int block = 0; block < 20; ++block) {
            const std::vector<float> air = plain->pump(4000);
            const std::vector<float> out = tapped->pump(4000);
            QVERIFY(std::equal(air.begin(), air.begin() + 8000, out.begin()));
            QCOMPARE(tap.read(fromTap.data(), 16384), size_t(4000));
            QVERIFY(std::equal(out.begin(), out.begin() + 8000, fromTap.begin()));
            limited = limited || peak(out, 0) > 0.9f;
        }
        QVERIFY(limited);
        QCOMPARE(tap.droppedFrames(), uint64_t(0));

        // Nobody reads: the ring fills, the rest is dropped and counted, the air goes on.
        std::vector<float> first;
        for (int block = 0; block < 5; ++block) {
            const std::vector<float> out = tapped->pump(4000);
            first.insert(first.end(), out.begin(), out.begin() + 8000);
        }
        QCOMPARE(tap.droppedFrames(), uint64_t(20000 - 16384));
        QCOMPARE(tap.read(fromTap.data(), 16384), size_t(16384));
        QVERIFY(std::equal(fromTap.begin(), fromTap.end(), first.begin()));

        tapped->setAirTap(nullptr);
        tapped->pump(4000);
        QCOMPARE(tap.available(), size_t(0));
    }

    // The air at an Icecast server: the tone decodes from the mount, the song's title is on the
    // server, and a server killed and started again gets the stream back without the air
    // missing a frame; the outage is said once.
    void streamsTheAirAndSurvivesTheServer()
    {
        if (!IcecastServer::available())
            QSKIP("icecast2 is not installed (scripts/install-deps.sh)");
        StreamedTone fixture;
        QVERIFY2(fixture.start(), qPrintable(fixture.problem));
        auto& [dir, server, air, log, stream, problem] = fixture;
        stream.songStarted(QStringLiteral("Zoë Artist"), QStringLiteral("First Song"));
        QTRY_COMPARE_WITH_TIMEOUT(stream.titlesSent(), uint64_t(1), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(titleAt(server, QStringLiteral("/air")),
                                  QStringLiteral("Zoë Artist - First Song"), 5000);
        checkTone(server.listen(QStringLiteral("/air"), 64000), dir.path());
        if (QTest::currentTestFailed())
            return;

        const AirMark mark(air);
        const uint64_t renderedBefore = air.rendered();
        QElapsedTimer outage;
        outage.start();
        server.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!stream.connected(), 5000);
        QTest::qWait(1500); // several tries while it is away
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(stream.connected(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(stream.titlesSent(), uint64_t(2), 5000); // the title again
        QTRY_COMPARE_WITH_TIMEOUT(titleAt(server, QStringLiteral("/air")),
                                  QStringLiteral("Zoë Artist - First Song"), 5000);
        checkTone(server.listen(QStringLiteral("/air"), 64000), dir.path());

        // The air went on all along: rendered in real time, never silent.
        const double renderedSeconds = double(air.rendered() - renderedBefore) / kEngineRate;
        QVERIFY2(renderedSeconds > 0.8 * double(outage.elapsed()) / 1000.0,
                 qPrintable(QString::number(renderedSeconds)));
        QVERIFY(mark.keptSounding(air));
        QCOMPARE(stream.outages(), uint64_t(1));
        QCOMPARE(log.lines(QStringLiteral("is down")).size(), 1);
        QCOMPARE(log.lines(QStringLiteral("is back")).size(), 1);
        QVERIFY(!log.all().contains(server.sourcePassword()));
        stream.stop();
        QVERIFY(mark.keptSounding(air));
    }

    // A server that keeps the connection but reads none of it (stopped dead): the stream notices
    // within 10-20 s, long before the socket buffers would fill, says so once, tries again
    // quietly while the server stays stopped and is back once it runs. The air never waits.
    void stalledServerIsLeftAndRejoined()
    {
        if (!IcecastServer::available())
            QSKIP("icecast2 is not installed (scripts/install-deps.sh)");
        StreamedTone fixture; // the stall limit as on air
        QVERIFY2(fixture.start(), qPrintable(fixture.problem));
        auto& [dir, server, air, log, stream, problem] = fixture;
        QTRY_VERIFY_WITH_TIMEOUT(stream.bytesSent() > 48000, 10000); // a few seconds of stream

        const AirMark mark(air);
        const uint64_t renderedBefore = air.rendered();
        QElapsedTimer stalled;
        stalled.start();
        server.freeze();
        QTRY_VERIFY_WITH_TIMEOUT(stream.outages() == 1, 25000);
        const double noticed = double(stalled.elapsed()) / 1000.0;
        QVERIFY2(noticed >= 10.0 && noticed <= 20.0, qPrintable(QString::number(noticed)));
        QTRY_COMPARE_WITH_TIMEOUT(log.lines(QStringLiteral("is down")).size(), 1, 2000);
        const QString down = log.lines(QStringLiteral("is down")).first();
        QVERIFY2(down.contains(QLatin1String("read none of the stream")), qPrintable(down));
        QTest::qWait(2000); // tries again while the server stays stopped
        QVERIFY(!stream.connected());

        server.thaw();
        QTRY_VERIFY_WITH_TIMEOUT(stream.connected(), 20000);
        checkTone(server.listen(QStringLiteral("/air"), 64000), dir.path());
        const double renderedSeconds = double(air.rendered() - renderedBefore) / kEngineRate;
        QVERIFY2(renderedSeconds > 0.8 * double(stalled.elapsed()) / 1000.0,
                 qPrintable(QString::number(renderedSeconds)));
        QVERIFY(mark.keptSounding(air));
        QCOMPARE(stream.outages(), uint64_t(1));
        QCOMPARE(log.lines(QStringLiteral("is down")).size(), 1);
        QCOMPARE(log.lines(QStringLiteral("is back")).size(), 1);
        stream.stop();
    }

    // Servers that will not take the stream: said once, with the reason, tried again quietly,
    // and the air never waits.
    void badServers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "password"
                                        << "refused the source login";
        QTest::newRow("mount already in use") << "mount in use"
                                              << "the mount /air is in use";
        QTest::newRow("host name does not resolve") << "no such host"
                                                    << "does not resolve";
        QTest::newRow("nothing listens") << "closed port"
                                         << "cannot be reached";
        QTest::newRow("accepts, then stalls") << "stall"
                                              << "does not answer";
    }
    void badServers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (!IcecastServer::available())
            QSKIP("icecast2 is not installed (scripts/install-deps.sh)");
        QTemporaryDir dir;
        IcecastServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        IcecastTarget target = targetOf(server);
        QTcpServer stalled; // listens, never accepts: the kernel takes the connection, nobody answers
        std::unique_ptr<ToneAir> otherAir;
        std::unique_ptr<AirStream> holder;
        if (kind == QLatin1String("password")) {
            target.password = QStringLiteral("not-") + server.sourcePassword();
        } else if (kind == QLatin1String("mount in use")) {
            otherAir = std::make_unique<ToneAir>(dir.path());
            holder = std::make_unique<AirStream>(otherAir->engine, targetOf(server), quickTiming());
            QVERIFY(holder->start());
            QTRY_VERIFY_WITH_TIMEOUT(holder->connected(), 10000);
        } else if (kind == QLatin1String("no such host")) {
            target.host = QStringLiteral("no-such-host.invalid");
        } else if (kind == QLatin1String("closed port")) {
            QTcpServer probe; // a port just free
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            target.port = probe.serverPort();
        } else {
            QVERIFY(stalled.listen(QHostAddress::LocalHost));
            target.port = stalled.serverPort();
        }

        ToneAir air(dir.path());
        QVERIFY(air.ok);
        LogCapture log;
        AirStream stream(air.engine, target, quickTiming());
        QVERIFY(stream.start());
        const uint64_t renderedBefore = air.rendered();
        const AirMark mark(air);
        QElapsedTimer t;
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(stream.outages() == 1, 10000);
        QTest::qWait(3000); // tried again, not said again
        QVERIFY(!stream.connected());
        QCOMPARE(stream.connections(), uint64_t(0));
        QCOMPARE(stream.outages(), uint64_t(1));
        const QStringList down = log.lines(QStringLiteral("is down"));
        QCOMPARE(down.size(), 1);
        QVERIFY2(down.first().contains(reason), qPrintable(down.first()));
        QVERIFY2(stream.problem().contains(reason), qPrintable(stream.problem()));
        QVERIFY(!log.all().contains(server.sourcePassword()));
        if (holder)
            QVERIFY(holder->connected()); // the mount's own source is left alone
        const double renderedSeconds = double(air.rendered() - renderedBefore) / kEngineRate;
        QVERIFY2(renderedSeconds > 0.8 * double(t.elapsed()) / 1000.0,
                 qPrintable(QString::number(renderedSeconds)));
        QVERIFY(mark.keptSounding(air));
    }

    // On air, the station streams when its configuration says so: songs' titles reach the
    // server. A stream that cannot start is said, and the air goes on without it.
    void sessionStreamsWhenConfigured_data()
    {
        QTest::addColumn<int>("passwordMode");
        QTest::newRow("private password file") << 0600;
        QTest::newRow("password file others may read") << 0644;
    }
    void sessionStreamsWhenConfigured()
    {
        QFETCH(int, passwordMode);
        if (!IcecastServer::available())
            QSKIP("icecast2 is not installed (scripts/install-deps.sh)");
        IcecastServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        TestStation t;
        const QDate day(2026, 3, 6);
        QVERIFY(test::HostileStation::build(t, day));
        const StationFolder folder(t.root());
        const QString passwordFile = folder.dataDir() + QStringLiteral("/stream.pw");
        {
            QFile f(passwordFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(server.sourcePassword().toUtf8() + '\n');
        }
        QCOMPARE(::chmod(passwordFile.toLocal8Bit().constData(), mode_t(passwordMode)), 0);
        {
            QSettings conf(StationConfig::filePath(folder), QSettings::IniFormat);
            conf.setValue(QStringLiteral("stream/on"), true);
            conf.setValue(QStringLiteral("stream/host"), QStringLiteral("127.0.0.1"));
            conf.setValue(QStringLiteral("stream/port"), server.port());
            conf.setValue(QStringLiteral("stream/mount"), QStringLiteral("/station"));
            conf.setValue(QStringLiteral("stream/passwordFile"), QStringLiteral("stream.pw"));
        }
        ManualClock clock(QDateTime(day, QTime(12, 20)));
        test::OnAirStation air(t, &clock);
        QVERIFY(air.station->LoadAll());
        RandomSource random(5);
        OnAirSession session(*air.onAir, random, QStringLiteral("ana"));
        QList<AsRunItem> songs;
        connect(&session, &OnAirSession::itemStarted, this, [&](const AsRunItem& i) {
            if (i.kind == AsRunItem::Kind::Song)
                songs << i;
        });
        QVERIFY(session.start());
        QVERIFY(air.onAir->Aire2OnAir);
        if (passwordMode != 0600) {
            QVERIFY(!air.onAir->stream());
            QCOMPARE(session.problems().filter(QStringLiteral("stream: ")).size(), 1);
            QVERIFY2(session.problems().join(QString()).contains(passwordFile),
                     qPrintable(session.problems().join(QString())));
            return;
        }
        QVERIFY2(session.problems().filter(QStringLiteral("stream")).isEmpty(),
                 qPrintable(session.problems().join(QString())));
        AirStream* stream = air.onAir->stream();
        QVERIFY(stream);
        QCOMPARE(stream->where(), QStringLiteral("127.0.0.1:%1/station").arg(server.port()));
        auto engine = air.onAir->audio().engine(air.onAir->airDevice);
        QElapsedTimer t2;
        t2.start();
        // The hand-pumped air, about in real time, until the server shows the song on air.
        const auto songOnAir = [&] {
            return !songs.isEmpty() && titleAt(server, QStringLiteral("/station")) ==
                                           songs.last().artist + QStringLiteral(" - ") + songs.last().title;
        };
        while (t2.elapsed() < 20000 && !songOnAir()) {
            engine->advance(4410);
            QTest::qWait(100);
        }
        QVERIFY2(songOnAir(), qPrintable(titleAt(server, QStringLiteral("/station")) + QStringLiteral(" / ") +
                                         (songs.isEmpty() ? QString()
                                                          : songs.last().artist + QStringLiteral(" - ") +
                                                                songs.last().title) +
                                         QStringLiteral(" / ") + QString::number(stream->titlesSent())));
        QVERIFY(stream->connected());
        QVERIFY(server.hasSource(QStringLiteral("/station")));
        session.stop();
    }
};

QTEST_GUILESS_MAIN(TestAirStream)
#include "tst_airstream.moc"
