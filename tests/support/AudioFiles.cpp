/*
 * Writes test sounds through libsndfile: each writer builds an interleaved float buffer and hands
 * it to writeFrames, which turns the SoundFormat into a libsndfile format code, sets the MP3 bit
 * rate options and reports whether every frame was written. pinkNoise only makes samples and
 * leaves the writing to writeSound, while removeMp3InfoFrame rewrites an MP3 that is already on
 * disk, cutting its first frame when that frame carries a Xing or Info tag.
 */
#include "AudioFiles.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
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
    case SoundFormat::Mp3Vbr:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    // Reached only for a value outside the enum; 0 is not a format code.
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
    // The bit rate mode and level are set on the open handle before any frame is written.
    if (format == SoundFormat::Mp3 || format == SoundFormat::Mp3Vbr) {
        int mode = format == SoundFormat::Mp3 ? SF_BITRATE_MODE_CONSTANT : SF_BITRATE_MODE_VARIABLE;
        double level = format == SoundFormat::Mp3 ? 0.444 : 0.2; // 192 kbps; VBR around 190 kbps
        sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Samples are divided into frames, so 10 stereo samples make 5 frames; a trailing partial
    // frame is dropped.
    const sf_count_t frames = sf_count_t(data.size()) / channels;
    // Succeeds only when libsndfile reports every frame written; the file is closed either way.
    const bool ok = sf_writef_float(f, data.data(), frames) == frames;
    sf_close(f);
    return ok;
}
} // namespace

bool writeSound(const QString& path, int rate, int channels, const std::vector<float>& frames,
                SoundFormat format)
{
    return writeFrames(path, rate, channels, format, frames);
}

std::vector<float> pinkNoise(int channels, long frames, float peak, uint32_t seed)
{
    std::vector<float> out(size_t(frames * channels));
    // A zero seed becomes 1, because a xorshift state of 0 stays 0 forever.
    uint32_t state = seed ? seed : 1;
    float biggest = 0.0f;
    // The generator state carries over from one channel to the next, so the noise depends on the
    // channel count as well as the seed.
    for (int c = 0; c < channels; ++c) {
        // Paul Kellet's economy filter over white noise from a xorshift generator.
        double b0 = 0, b1 = 0, b2 = 0;
        for (long i = 0; i < frames; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Maps the 32-bit state onto [-1, 1): 0 gives -1 and 2^31 gives 0.
            const double white = double(state) / 2147483648.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            const float v = float(b0 + b1 + b2 + white * 0.1848);
            // Frame i of channel c sits at i * channels + c, so frame 3 of the right channel in
            // stereo is index 7.
            out[size_t(i * channels + c)] = v;
            biggest = std::max(biggest, std::fabs(v));
        }
    }
    // Scaling by the largest magnitude makes that sample exactly peak; the clamp stops rounding
    // from overshooting it.
    for (float& v : out)
        v = std::clamp(v / biggest * peak, -peak, peak);
    return out;
}

bool removeMp3InfoFrame(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    f.close();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Requires at least 200 bytes and a frame sync at the start: all bits of the first byte and
    // the top three bits of the second byte set.
    if (bytes.size() < 200 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    // MPEG-1 layer III only (what libsndfile writes at 44.1 kHz): 144 * bitrate / rate + padding.
    static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[4] = {44100, 48000, 32000, 0};
    // The bit rate index is in the top four bits of the third byte and the sample rate index in
    // the next two.
    const int bitrate = kbps[b[2] >> 4] * 1000, rate = rates[(b[2] >> 2) & 3];
    if (((b[1] >> 3) & 3) != 3 || ((b[1] >> 1) & 3) != 1 || bitrate == 0 || rate == 0)
        return false;
    // For example, 192 kbps at 44100 Hz without padding gives 144 * 192000 / 44100 = 626 bytes,
    // since integer division drops the fraction.
    const int size = 144 * bitrate / rate + ((b[2] >> 1) & 1);
    // Mono frames have 17 bytes of side information and the others 32, so in stereo the tag begins
    // at offset 36, after the 4-byte header.
    const int side = (b[3] >> 6) == 3 ? 17 : 32;
    const QByteArray tag = bytes.mid(4 + side, 4);
    if (tag != "Xing" && tag != "Info")
        return false;
    bytes.remove(0, size);
    // The file is reopened truncated and rewritten without its first frame; a short write returns
    // false.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool writeSine(const QString& path, int rate, int channels, double freq, double amplitude, double seconds,
               SoundFormat format)
{
    // The frame count is truncated, so 1.5 s at 44100 Hz gives 66150 frames, and every channel
    // gets the same sample.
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
    // A float WAV keeps each rampValue exactly, so a reader can tell a sample's frame number,
    // modulo 100000, from its value.
    std::vector<float> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        data[size_t(i)] = rampValue(i);
    return writeFrames(path, rate, 1, SoundFormat::WavFloat, data);
}

} // namespace kelvaro::test
