#pragma once
// What the output callback shares with the rest of a voice: the command word, the gains, the two
// rings the feeder fills, and what the callback publishes back (position, end, peaks). Atomics and
// rings only; the control side and the feeder keep the rest of the voice (Voice) beside it.

#include "EngineRate.h"
#include "RingBuffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelvaro::audio {

struct VoiceState
{
    static constexpr size_t kRingFrames = 32768; // ~0.75 s at 44.1 kHz, each of two

    VoiceState() : rings{StereoRing(kRingFrames), StereoRing(kRingFrames)} {}

    // The command word: the latest request serial << 1 | playing. Control writes it; the callback
    // clears the playing bit at a sound's end only while the serial is unchanged, so a later
    // Open, seek or Play is never undone by the end of what came before.
    static constexpr uint32_t serialOf(uint64_t command) { return uint32_t(command >> 1); }
    static constexpr bool playingOf(uint64_t command) { return command & 1; }
    static constexpr uint64_t commandOf(uint32_t serial, bool playing)
    {
        return uint64_t(serial) << 1 | playing;
    }
    bool isPlaying() const { return playingOf(command.load(std::memory_order_acquire)); }
    // The output does not yet play what was last asked for (a new file or position).
    bool halted() const
    {
        return serialOf(command.load(std::memory_order_acquire)) != flushAck.load(std::memory_order_acquire);
    }

    // --- allocation (control side)
    std::atomic<bool> inUse{false};

    // --- control
    std::atomic<uint64_t> command{0};
    std::atomic<int64_t> requestedFrame{0}; // where the latest request starts, -1 not yet known
    std::atomic<float> gain{1.0f};          // target; ramped by the callback
    std::atomic<float> panLeft{1.0f};
    std::atomic<float> panRight{1.0f};
    std::atomic<int64_t> autoFadeFrames{0}; // >0: ramp to silence over this many output frames, then end
    std::atomic<uint32_t> autoFadeSerial{0};
    std::atomic<bool> releaseWhenEnded{false}; // the feeder frees the file once the sound has ended

    // --- data path, written by the feeder
    // Two rings: each request starts a new epoch in the ring the callback is not reading, so the
    // feeder can fill it at once while the callback still holds the old one. The feeder picks the
    // ring, notes its write index in flushMark and publishes the request's serial in flushRequest;
    // the callback switches rings, empties the one it leaves, drops what came before the mark and
    // acknowledges. Data written after the mark is kept.
    StereoRing rings[2];
    int producerRing = 0; // feeder only
    std::atomic<int> flushRing{0};
    std::atomic<size_t> flushMark{0};
    std::atomic<uint32_t> flushRequest{0};
    std::atomic<uint32_t> flushAck{0};
    std::atomic<uint32_t> eofEpoch{UINT32_MAX}; // epoch whose data has been written to the end
    std::atomic<int64_t> startFrame{0};         // source frame at which the published epoch starts
    std::atomic<int> sourceRate{kEngineRate};
    std::atomic<int64_t> lengthFrames{0};
    std::atomic<float> epochTrim{1.0f}; // the published epoch's trim, taken at its first frame

    // --- published by the callback (ended, underruns and framesPlayed are cleared by the control
    // side: ended with every request, the counters when the voice is taken)
    std::atomic<int64_t> position{0}; // source frames
    std::atomic<bool> ended{false};
    std::atomic<float> peakLeft{0.0f};
    std::atomic<float> peakRight{0.0f};
    std::atomic<uint64_t> underruns{0};    // blocks that ran dry after the sound had started
    std::atomic<uint64_t> framesPlayed{0}; // output frames mixed since the voice was taken

    // --- callback-local
    int consumerRing = 0;
    uint32_t seenFlush = 0;
    int64_t consumed = 0; // output frames of the current epoch
    float currentGain = 0.0f, currentLeft = 1.0f, currentRight = 1.0f;
    float trim = 1.0f; // the epoch's trim: a fixed factor, never ramped
    uint32_t seenFadeSerial = 0;
    int64_t fadeTotal = 0, fadeDone = 0;
};

} // namespace kelvaro::audio
