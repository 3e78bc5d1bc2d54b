#pragma once
// How long the air bus has been quiet: the output frame where the current run of samples below a
// level began, and the frames output so far. The output callback measures (count(): atomics
// only, scanning a loud block from its end stops at its last loud sample); any thread reads and
// sets the level. Unlike the dead-air count, a voice playing silence or a whisper is quiet here.

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kelvaro::audio {

class QuietMeter
{
public:
    // Any thread: the level (dBFS) at or above which a sample is heard.
    void setThresholdDb(double db)
    {
        m_threshold.store(float(std::pow(10.0, db / 20.0)), std::memory_order_relaxed);
    }

    // Any thread: a silence watchdog starts or stops reading the meter. While none does, a block
    // is counted as heard without being looked at.
    void watch(bool on) { m_watchers.fetch_add(on ? 1 : -1, std::memory_order_relaxed); }

    // Output thread: a block of interleaved stereo as it leaves for the output.
    void count(const float* out, size_t frames)
    {
        if (m_watchers.load(std::memory_order_relaxed) <= 0) {
            m_frames += frames;
            m_quietSince.store(m_frames, std::memory_order_relaxed);
            m_framesOut.store(m_frames, std::memory_order_release);
            return;
        }
        const float threshold = m_threshold.load(std::memory_order_relaxed);
        // Back from the end eight frames at a time (a loop that vectorises: a quiet block costs
        // little), then sample by sample within the eight that hold the last loud one.
        size_t i = frames;
        while (i >= kStep) {
            const float* p = out + 2 * (i - kStep);
            float peak = 0.0f;
            for (size_t k = 0; k < 2 * kStep; ++k) {
                const float a = std::fabs(p[k]);
                peak = peak > a ? peak : a;
            }
            if (peak >= threshold)
                break;
            i -= kStep;
        }
        while (i > 0 && std::fabs(out[2 * i - 2]) < threshold && std::fabs(out[2 * i - 1]) < threshold)
            --i;
        if (i > 0)
            m_quietSince.store(m_frames + i, std::memory_order_relaxed);
        m_frames += frames;
        m_framesOut.store(m_frames, std::memory_order_release);
    }

    // Any thread: frames output so far, and the frame at which the quiet going on now began (the
    // frames output when the air is heard now).
    uint64_t framesOut() const { return m_framesOut.load(std::memory_order_acquire); }
    uint64_t quietSince() const { return m_quietSince.load(std::memory_order_relaxed); }

private:
    static constexpr size_t kStep = 8;

    uint64_t m_frames = 0;                      // output thread only
    std::atomic<float> m_threshold{0.0031623f}; // -50 dBFS
    std::atomic<int> m_watchers{0};
    std::atomic<uint64_t> m_framesOut{0};
    std::atomic<uint64_t> m_quietSince{0};
};

} // namespace kelvaro::audio
