#pragma once
// One voice of the engine: the state shared between the control side (UI thread, through the
// engine and a VoiceHandle), the voice's feeder (which owns the voice's file and is the only
// writer of its rings) and the output callback. The callback touches only what VoiceState holds;
// the control side and the feeder share the rest under the voice's mutex.

#include "Decoder.h"
#include "audio/realtime/VoiceState.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelvaro::audio {

// Where a new epoch of a voice starts: a frame of the source, or a figure in the units the
// player components use, turned into a frame once the file's format is known.
struct StartPoint
{
    enum class Unit
    {
        Frame,
        DecodedByte, // bytes of decoded sound, as SourceInfo counts them
        Second
    };
    Unit unit = Unit::Frame;
    double value = 0;

    int64_t frameIn(const SourceInfo& info) const;
};

enum class SourceState
{
    Closed,
    Opening,
    Ready,
    Failed
};

// What the control side wants of a voice's file. Each change takes a new serial; the feeder
// brings the voice to the latest one, skipping any it never got to.
struct VoiceRequest
{
    uint32_t serial = 0;
    uint32_t openSerial = 0; // serial of the latest Open or Close
    QString path;            // empty: closed
    StartPoint start;        // where the latest serial's sound starts
    float trim = 1.0f;       // the sound's own gain (its loudness correction), set with Open
    ReadHook hook;
};

// The feeder's answer about the latest Open.
struct VoiceReport
{
    uint32_t openSerial = 0;
    SourceState state = SourceState::Closed;
    SourceInfo info; // frames: the real length, corrected if the file ends elsewhere
    QString error;
};

struct Voice : VoiceState
{
    // --- control side and feeder. mutex guards request, report and stopFeeder, and is never held
    // across a file access, so no control call waits for a slow file.
    std::mutex mutex;
    std::condition_variable changed; // wakes the feeder, and the control side waiting for an open
    VoiceRequest request;
    VoiceReport report;
    bool stopFeeder = false;
    std::atomic<bool> feederBusy{false}; // the feeder is working (perhaps stuck in a read)
    std::atomic<bool> sourceOpen{false}; // the feeder holds a file open
};

inline int64_t StartPoint::frameIn(const SourceInfo& info) const
{
    double frame = value;
    if (unit == Unit::DecodedByte)
        frame = value / double(std::max<int64_t>(1, info.bytesPerFrame()));
    else if (unit == Unit::Second)
        frame = value * info.sampleRate;
    return std::clamp<int64_t>(int64_t(frame), 0, info.frames);
}

} // namespace kelvaro::audio
