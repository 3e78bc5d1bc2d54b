#pragma once
// A sound's loudness as the air hears it: its integrated loudness (EBU R128, LUFS) and true peak
// (dBTP), measured on the decoded file at its own rate; and the gain that brings it to a
// station's target.

#include <QString>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace kelvaro::audio {

struct LoudnessFigures
{
    // -inf for a sound with nothing above the absolute gate (silence, or shorter than one 400 ms
    // block): such a sound gets no gain.
    double integratedLufs = -std::numeric_limits<double>::infinity();
    double truePeakDbtp = -std::numeric_limits<double>::infinity();
    double seconds = 0; // how much sound was measured

    bool silent() const { return !std::isfinite(integratedLufs); }
};

// The ceiling every correction keeps the true peak under.
constexpr double kTruePeakCeilingDbtp = -1.0;

// Measures the file. Nothing (error set) when it cannot be opened or decodes to no sound at all.
// Reading stops early, with nothing returned, once cancelled says so (asked between chunks). Any
// thread but the output's: it reads the whole file.
std::optional<LoudnessFigures> measureLoudness(const QString& path, QString* error = nullptr,
                                               const std::function<bool()>& cancelled = {});

// The correction in dB that brings the sound to targetLufs, lowered so that its true peak stays
// under kTruePeakCeilingDbtp: min(target - integrated, ceiling - truePeak). 0 for a silent sound.
double loudnessCorrectionDb(const LoudnessFigures& figures, double targetLufs);
// The same as a linear gain.
float loudnessGain(const LoudnessFigures& figures, double targetLufs);

} // namespace kelvaro::audio
