#pragma once
// Dead air as the mixer sees it: how many output frames went by with no voice sounding, how many
// of those had a voice playing that had nothing to give (an underrun), and how long the silence
// lasts now and lasted at most. The output callback counts (count(): atomics only, no lock, no
// allocation); any thread reads. The callback is the only writer: a reset is asked for with a
// serial and carried out by the callback at its next block, and until then the figures read 0.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelvaro::audio {

class SilenceMeter
{
public:
    // Output thread: a block of frames whose first sounding frames had a voice sounding and the
    // rest none (voices always sound from the start of a block: a voice that stops giving, at its
    // end or run dry, stops for the rest of it). starved: a voice played without sounding in the
    // silent part.
    void count(size_t frames, size_t sounding, bool starved)
    {
        const uint32_t asked = m_resetAsked.load(std::memory_order_acquire);
        if (asked != m_resetDone) {
            m_silent = m_underrun = m_run = m_longest = 0;
            m_resetDone = asked;
        }
        const uint64_t silent = frames - std::min(sounding, frames);
        m_silent += silent;
        if (starved)
            m_underrun += silent;
        m_run = sounding > 0 ? silent : m_run + silent;
        m_longest = std::max(m_longest, m_run);
        m_silentOut.store(m_silent, std::memory_order_relaxed);
        m_underrunOut.store(m_underrun, std::memory_order_relaxed);
        m_runOut.store(m_run, std::memory_order_relaxed);
        m_longestOut.store(m_longest, std::memory_order_relaxed);
        m_resetDoneOut.store(asked, std::memory_order_release);
    }

    // Any thread.
    uint64_t silentFrames() const { return read(m_silentOut); }
    uint64_t underrunFrames() const { return read(m_underrunOut); }
    uint64_t silentRun() const { return read(m_runOut); }
    uint64_t longestSilentRun() const { return read(m_longestOut); }
    void reset() { m_resetAsked.fetch_add(1, std::memory_order_acq_rel); }

private:
    uint64_t read(const std::atomic<uint64_t>& figure) const
    {
        // A figure published with the latest reset done is from after it.
        const uint32_t done = m_resetDoneOut.load(std::memory_order_acquire);
        const uint64_t value = figure.load(std::memory_order_relaxed);
        return m_resetAsked.load(std::memory_order_acquire) == done ? value : 0;
    }

    // Output thread only.
    uint64_t m_silent = 0, m_underrun = 0, m_run = 0, m_longest = 0;
    uint32_t m_resetDone = 0;

    std::atomic<uint32_t> m_resetAsked{0};
    std::atomic<uint32_t> m_resetDoneOut{0};
    std::atomic<uint64_t> m_silentOut{0};
    std::atomic<uint64_t> m_underrunOut{0};
    std::atomic<uint64_t> m_runOut{0};
    std::atomic<uint64_t> m_longestOut{0};
};

} // namespace kelvaro::audio
