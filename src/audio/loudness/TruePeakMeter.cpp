#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvaro::audio {

namespace {
constexpr int kFilterTaps = 49;

// The windowed sinc's tap j of the whole (upsampled) filter.
double tap(int j, int factor)
{
    const double m = double(j) - double(kFilterTaps - 1) / 2.0;
    double c = 1.0;
    if (std::fabs(m) > 1e-9) {
        const double a = m * M_PI / factor;
        c = std::sin(a) / a;
    }
    return c * 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (kFilterTaps - 1)));
}

// The largest |y| over the block's interpolated points. x is the block; the Taps - 1 samples before
// it are its history. The loop over samples vectorises: every tap is unrolled into it.
template <int Phases, int Taps> float interpolatedPeak(const float* x, size_t n, const float* coeffs)
{
    float c[Phases][Taps];
    std::copy(coeffs, coeffs + Phases * Taps, &c[0][0]);
    float top = 0;
    for (size_t i = 0; i < n; ++i) {
#pragma GCC unroll 4
        for (int p = 0; p < Phases; ++p) {
            float acc = 0;
#pragma GCC unroll 24
            for (int t = 0; t < Taps; ++t)
                acc += c[p][t] * x[ptrdiff_t(i) - t];
            top = std::max(top, std::fabs(acc));
        }
    }
    return top;
}
} // namespace

TruePeakMeter::TruePeakMeter(int rate, int channels)
    : m_channels(std::max(channels, 1)), m_factor(rate < 96000    ? 4
                                                  : rate < 192000 ? 2
                                                                  : 1)
{
    if (m_factor == 1)
        return;
    // Phase 0 of the filter is the sample itself (the sinc's zeros fall on every other tap): the
    // sample peak covers it. Phase f, tap t is the whole filter's tap t * factor + f.
    m_taps = (kFilterTaps - 2) / m_factor + 1;
    m_coeffs.assign(size_t(m_factor - 1) * size_t(m_taps), 0.0f);
    double gain = 0;
    for (int f = 1; f < m_factor; ++f) {
        double sum = 0;
        for (int t = 0; t < m_taps; ++t) {
            const int j = t * m_factor + f;
            if (j >= kFilterTaps)
                continue;
            const float c = float(tap(j, m_factor));
            m_coeffs[size_t(f - 1) * size_t(m_taps) + size_t(t)] = c;
            sum += std::fabs(double(c));
        }
        gain = std::max(gain, sum);
    }
    // Rounded up past what float sums can add to the exact bound, so a passed-over block never
    // holds a point the interpolation would have found above the peak.
    m_gain = float(gain * (1.0 + 1e-4));
    m_x.assign(size_t(m_channels) * (size_t(m_taps) - 1 + kBlock), 0.0f);
}

void TruePeakMeter::add(const float* frames, size_t count)
{
    const size_t history = m_taps > 0 ? size_t(m_taps) - 1 : 0;
    const size_t stride = history + kBlock;
    const size_t channels = size_t(m_channels);
    while (count > 0) {
        const size_t n = std::min(count, kBlock);
        for (size_t ch = 0; ch < channels; ++ch) {
            if (m_factor == 1) {
                float top = 0;
                for (size_t i = 0; i < n; ++i)
                    top = std::max(top, std::fabs(frames[i * channels + ch]));
                m_samplePeak = std::max(m_samplePeak, top);
                continue;
            }
            float* x = m_x.data() + ch * stride;
            float* block = x + history;
            float top = 0;
            for (size_t i = 0; i < n; ++i) {
                const float v = frames[i * channels + ch];
                block[i] = v;
                top = std::max(top, std::fabs(v));
            }
            m_samplePeak = std::max(m_samplePeak, top);
            m_peak = std::max(m_peak, m_samplePeak);
            float seen = top;
            for (size_t i = 0; i < history; ++i)
                seen = std::max(seen, std::fabs(x[i]));
            if (!m_skipping || m_gain * seen > m_peak) {
                const float p = m_factor == 4 ? interpolatedPeak<3, 12>(block, n, m_coeffs.data())
                                              : interpolatedPeak<1, 24>(block, n, m_coeffs.data());
                m_peak = std::max(m_peak, p);
            }
            std::memmove(x, x + n, history * sizeof(float));
        }
        m_peak = std::max(m_peak, m_samplePeak);
        frames += n * channels;
        count -= n;
    }
}

} // namespace kelvaro::audio
