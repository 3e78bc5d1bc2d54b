#pragma once
// A copy of the air mix as it leaves the limiter, for a reader on another thread (the stream's
// encoder). The output callback pushes each block into a lock-free ring and never waits: what does
// not fit, because the reader fell behind, is dropped and counted. One writer, one reader.

#include "RingBuffer.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kelvaro::audio {

class AirTap
{
public:
    // About three seconds of air.
    static constexpr size_t kDefaultFrames = size_t(1) << 17;

    explicit AirTap(size_t capacityFrames = kDefaultFrames) : m_ring(capacityFrames)
    {
        // Touch every page now, so the output callback never faults one in.
        const std::vector<float> zeros(4096 * 2, 0.0f);
        while (m_ring.writable() > 0)
            m_ring.write(zeros.data(), std::min<size_t>(4096, m_ring.writable()));
        m_ring.discardTo(m_ring.writeIndex());
    }

    // Output thread.
    void push(const float* frames, size_t n)
    {
        const size_t written = m_ring.write(frames, n);
        if (written < n)
            m_dropped.fetch_add(n - written, std::memory_order_relaxed);
    }

    // Reader thread: up to n frames of the air, oldest first.
    size_t read(float* frames, size_t n) { return m_ring.read(frames, n); }
    size_t available() const { return m_ring.readable(); }
    size_t capacity() const { return m_ring.capacity(); }
    // Frames the reader never got because it fell behind. Any thread.
    uint64_t droppedFrames() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    StereoRing m_ring;
    std::atomic<uint64_t> m_dropped{0};
};

} // namespace kelvaro::audio
