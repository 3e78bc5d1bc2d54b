#include "Mp3Encoder.h"

#include "audio/Decoder.h"

#include <lame/lame.h>

namespace kelvaro::audio {

Mp3Encoder::Mp3Encoder(int bitrateKbps) : m_lame(lame_init()), m_bitrate(bitrateKbps)
{
    if (!m_lame)
        return;
    lame_set_in_samplerate(m_lame, kEngineRate);
    lame_set_out_samplerate(m_lame, kEngineRate);
    lame_set_num_channels(m_lame, 2);
    lame_set_mode(m_lame, JOINT_STEREO);
    lame_set_brate(m_lame, bitrateKbps);
    // 5: LAME's "good" speed/quality trade, a few percent of a core for a live stream.
    lame_set_quality(m_lame, 5);
    lame_set_write_id3tag_automatic(m_lame, 0);
    lame_set_bWriteVbrTag(m_lame, 0); // a live stream has no end to describe
    m_ok = lame_init_params(m_lame) >= 0;
}

Mp3Encoder::~Mp3Encoder()
{
    if (m_lame)
        lame_close(m_lame);
}

const std::vector<unsigned char>& Mp3Encoder::encode(const float* frames, size_t n)
{
    m_out.clear();
    if (!m_ok || n == 0)
        return m_out;
    // LAME's own worst case: 1.25 × samples + 7200.
    m_out.resize(n + n / 4 + 7200);
    const int bytes =
        lame_encode_buffer_interleaved_ieee_float(m_lame, frames, int(n), m_out.data(), int(m_out.size()));
    m_out.resize(bytes > 0 ? size_t(bytes) : 0);
    return m_out;
}

const std::vector<unsigned char>& Mp3Encoder::flush()
{
    m_out.clear();
    if (!m_ok)
        return m_out;
    m_out.resize(7200);
    const int bytes = lame_encode_flush_nogap(m_lame, m_out.data(), int(m_out.size()));
    m_out.resize(bytes > 0 ? size_t(bytes) : 0);
    return m_out;
}

} // namespace kelvaro::audio
