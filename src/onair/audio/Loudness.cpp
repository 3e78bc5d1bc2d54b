/*
 * Measures a file's integrated loudness with libebur128 and its true peak with TruePeakMeter,
 * reading the file in 8192-frame chunks, then turns those figures into a correction in dB and a
 * linear gain capped by the true-peak ceiling.
 */
#include "Loudness.h"

#include "SourceFile.h"
#include "TruePeakMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kelvaro::audio {

namespace {
constexpr size_t kChunkFrames = 8192;

struct StateDeleter
{
    // ebur128_destroy takes the state's address and clears it.
    void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};

// Writes why only when error is non-null; always returns false.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

std::optional<LoudnessFigures> measureLoudness(const QString& path, QString* error,
                                               const std::function<bool()>& cancelled)
{
    std::unique_ptr<SourceFile> file = SourceFile::open(path, error);
    if (!file)
        return std::nullopt;
    const SourceFormat& format = file->format();
    if (format.rate <= 0 || format.channels <= 0) {
        fail(error, QStringLiteral("the file holds no sound"));
        return std::nullopt;
    }
    const unsigned channels = unsigned(format.channels);
    // libebur128 for the integrated loudness; the true peak has a meter of its own, which passes
    // over the quiet stretches.
    std::unique_ptr<ebur128_state, StateDeleter> st(
        ebur128_init(channels, static_cast<unsigned long>(format.rate), EBUR128_MODE_I));
    if (!st) {
        fail(error, QStringLiteral("the loudness meter takes no sound of %1 channels at %2 Hz")
                        .arg(format.channels)
                        .arg(format.rate));
        return std::nullopt;
    }
    // A mono file airs on both sides of the stereo bus: it counts twice.
    if (channels == 1)
        ebur128_set_channel(st.get(), 0, EBUR128_DUAL_MONO);

    TruePeakMeter truePeak(format.rate, format.channels);
    std::vector<float> buffer(kChunkFrames * channels);
    int64_t frames = 0;
    for (;;) {
        // Checked before each chunk, so a cancel takes effect within one chunk read.
        if (cancelled && cancelled()) {
            fail(error, QStringLiteral("cancelled"));
            return std::nullopt;
        }
        const size_t got = file->read(buffer.data(), kChunkFrames);
        if (got == 0)
            break;
        if (ebur128_add_frames_float(st.get(), buffer.data(), got) != EBUR128_SUCCESS) {
            fail(error, QStringLiteral("the loudness meter ran out of memory"));
            return std::nullopt;
        }
        truePeak.add(buffer.data(), got);
        frames += int64_t(got);
    }
    if (frames == 0) {
        fail(error, QStringLiteral("the file decodes to no sound"));
        return std::nullopt;
    }

    LoudnessFigures figures;
    // E.g. 441000 frames at 44100 Hz give 10 s.
    figures.seconds = double(frames) / format.rate;
    double integrated = 0;
    // A failed or non-finite result leaves integratedLufs as declared.
    if (ebur128_loudness_global(st.get(), &integrated) == EBUR128_SUCCESS && std::isfinite(integrated))
        figures.integratedLufs = integrated;
    // E.g. a peak of 0.5 gives about -6.02 dBTP; a zero peak leaves the field untouched.
    if (const double peak = truePeak.peak(); peak > 0)
        figures.truePeakDbtp = 20.0 * std::log10(peak);
    return figures;
}

double loudnessCorrectionDb(const LoudnessFigures& figures, double targetLufs)
{
    // Silent figures or a non-finite target give no correction.
    if (figures.silent() || !std::isfinite(targetLufs))
        return 0.0;
    // E.g. target -23 LUFS and measured -18 give -5 dB; the correction is then capped so the true
    // peak after it ends no higher than kTruePeakCeilingDbtp.
    double db = targetLufs - figures.integratedLufs;
    if (std::isfinite(figures.truePeakDbtp))
        db = std::min(db, kTruePeakCeilingDbtp - figures.truePeakDbtp);
    return db;
}

float loudnessGain(const LoudnessFigures& figures, double targetLufs)
{
    // Converts dB to amplitude: -6 dB gives about 0.501, and 0 dB gives 1.
    return float(std::pow(10.0, loudnessCorrectionDb(figures, targetLufs) / 20.0));
}

} // namespace kelvaro::audio
