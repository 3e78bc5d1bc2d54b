#pragma once
// The air as MP3 through LAME: 44.1 kHz stereo float frames in, constant bit rate MP3 out. One
// thread at a time.

#include <cstddef>
#include <vector>

typedef struct lame_global_struct lame_global_flags;

namespace kelvaro::audio {

class Mp3Encoder
{
public:
    explicit Mp3Encoder(int bitrateKbps);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // False when LAME refused the settings.
    bool ok() const { return m_ok; }
    int bitrate() const { return m_bitrate; }
    // Encodes interleaved stereo frames; the MP3 bytes ready so far (often none for a short
    // block), valid until the next call.
    const std::vector<unsigned char>& encode(const float* frames, size_t n);
    // What LAME still holds, padded out to whole frames; the encoder can go on afterwards.
    const std::vector<unsigned char>& flush();

private:
    lame_global_flags* m_lame = nullptr;
    int m_bitrate;
    bool m_ok = false;
    std::vector<unsigned char> m_out;
};

} // namespace kelvaro::audio
