#pragma once
// Test sounds written with libsndfile: sines of known frequency and level, a ramp whose every
// sample tells its own frame number, silence.

#include <QString>

namespace kelvaro::test {

enum class SoundFormat
{
    Wav16,
    WavFloat,
    Wav8,
    Mp3
};

// A sine of amplitude (0..1) at freq Hz.
bool writeSine(const QString& path, int rate, int channels, double freq, double amplitude, double seconds,
               SoundFormat format = SoundFormat::Wav16);
// Mono float WAV whose sample i is rampValue(i).
bool writeRamp(const QString& path, int rate, int frames);
inline float rampValue(long frame)
{
    return float(frame % 100000) / 100000.0f;
}

} // namespace kelvaro::test
