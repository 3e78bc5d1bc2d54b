/*
 * measureLoudness runs a full default analysis and keeps only its loudness figures. For example,
 * -20 LUFS at a -16 target asks for +4 dB, but a -3 dBTP peak caps it at -1 - (-3) = 2 dB, a gain
 * of about 1.26.
 */
#include "Loudness.h"

#include "AudioAnalysis.h"

#include <algorithm>

namespace kelvaro::audio {

std::optional<LoudnessFigures> measureLoudness(const QString& path, QString* error,
                                               const std::function<bool()>& cancelled)
{
    const std::optional<AudioAnalysis> a = analyseAudio(path, {}, error, cancelled);
    if (!a)
        return std::nullopt;
    return a->loudness;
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
