// The cost of streaming the air: what encoding one 128 kbps MP3 stream takes of one core, beside
// the air itself, and whether the output callback (the mixer and its tap) takes longer with the
// stream's tap on the air than without.
#include "BenchSounds.h"

#include "audio/AudioEngine.h"
#include "audio/Decoder.h"
#include "audio/NullOutput.h"
#include "audio/realtime/AirTap.h"
#include "stream/Mp3Encoder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <ctime>

using namespace kelvaro;
using namespace kelvaro::audio;

namespace {

constexpr size_t kPeriod = 512; // a sound card's period
constexpr double kSeconds = 60.0;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Pass
{
    double callbackSeconds = 0; // in the output callback (mixer, limiter, tap)
    double encodeSeconds = 0;   // reading the tap and encoding
    size_t mp3Bytes = 0;
};

// A minute of air from the file, three voices deep, one period at a time. With tap, the tap is
// read after every eighth period (the stream's thread wakes about every 20 ms); with encode too,
// what is read is encoded. The encoder runs on a thread of its own on air; here it shares the
// callback's, so the callback is timed without it (its caches cooled by LAME would be this
// benchmark's, not the air's).
Pass run(const QString& file, bool tap, bool encode)
{
    AudioEngine engine(std::make_unique<NullOutput>(NullOutput::Mode::Manual, int(kPeriod)), false);
    std::vector<VoiceHandle> voices;
    for (int i = 0; i < 3; ++i) {
        voices.push_back(engine.acquireVoice());
        voices.back().open(file);
        voices.back().setGain(0.4f);
        voices.back().play();
    }
    AirTap airTap;
    Mp3Encoder encoder(128);
    std::vector<float> chunk(AirTap::kDefaultFrames * 2);
    if (tap)
        engine.setAirTap(&airTap);
    Pass p;
    const size_t periods = size_t(kSeconds * kEngineRate) / kPeriod;
    for (size_t i = 0; i < periods; ++i) {
        engine.decodeAll();
        const auto start = std::chrono::steady_clock::now();
        engine.manualOutput()->render(kPeriod);
        p.callbackSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (tap && i % 8 == 7) {
            const double cpu = threadCpuSeconds();
            const size_t n = airTap.read(chunk.data(), AirTap::kDefaultFrames);
            if (encode)
                p.mp3Bytes += encoder.encode(chunk.data(), n).size();
            p.encodeSeconds += threadCpuSeconds() - cpu;
        }
    }
    engine.setAirTap(nullptr);
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    bench::writeMusic(file, kSeconds + 5, {192, 0}, 3);

    // The best of five of each, alternating, so neither gets a quieter machine.
    double plainCallback = 1e9, tappedCallback = 1e9, encode = 1e9;
    size_t bytes = 0;
    for (int round = 0; round < 5; ++round) {
        plainCallback = std::min(plainCallback, run(file, false, false).callbackSeconds);
        tappedCallback = std::min(tappedCallback, run(file, true, false).callbackSeconds);
        const Pass encoded = run(file, true, true);
        encode = std::min(encode, encoded.encodeSeconds);
        bytes = encoded.mp3Bytes;
    }
    const double share = 100.0 * encode / kSeconds;
    out << "Encoding one 128 kbps MP3 stream of the air: " << QString::number(share, 'f', 2)
        << "% of one core (target < 3%), ratio " << QString::number(share / 3.0, 'f', 2) << "; "
        << QString::number(double(bytes) * 8 / kSeconds / 1000, 'f', 1) << " kbps out\n";
    out << "Output callback with the stream's tap against without: "
        << QString::number(tappedCallback * 1e6 / (kSeconds * kEngineRate / kPeriod), 'f', 2)
        << " us against " << QString::number(plainCallback * 1e6 / (kSeconds * kEngineRate / kPeriod), 'f', 2)
        << " us per period, ratio " << QString::number(tappedCallback / plainCallback, 'f', 2)
        << " (target <= 1.05)\n";
    return 0;
}
