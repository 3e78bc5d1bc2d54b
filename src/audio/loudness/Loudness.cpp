#include "Loudness.h"

#include "IntegratedLoudnessMeter.h"
#include "audio/SourceFile.h"
#include "TruePeakMeter.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kelvaro::audio {

namespace {
constexpr size_t kChunkFrames = 8192;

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
    IntegratedLoudnessMeter integrated(format.rate, format.channels);
    TruePeakMeter truePeak(format.rate, format.channels);
    std::vector<float> buffer(kChunkFrames * size_t(format.channels));
    int64_t frames = 0;
    for (;;) {
        if (cancelled && cancelled()) {
            fail(error, QStringLiteral("cancelled"));
            return std::nullopt;
        }
        const size_t got = file->read(buffer.data(), kChunkFrames);
        if (got == 0)
            break;
        integrated.add(buffer.data(), got);
        truePeak.add(buffer.data(), got);
        frames += int64_t(got);
    }
    if (frames == 0) {
        fail(error, QStringLiteral("the file decodes to no sound"));
        return std::nullopt;
    }

    LoudnessFigures figures;
    figures.seconds = double(frames) / format.rate;
    if (const double lufs = integrated.integratedLufs(); std::isfinite(lufs))
        figures.integratedLufs = lufs;
    if (const double peak = truePeak.peak(); peak > 0)
        figures.truePeakDbtp = 20.0 * std::log10(peak);
    return figures;
}

double loudnessCorrectionDb(const LoudnessFigures& figures, double targetLufs)
{
    if (figures.silent() || !std::isfinite(targetLufs))
        return 0.0;
    double db = targetLufs - figures.integratedLufs;
    if (std::isfinite(figures.truePeakDbtp))
        db = std::min(db, kTruePeakCeilingDbtp - figures.truePeakDbtp);
    return db;
}

float loudnessGain(const LoudnessFigures& figures, double targetLufs)
{
    return float(std::pow(10.0, loudnessCorrectionDb(figures, targetLufs) / 20.0));
}

} // namespace kelvaro::audio
