/*
 * Filters each chunk through the two K-weighting biquads, one channel pair at a time. The weighted
 * squares are summed into 100 ms sub-blocks, and each run of four consecutive sub-blocks becomes a
 * 400 ms block energy, kept if it passes the absolute gate. integratedLufs() then applies the
 * relative gate over the kept blocks. Filter state and the sub-block window carry on across add()
 * calls.
 */
#include "IntegratedLoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::audio {

namespace {
// The absolute gate (-70 LUFS) as a mean square.
const double kAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
// At most this many frames between flushes of vanishing filter state: silence after sound must not
// leave the filters working on subnormal numbers.
constexpr size_t kFlushFrames = 1024;

// Mono weighs 2.0 so that it counts for both sides. Surrounds weigh 1.41, the fourth of six
// channels weighs 0, and channels past six weigh 0.
double channelWeight(int channel, int channels)
{
    static constexpr double kSix[] = {1.0, 1.0, 1.0, 0.0, 1.41, 1.41};
    if (channels == 1)
        return 2.0;
    if (channels == 4)
        return channel < 2 ? 1.0 : 1.41;
    if (channels == 5)
        return channel < 3 ? 1.0 : 1.41;
    return channel < 6 ? kSix[channel] : 0.0;
}
} // namespace

IntegratedLoudnessMeter::IntegratedLoudnessMeter(int rate, int channels)
    : m_channels(std::max(channels, 1)), m_subBlockFrames(size_t((std::max(rate, 1) + 5) / 10))
{
    // The shelf and the high pass at the sound's own rate.
    const double fs = std::max(rate, 1);
    double f0 = 1681.974450955533, q = 0.7071752369554196;
    const double gainDb = 3.999843853973347;
    double k = std::tan(M_PI * f0 / fs);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    m_shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
               2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(M_PI * f0 / fs);
    a0 = 1.0 + k / q + k * k;
    m_highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};

    // Channels pair up two to a lane pair. An odd last channel is read into both lanes, and the
    // second lane's weight of 0 keeps it from counting twice.
    for (int c = 0; c < m_channels; c += 2) {
        const bool lone = c + 1 == m_channels;
        m_pairs.push_back({size_t(c), size_t(lone ? c : c + 1)});
        m_pairWeights.push_back(channelWeight(c, m_channels));
        m_pairWeights.push_back(lone ? 0.0 : channelWeight(c + 1, m_channels));
    }
}

void IntegratedLoudnessMeter::add(const float* frames, size_t count)
{
    while (count > 0) {
        // Each step stops at the sub-block's end and after at most kFlushFrames. At 48 kHz, an
        // 8192-frame chunk runs as 1024 four times, then 704 to close the sub-block, then the
        // rest.
        const size_t n = std::min({count, m_subBlockFrames - m_inSubBlock, kFlushFrames});
        filter(frames, n);
        frames += n * size_t(m_channels);
        count -= n;
        m_inSubBlock += n;
        if (m_inSubBlock < m_subBlockFrames)
            continue;
        // A 100 ms sub-block is complete: from the fourth on, each closes a 400 ms block.
        std::copy(m_lastSubBlocks + 1, m_lastSubBlocks + 4, m_lastSubBlocks);
        m_lastSubBlocks[3] = m_subBlockSum;
        m_subBlockSum = 0;
        m_inSubBlock = 0;
        // The first three sub-blocks only fill the window; from the fourth on, successive blocks
        // overlap by 300 ms.
        if (++m_subBlocks < 4)
            continue;
        // Dividing the four weighted sums by their frame count gives the block's weighted mean
        // square.
        const double energy =
            (m_lastSubBlocks[0] + m_lastSubBlocks[1] + m_lastSubBlocks[2] + m_lastSubBlocks[3]) /
            double(4 * m_subBlockFrames);
        if (energy >= kAbsoluteGate)
            m_blocks.push_back(energy);
    }
}

void IntegratedLoudnessMeter::filter(const float* frames, size_t count)
{
    const size_t channels = size_t(m_channels);
    const Biquad s = m_shelf, h = m_highPass;
    for (size_t p = 0; p < m_pairs.size(); ++p) {
        Pair& pair = m_pairs[p];
        Lanes x1 = pair.x1, x2 = pair.x2, y1 = pair.y1, y2 = pair.y2, z1 = pair.z1, z2 = pair.z2;
        Lanes squares{};
        const float* in = frames;
        for (size_t i = 0; i < count; ++i, in += channels) {
            const Lanes x = {double(in[pair.first]), double(in[pair.second])};
            // Feedback of the last output added last: the only sum that waits for it.
            const Lanes y = (s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a2 * y2) - s.a1 * y1;
            const Lanes z = (h.b0 * y + h.b1 * y1 + h.b2 * y2 - h.a2 * z2) - h.a1 * z1;
            squares += z * z;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            z2 = z1;
            z1 = z;
        }
        const auto flush = [](Lanes& v) {
            for (int l = 0; l < 2; ++l)
                if (std::fabs(v[l]) < 1e-20)
                    v[l] = 0;
        };
        // Values under 1e-20 are zeroed once per call, and add() keeps each call to at most
        // kFlushFrames frames.
        for (Lanes* v : {&x1, &x2, &y1, &y2, &z1, &z2})
            flush(*v);
        pair.x1 = x1;
        pair.x2 = x2;
        pair.y1 = y1;
        pair.y2 = y2;
        pair.z1 = z1;
        pair.z2 = z2;
        m_subBlockSum += m_pairWeights[2 * p] * squares[0] + m_pairWeights[2 * p + 1] * squares[1];
    }
}

double IntegratedLoudnessMeter::integratedLufs() const
{
    if (m_blocks.empty())
        return -std::numeric_limits<double>::infinity();
    double sum = 0;
    for (const double e : m_blocks)
        sum += e;
    // The relative gate is a tenth of the mean block energy, 10 LU under it.
    const double relativeGate = sum / double(m_blocks.size()) * 0.1;
    double gated = 0;
    size_t n = 0;
    for (const double e : m_blocks)
        if (e >= relativeGate) {
            gated += e;
            ++n;
        }
    // The 0.691 matches the offset folded into kAbsoluteGate, so a mean square exactly at that
    // gate reads -70.
    return n == 0 ? -std::numeric_limits<double>::infinity() : 10.0 * std::log10(gated / double(n)) - 0.691;
}

} // namespace kelvaro::audio
