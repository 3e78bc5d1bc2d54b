// End to end through PortAudio: a JACK server with its dummy driver stands in for a sound card
// and keeps real time.
#include "AudioFiles.h"
#include "TestStation.h"

#include "audio/QDX.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <thread>

using namespace kelvaro;
using namespace kelvaro::audio;

// Runs one JACK server for all its test functions: initTestCase starts it, the play test reaches
// it through PortAudio, and cleanupTestCase stops it.
class TestPortAudio : public QObject
{
    Q_OBJECT
    test::TestStation t;
    QProcess jack;

private Q_SLOTS:
    void initTestCase()
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (jackd.isEmpty())
            QSKIP("jackd (package jackd2, installed by scripts/install-deps.sh) gives PortAudio a device");
        // The server name carries this process's id so parallel runs do not share a server; JACK
        // clients read JACK_DEFAULT_SERVER to find it.
        const QByteArray server = "kelvaro-test-" + QByteArray::number(QCoreApplication::applicationPid());
        qputenv("JACK_DEFAULT_SERVER", server);
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        jack.setProcessChannelMode(QProcess::MergedChannels);
        // The dummy driver paces 512-frame periods at 44100 Hz, about 11.6 ms each, and
        // --no-realtime needs no scheduling privileges.
        jack.start(jackd, {QStringLiteral("--no-realtime"), QStringLiteral("-n"), QString::fromLatin1(server),
                           QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                           QStringLiteral("44100"), QStringLiteral("-p"), QStringLiteral("512")});
        QVERIFY(jack.waitForStarted());
        // jackd gets time to come up; one that failed has exited by now, and the state check below
        // catches it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        QCOMPARE(jack.state(), QProcess::Running);
        QVERIFY(test::writeSine(t.file(QStringLiteral("tone.wav")), 44100, 2, 440, 0.5, 1.0));
    }

    void cleanupTestCase()
    {
        // Only a server still running is stopped; one that ignores terminate for 3 s is killed.
        if (jack.state() == QProcess::Running) {
            jack.terminate();
            if (!jack.waitForFinished(3000))
                jack.kill();
        }
    }

    void playsThroughTheSoundCardInRealTime()
    {
        AudioSystem audio(AudioSystem::Kind::Auto);
        QVERIFY(!audio.outputDevices().isEmpty());
        QDX qdx(audio);
        QVERIFY(qdx.Init());
        QVERIFY(!qdx.engine()->output().isNull());
        QVERIFY(qdx.Open(t.file(QStringLiteral("tone.wav"))));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QElapsedTimer timer;
        timer.start();
        qdx.Play();
        int maxLevel = 0;
        // Polls every 20 ms, with a 5 s cap so a player that never stops cannot hang the test.
        while (qdx.Playing() && timer.elapsed() < 5000) {
            maxLevel = std::max(maxLevel, qdx.LevelLeft());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const qint64 ms = timer.elapsed();
        // A one-second tone paced by the device clock ends between these bounds; finishing early
        // would mean playback was not held to real time.
        QVERIFY2(ms > 900 && ms < 2500, qPrintable(QString::number(ms)));
        QCOMPARE(qdx.PositionBytes(), qdx.LengthBytes());
        QVERIFY(maxLevel >= 60 && maxLevel <= 66); // 0.5 of full scale
        QCOMPARE(qdx.engine()->underruns(), uint64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestPortAudio)
#include "tst_portaudio.moc"
