#pragma once
// Sounds for the audio benchmarks, written once into a folder with libsndfile.

#include <QString>
#include <QStringList>

#include <sndfile.h>

#include <QFile>
#include <cmath>
#include <vector>

namespace kelvaro::bench {

inline bool writeTone(const QString& path, double seconds, double freq, int format)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const long frames = long(seconds * 44100);
    std::vector<float> block(4096 * 2);
    for (long done = 0; done < frames;) {
        const long n = std::min<long>(4096, frames - done);
        for (long i = 0; i < n; ++i) {
            const double t = double(done + i) / 44100.0;
            const float v =
                float(0.4 * std::sin(2 * M_PI * freq * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t)));
            block[size_t(i * 2)] = v;
            block[size_t(i * 2 + 1)] = v;
        }
        sf_writef_float(f, block.data(), n);
        done += n;
    }
    sf_close(f);
    return true;
}

constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

} // namespace kelvaro::bench
