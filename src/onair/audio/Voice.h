#pragma once
// One voice of the engine: the state shared between the control side (UI thread), the decoder
// thread and the output callback. The callback touches only the atomics and the ring.

#include "Decoder.h"
#include "RingBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kelvaro::audio {

struct Voice
{
    static constexpr size_t kRingFrames = 32768; // ~0.75 s at 44.1 kHz, each of two

    Voice() : rings{StereoRing(kRingFrames), StereoRing(kRingFrames)} {}

    // --- allocation (control side)
    std::atomic<bool> inUse{false};

    // --- source, guarded by mutex (control side and decoder thread; never the callback)
    std::mutex mutex;
    std::unique_ptr<Decoder> decoder;
    int64_t pendingSeek = -1;      // source frame the decoder moves to before writing again
    bool releaseWhenEnded = false; // free the file once the sound has ended
    SourceInfo info;               // copy for the control side

    // --- data path
    // Two rings: a new sound or position (a flush) goes to the ring the callback is not reading,
    // so the decoder can fill it at once while the callback still holds the old one. Control
    // (holding the mutex, so the decoder is not writing) picks the ring, notes its write index in
    // flushMark and bumps flushRequest; the callback switches rings, empties the one it leaves,
    // drops what came before the mark and acknowledges. Data written after the mark is kept.
    StereoRing rings[2];
    int producerRing = 0;          // guarded by mutex
    std::atomic<int> flushRing{0}; // the ring of the latest request
    std::atomic<size_t> flushMark{0};
    std::atomic<uint32_t> flushRequest{0};
    std::atomic<uint32_t> flushAck{0};
    std::atomic<uint32_t> eofEpoch{UINT32_MAX}; // epoch whose data has been written to the end
    std::atomic<int64_t> startFrame{0};         // source frame at which the current epoch starts
    std::atomic<int> sourceRate{kEngineRate};
    std::atomic<int64_t> lengthFrames{0};

    // --- control
    std::atomic<bool> playing{false};
    std::atomic<float> gain{1.0f}; // target; ramped by the callback
    std::atomic<float> panLeft{1.0f};
    std::atomic<float> panRight{1.0f};
    std::atomic<int64_t> autoFadeFrames{0}; // >0: ramp to silence over this many output frames, then end
    std::atomic<uint32_t> autoFadeSerial{0};

    // --- published by the callback
    std::atomic<int64_t> position{0}; // source frames
    std::atomic<bool> ended{false};
    std::atomic<float> peakLeft{0.0f};
    std::atomic<float> peakRight{0.0f};
    std::atomic<uint64_t> underruns{0};
    std::atomic<uint64_t> framesPlayed{0}; // output frames since the voice was taken

    // --- callback-local
    int consumerRing = 0;
    uint32_t seenFlush = 0;
    int64_t consumed = 0; // output frames of the current epoch
    float currentGain = 0.0f, currentLeft = 1.0f, currentRight = 1.0f;
    uint32_t seenFadeSerial = 0;
    int64_t fadeTotal = 0, fadeDone = 0;
};

} // namespace kelvaro::audio
