#include "Limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvaro::audio {

namespace {
constexpr float kReleaseStep = 1.0f / float(Limiter::kReleaseFrames);
constexpr size_t kWindow = Limiter::kLookAhead + 1;
} // namespace

Limiter::Limiter(size_t maxBlock) : m_line((kLookAhead + maxBlock) * 2, 0.0f)
{
    m_window.fill(1.0f);
}

void Limiter::process(float* out, size_t frames)
{
    const float* in = input();
    float peak = 0.0f;
    for (size_t i = 0; i < frames * 2; ++i) {
        const float a = std::fabs(in[i]);
        peak = peak > a ? peak : a;
    }
    // Nothing over the ceiling ahead and nothing still being recovered from: a plain delay.
    if (peak <= kCeiling && m_gain == 1.0f && m_sinceOver > 2 * kLookAhead) {
        std::memcpy(out, m_line.data(), frames * 2 * sizeof(float));
        m_frame += frames;
        m_sinceOver += frames;
    } else {
        limit(out, frames);
    }
    std::memmove(m_line.data(), m_line.data() + frames * 2, kLookAhead * 2 * sizeof(float));
}

void Limiter::limit(float* out, size_t frames)
{
    constexpr size_t mask = kQueue - 1;
    const float* in = input();
    const float* delayed = m_line.data();
    for (size_t i = 0; i < frames; ++i) {
        const size_t frame = m_frame++;
        const float peak = std::max(std::fabs(in[i * 2]), std::fabs(in[i * 2 + 1]));
        if (peak > kCeiling) {
            const float need = kCeiling / peak;
            while (m_tail != m_head && m_queue[(m_tail - 1) & mask].gain >= need)
                --m_tail;
            m_queue[m_tail++ & mask] = {frame, need};
            m_sinceOver = 0;
        } else {
            ++m_sinceOver;
        }
        while (m_head != m_tail && m_queue[m_head & mask].frame + kLookAhead < frame)
            ++m_head;
        // The least gain any frame of the window needs, averaged over the window: it reaches a
        // frame's need exactly when that frame leaves the delay, in a straight ramp.
        const float least = m_head != m_tail ? m_queue[m_head & mask].gain : 1.0f;
        m_windowSum += double(least) - double(m_window[m_windowAt]);
        m_window[m_windowAt] = least;
        m_windowAt = m_windowAt + 1 == kWindow ? 0 : m_windowAt + 1;
        if (m_sinceOver > 2 * kLookAhead)
            m_windowSum = double(kWindow); // every entry is unity again: drop rounding drift
        const float target = std::min(1.0f, float(m_windowSum / double(kWindow)));
        m_gain = target < m_gain ? target : std::min(target, m_gain + kReleaseStep);
        out[i * 2] = std::clamp(delayed[i * 2] * m_gain, -kCeiling, kCeiling);
        out[i * 2 + 1] = std::clamp(delayed[i * 2 + 1] * m_gain, -kCeiling, kCeiling);
    }
}

} // namespace kelvaro::audio
