#pragma once
// Lock-free single-producer/single-consumer ring of interleaved stereo float frames. The voice's
// feeder writes, the output callback reads; neither allocates after construction.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

namespace kelvaro::audio {

class StereoRing
{
public:
    // capacityFrames is rounded up to a power of two.
    explicit StereoRing(size_t capacityFrames)
    {
        size_t c = 1;
        while (c < capacityFrames)
            c <<= 1;
        m_capacity = c;
        // Left uninitialised: nothing is read before it is written, and a voice never used never
        // touches its pages (an engine holds 48 rings).
        m_data.reset(new float[c * 2]);
    }

    size_t capacity() const { return m_capacity; }
    size_t readable() const
    {
        return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
    }
    size_t writable() const
    {
        return m_capacity -
               (m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
    }

    // Producer side.
    size_t write(const float* frames, size_t n)
    {
        n = std::min(n, writable());
        const size_t w = m_write.load(std::memory_order_relaxed);
        copyIn(w, frames, n);
        m_write.store(w + n, std::memory_order_release);
        return n;
    }

    // Producer side: the contiguous free run at the write position (up to the wrap), to be
    // filled in place and then published with commit().
    float* writeRun(size_t& frames)
    {
        const size_t w = m_write.load(std::memory_order_relaxed);
        const size_t at = w & (m_capacity - 1);
        frames = std::min(writable(), m_capacity - at);
        return &m_data[at * 2];
    }
    void commit(size_t n)
    {
        m_write.store(m_write.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }

    // Consumer side: copies up to n frames out.
    size_t read(float* frames, size_t n)
    {
        n = std::min(n, readable());
        const size_t r = m_read.load(std::memory_order_relaxed);
        const size_t at = r & (m_capacity - 1);
        const size_t first = std::min(n, m_capacity - at);
        std::memcpy(frames, &m_data[at * 2], first * 2 * sizeof(float));
        std::memcpy(frames + first * 2, &m_data[0], (n - first) * 2 * sizeof(float));
        m_read.store(r + n, std::memory_order_release);
        return n;
    }

    // Consumer side: up to n readable frames in place, as two runs (the second after the wrap);
    // consume() then releases what was used.
    void peek(size_t n, const float*& first, size_t& firstFrames, const float*& second,
              size_t& secondFrames) const
    {
        n = std::min(n, readable());
        const size_t at = m_read.load(std::memory_order_relaxed) & (m_capacity - 1);
        firstFrames = std::min(n, m_capacity - at);
        secondFrames = n - firstFrames;
        first = &m_data[at * 2];
        second = &m_data[0];
    }
    void consume(size_t n)
    {
        m_read.store(m_read.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }

    // Producer side (or whoever holds the producer's role): the count of frames written so far.
    size_t writeIndex() const { return m_write.load(std::memory_order_acquire); }

    // Consumer side: drops what was written before mark (an earlier writeIndex()), keeping
    // anything written since.
    void discardTo(size_t mark)
    {
        const size_t r = m_read.load(std::memory_order_relaxed);
        if (mark - r <= m_capacity && mark != r) // mark is ahead of the read position
            m_read.store(mark, std::memory_order_release);
    }

private:
    void copyIn(size_t w, const float* frames, size_t n)
    {
        const size_t at = w & (m_capacity - 1);
        const size_t first = std::min(n, m_capacity - at);
        std::memcpy(&m_data[at * 2], frames, first * 2 * sizeof(float));
        std::memcpy(&m_data[0], frames + first * 2, (n - first) * 2 * sizeof(float));
    }

    size_t m_capacity = 0;
    std::unique_ptr<float[]> m_data;
    std::atomic<size_t> m_write{0};
    std::atomic<size_t> m_read{0};
};

} // namespace kelvaro::audio
