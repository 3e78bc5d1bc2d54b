/*
 * Reads a sound file once, chunk by chunk. Each chunk goes to the loudness meters, which are built
 * only when the options ask for loudness, and to a silence-edge tracker. Their figures and the
 * decoded frame count then make up the AudioAnalysis, so the length is what was actually decoded.
 */
#include "AudioAnalysis.h"

#include "IntegratedLoudnessMeter.h"
#include "TruePeakMeter.h"
#include "audio/SourceFile.h"

#include <cmath>
#include <memory>
#include <vector>

namespace kelvaro::audio {

namespace {
constexpr size_t kChunkFrames = 8192;
} // namespace

void SilenceEdges::add(const float* frames, size_t count)
{
    const size_t samples = count * size_t(m_channels);
    // The first edge is searched only until it is found; after that, each chunk goes straight to
    // the search for its last loud sample.
    if (m_first < 0) {
        for (size_t i = 0; i < samples; ++i)
            if (std::fabs(frames[i]) > m_threshold) {
                // Samples are interleaved, so dividing a sample index by the channel count gives
                // its frame: with two channels, index 5 is frame 2.
                m_first = m_seen + int64_t(i / size_t(m_channels));
                break;
            }
    }
    if (m_first >= 0) {
        // From the chunk's end back: music mostly sounds to its last sample, so this stops at once.
        for (size_t i = samples; i-- > 0;)
            if (std::fabs(frames[i]) > m_threshold) {
                // Each chunk with sound moves the end forward, so after the last chunk it is one
                // past the last loud frame: index 5 of two channels gives 3.
                m_lastEnd = m_seen + int64_t(i / size_t(m_channels)) + 1;
                break;
            }
    }
    m_seen += int64_t(count);
}

std::optional<AudioAnalysis> analyseAudio(const QString& path, const AnalysisOptions& options, QString* error,
                                          const std::function<bool()>& cancelled)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString why;
    std::unique_ptr<SourceFile> file = SourceFile::open(path, &why);
    if (!file)
        return fail(why);
    const SourceFormat& format = file->format();
    if (format.rate <= 0 || format.channels <= 0)
        return fail(QStringLiteral("the file holds no sound"));

    std::optional<IntegratedLoudnessMeter> integrated;
    std::optional<TruePeakMeter> truePeak;
    if (options.loudness) {
        integrated.emplace(format.rate, format.channels);
        truePeak.emplace(format.rate, format.channels);
    }
    // dB to linear amplitude: the default -60 dB gives 0.001, and a sample must exceed it to count
    // as sound.
    SilenceEdges edges(format.channels, float(std::pow(10.0, options.silenceDb / 20.0)));
    std::vector<float> buffer(kChunkFrames * size_t(format.channels));
    int64_t frames = 0;
    for (;;) {
        // Checked before each read, so a cancel takes effect within one chunk of kChunkFrames.
        if (cancelled && cancelled())
            return fail(QStringLiteral("cancelled"));
        const size_t got = file->read(buffer.data(), kChunkFrames);
        if (got == 0)
            break;
        if (integrated) {
            integrated->add(buffer.data(), got);
            truePeak->add(buffer.data(), got);
        }
        edges.add(buffer.data(), got);
        frames += int64_t(got);
    }
    if (frames == 0)
        return fail(QStringLiteral("the file decodes to no sound"));

    AudioAnalysis a;
    a.container = format.container;
    a.rate = format.rate;
    a.channels = format.channels;
    a.frames = frames;
    // Set after rate and frames, because seconds() divides one by the other.
    a.loudness.seconds = a.seconds();
    if (integrated) {
        if (const double lufs = integrated->integratedLufs(); std::isfinite(lufs))
            a.loudness.integratedLufs = lufs;
        // A silent file keeps its -inf peak, and log10 of zero is never taken.
        if (const double peak = truePeak->peak(); peak > 0)
            a.loudness.truePeakDbtp = 20.0 * std::log10(peak);
    }
    if (edges.first() >= 0) {
        a.cueIn = double(edges.first()) / format.rate;
        a.cueOut = double(edges.end()) / format.rate;
    } else {
        a.cueOut = a.seconds();
    }
    return a;
}

} // namespace kelvaro::audio
