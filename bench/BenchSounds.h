#pragma once
// Sounds for the audio benchmarks, written once into a folder with libsndfile's MP3 writer (LAME):
// music-like content (pink noise, stereo, with a beat and louder and quieter passages) at the bit
// rates a station's library holds, constant and variable.

#include <QFile>
#include <QString>
#include <QStringList>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvaro::bench {

struct Encoding
{
    int kbps;   // constant bit rate; 0 for variable
    double vbr; // variable: LAME's quality 0 (best, ~250 kbps) .. 1, as libsndfile scales it
};

inline QString describe(const Encoding& e)
{
    return e.kbps > 0 ? QStringLiteral("%1 kbps").arg(e.kbps) : QStringLiteral("VBR");
}

// The library of the playout benchmarks: four constant rates and two variable.
inline std::vector<Encoding> libraryEncodings()
{
    return {{128, 0}, {192, 0}, {256, 0}, {320, 0}, {0, 0.2}, {0, 0.4}};
}

// Writes seconds of music-like stereo sound in a libsndfile format (after configure has set the
// file up); seed varies the content.
template <typename Configure>
inline bool writeMusicAs(const QString& path, double seconds, int format, uint32_t seed, Configure configure)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    configure(f);

    uint32_t state = seed * 2654435761u + 1;
    const auto white = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    };
    double pink[2][3] = {};
    const double tempo = 1.6 + 0.1 * (seed % 5); // beats per second
    const long frames = long(seconds * 44100);
    std::vector<float> block(4096 * 2);
    for (long done = 0; done < frames;) {
        const long n = std::min<long>(4096, frames - done);
        for (long i = 0; i < n; ++i) {
            const double t = double(done + i) / 44100.0;
            const double beat = std::fmod(t * tempo, 1.0);
            const double envelope =
                (0.45 + 0.25 * std::sin(2 * M_PI * t / 20.0)) * (0.6 + 0.4 * std::exp(-8 * beat));
            const double common = white();
            for (int c = 0; c < 2; ++c) {
                const double w = 0.7 * common + 0.3 * white(); // partly correlated channels
                double* b = pink[c];
                b[0] = 0.99765 * b[0] + w * 0.0990460;
                b[1] = 0.96300 * b[1] + w * 0.2965164;
                b[2] = 0.57000 * b[2] + w * 1.0526913;
                block[size_t(i * 2 + c)] = float(envelope * 0.25 * (b[0] + b[1] + b[2] + w * 0.1848));
            }
        }
        sf_writef_float(f, block.data(), n);
        done += n;
    }
    sf_close(f);
    return true;
}

// Writes seconds of music-like stereo sound as an MP3; seed varies the content.
inline bool writeMusic(const QString& path, double seconds, const Encoding& encoding, uint32_t seed)
{
    return writeMusicAs(
        path, seconds, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, seed, [&encoding](SNDFILE* f) {
            int mode = encoding.kbps > 0 ? SF_BITRATE_MODE_CONSTANT : SF_BITRATE_MODE_VARIABLE;
            // libsndfile maps its compression level 0..1 onto 320..32 kbps.
            double level = encoding.kbps > 0 ? (320.0 - encoding.kbps) / 288.0 : encoding.vbr;
            sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
            sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        });
}

// The same as a 16-bit WAV, for the encoders to take.
inline bool writeWav(const QString& path, double seconds, uint32_t seed)
{
    return writeMusicAs(path, seconds, SF_FORMAT_WAV | SF_FORMAT_PCM_16, seed, [](SNDFILE*) {});
}

} // namespace kelvaro::bench
