#pragma once
// Test sounds written with libsndfile: sines of known frequency and level, a ramp whose every
// sample tells its own frame number, noise, any frames given; and MP3s doctored as found in the wild.

#include <QString>

#include <cstdint>
#include <vector>

namespace kelvaro::test {

enum class SoundFormat
{
    Wav16,
    WavFloat,
    Wav8,
    Mp3,   // constant 192 kbps, with an Info frame
    Mp3Vbr // variable bit rate, with a Xing frame
};

// Interleaved frames as they are; false when the file could not be written.
bool writeSound(const QString& path, int rate, int channels, const std::vector<float>& frames,
                SoundFormat format = SoundFormat::WavFloat);
// Noise with a music-like (pink) spectrum whose largest sample is exactly peak, interleaved,
// the channels independent. The same seed gives the same noise.
std::vector<float> pinkNoise(int channels, long frames, float peak, uint32_t seed);
// Cuts an MP3's Xing/Info frame (the first frame, which carries no sound) out of the file, as
// older encoders never wrote one. False when the file has none.
bool removeMp3InfoFrame(const QString& path);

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
