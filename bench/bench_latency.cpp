// From Play to the first frame of the sound in the output, on the real-time null output:
// right after Open (the decoder has to start) and after the decoder has filled ahead.
#include "BenchSounds.h"

#include "audio/QDX.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <thread>

using namespace kelvaro;
using namespace kelvaro::audio;

namespace {
// Opens the file, and for the warm case waits 100 ms so the decoder can fill ahead. It then times
// from Play until the main voice's played-frame counter moves, and stops playback so the next call
// starts from a stopped voice.
double measure(QDX& qdx, const QString& file, bool waitForDecoder)
{
    qdx.Open(file);
    if (waitForDecoder)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The counter is read before Play, so any change means a frame played after Play. Polling
    // every 0.1 ms makes the figure coarse by about that much.
    const uint64_t before = qdx.mainVoice().framesPlayed();
    const auto start = std::chrono::steady_clock::now();
    qdx.Play();
    while (qdx.mainVoice().framesPlayed() == before)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    qdx.Stop();
    return ms;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    bench::writeMusic(file, 5, {192, 0}, 1);
    AudioSystem audio(AudioSystem::Kind::NullRealTime);
    QDX qdx(audio);
    qdx.Init();
    // The output period in ms, 1000 * periodFrames / kEngineRate: for example, 480 frames at 48000
    // Hz give 10.0 ms.
    const double period = 1000.0 * qdx.engine()->output().periodFrames() / kEngineRate;
    double worstCold = 0, worstWarm = 0;
    // Cold and warm runs alternate, and only the worst of each is kept, because the target bounds
    // the slowest start.
    for (int i = 0; i < 20; ++i) {
        worstCold = std::max(worstCold, measure(qdx, file, false));
        worstWarm = std::max(worstWarm, measure(qdx, file, true));
    }
    // Each ratio is the worst time over the target of period + 20 ms, so 1.00 or less meets it.
    out << "Play to first sample (worst of 20, output period " << QString::number(period, 'f', 1)
        << " ms, target <= " << QString::number(period + 20, 'f', 1) << " ms): right after Open "
        << QString::number(worstCold, 'f', 1) << " ms, ratio "
        << QString::number(worstCold / (period + 20), 'f', 2) << "; opened ahead "
        << QString::number(worstWarm, 'f', 1) << " ms, ratio "
        << QString::number(worstWarm / (period + 20), 'f', 2) << "\n";
    return 0;
}
