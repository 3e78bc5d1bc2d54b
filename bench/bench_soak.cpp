// Real-time soak on the null output: songs follow each other with crossfades while the main
// thread stalls 300 ms every 10 s. Prints the underruns (target: none). Seconds as argument
// (default 600).
#include "BenchSounds.h"

#include "onair/audio/QDX.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <thread>

using namespace kelvaro;
using namespace kelvaro::audio;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 600;
    QTextStream out(stdout);
    QTemporaryDir dir;
    QStringList songs;
    for (int i = 0; i < 3; ++i) {
        songs << dir.filePath(QStringLiteral("s%1.mp3").arg(i));
        bench::writeTone(songs.last(), 25 + 5 * i, 300 + 100 * i, bench::kMp3);
    }
    AudioSystem audio(AudioSystem::Kind::NullRealTime);
    QDX qdx(audio);
    qdx.Init();
    qdx.setCrossFadeSeconds(3);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto nextStall = start + std::chrono::seconds(10);
    int n = 0;
    qdx.Open(songs[0]);
    qdx.Tag = songs[0];
    qdx.Play();
    while (clock::now() - start < std::chrono::seconds(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the music window's check
        if (clock::now() >= nextStall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a busy window
            nextStall += std::chrono::seconds(10);
        }
        if (qdx.PositionBytes() >= qdx.LengthBytes() - 3 * qdx.BytesPerSecond()) {
            qdx.LoadFade(qdx.Tag);
            qdx.FadePosition = qdx.PositionBytes();
            qdx.PlayFade();
            qdx.Stop();
            const QString next = songs[++n % songs.size()];
            qdx.Open(next);
            qdx.Tag = next;
            qdx.Play();
        }
    }
    out << "Soak: " << seconds << " s real time, " << n
        << " crossfades, stalls of 300 ms every 10 s: " << qdx.engine()->underruns()
        << " underruns (target 0)\n";
    return qdx.engine()->underruns() == 0 ? 0 : 1;
}
