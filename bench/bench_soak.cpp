// Real-time soak on the null output: songs follow each other with crossfades while, every 10 s, a
// jingle starts on another player whose file stalls its first read for 2 s (as a network share
// does). Prints the songs' underruns (target 0) and the longest control call the player windows
// would have made meanwhile (Open waits at most AudioEngine::kOpenWait). Seconds as argument
// (default 600).
#include "BenchSounds.h"

#include "audio/MediaGraph.h"
#include "audio/QDX.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <memory>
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
        bench::writeMusic(songs.last(), 25 + 5 * i, bench::libraryEncodings()[size_t(i)], uint32_t(i + 1));
    }
    const QString jingle = dir.filePath(QStringLiteral("jingle.mp3"));
    bench::writeMusic(jingle, 3, {192, 0}, 9);

    AudioSystem audio(AudioSystem::Kind::NullRealTime);
    QDX qdx(audio);
    qdx.Init();
    qdx.setCrossFadeSeconds(3);
    // The jingle's file: each time it is opened, its first read hangs for 2 s.
    using Hook = std::function<void(const QString&, FileAccess)>;
    qdx.engine()->setReadHook(std::make_shared<const Hook>([jingle](const QString& path, FileAccess access) {
        thread_local int reads = 0; // a voice's file is opened and read on that voice's thread
        if (path != jingle)
            return;
        reads = access == FileAccess::Open ? 0 : reads + 1;
        if (reads == 1)
            std::this_thread::sleep_for(std::chrono::seconds(2));
    }));

    double longestCall = 0;
    const auto timed = [&longestCall](auto&& call) {
        QElapsedTimer t;
        t.start();
        call();
        longestCall = std::max(longestCall, double(t.nsecsElapsed()) / 1e6);
    };
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto nextJingle = start + std::chrono::seconds(10);
    int n = 0, jingles = 0;
    std::unique_ptr<MediaGraph> player;
    timed([&] { qdx.Open(songs[0]); });
    qdx.Tag = songs[0];
    qdx.Play();
    while (clock::now() - start < std::chrono::seconds(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the music window's check
        if (clock::now() >= nextJingle) {
            timed([&] { player.reset(); }); // the last one, perhaps still stalled
            player = std::make_unique<MediaGraph>(audio);
            timed([&] { player->RenderFile(jingle); });
            player->Run();
            ++jingles;
            nextJingle += std::chrono::seconds(10);
        }
        if (qdx.PositionBytes() >= qdx.LengthBytes() - 3 * qdx.BytesPerSecond()) {
            qdx.LoadFade(qdx.Tag);
            qdx.FadePosition = qdx.PositionBytes();
            qdx.PlayFade();
            qdx.Stop();
            const QString next = songs[++n % songs.size()];
            timed([&] { qdx.Open(next); });
            qdx.Tag = next;
            qdx.Play();
        }
    }
    const uint64_t underruns = qdx.mainVoice().underruns() + qdx.fadeVoice().underruns();
    out << "Soak: " << seconds << " s real time, " << n << " crossfades, " << jingles
        << " jingles each stalling its first read 2 s: the songs had " << underruns
        << " underruns (target 0); longest control call " << QString::number(longestCall, 'f', 1)
        << " ms (target <= " << AudioEngine::kOpenWait.count() << " ms)\n";
    return underruns == 0 ? 0 : 1;
}
