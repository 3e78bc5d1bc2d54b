#include "AudioFiles.h"

#include <QFile>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace kelvaro::test {

namespace {
int formatCode(SoundFormat f)
{
    switch (f) {
    case SoundFormat::Wav16:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFormat::WavFloat:
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SoundFormat::Wav8:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    case SoundFormat::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

bool writeFrames(const QString& path, int rate, int channels, SoundFormat format,
                 const std::vector<float>& data)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = formatCode(format);
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t frames = sf_count_t(data.size()) / channels;
    const bool ok = sf_writef_float(f, data.data(), frames) == frames;
    sf_close(f);
    return ok;
}
} // namespace

bool writeSine(const QString& path, int rate, int channels, double freq, double amplitude, double seconds,
               SoundFormat format)
{
    const long frames = long(seconds * rate);
    std::vector<float> data(size_t(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[size_t(i * channels + c)] =
                float(amplitude * std::sin(2.0 * M_PI * freq * double(i) / rate));
    return writeFrames(path, rate, channels, format, data);
}

bool writeRamp(const QString& path, int rate, int frames)
{
    std::vector<float> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        data[size_t(i)] = rampValue(i);
    return writeFrames(path, rate, 1, SoundFormat::WavFloat, data);
}

} // namespace kelvaro::test
