#pragma once
// The air bus's ceiling: a look-ahead peak limiter. Everything passes through a short delay; when a
// frame ahead would go over full scale, the gain ramps down over the look-ahead so that the frame
// leaves exactly at the ceiling, then recovers linearly over the release. Both channels share
// one gain (the stereo image stays). What never goes over passes bit for bit, only delayed, so a
// single song at its recorded level is untouched; two songs crossfading are limited, never
// clipped to a square wave. Runs in the output callback: no allocation after construction.

#include <array>
#include <cstddef>
#include <vector>

namespace kelvaro::audio {

class Limiter
{
public:
    static constexpr float kCeiling = 1.0f;
    static constexpr size_t kLookAhead = 88;       // frames (2 ms): the engine's added latency
    static constexpr size_t kReleaseFrames = 6615; // 150 ms from silence back to unity gain

    explicit Limiter(size_t maxBlock);

    // Where the next block of up to maxBlock frames is to be mixed (interleaved stereo).
    float* input() { return m_line.data() + kLookAhead * 2; }
    // Writes frames frames to out: the input of kLookAhead frames ago, limited.
    void process(float* out, size_t frames);

    // The gain applied to the last frame written (1 when not limiting).
    float gain() const { return m_gain; }

private:
    void limit(float* out, size_t frames);

    std::vector<float> m_line; // kLookAhead frames of history, then the block being mixed
    // The smallest gain any frame in the look-ahead window needs (a monotonic queue of frame
    // numbers and gains), its running average over the window, and the gain applied.
    struct Need
    {
        size_t frame;
        float gain;
    };
    static constexpr size_t kQueue = 128; // > kLookAhead, a power of two
    std::array<Need, kQueue> m_queue{};
    size_t m_head = 0, m_tail = 0;
    std::array<float, kLookAhead + 1> m_window{};
    size_t m_windowAt = 0;
    double m_windowSum = kLookAhead + 1;
    float m_gain = 1.0f;
    size_t m_frame = 0;
    size_t m_sinceOver = kLookAhead + 1; // frames since one needed less than unity
};

} // namespace kelvaro::audio
