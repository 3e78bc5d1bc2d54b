#pragma once
// Where the engine's mix goes: a sound card through PortAudio, or the null output. An output
// calls the render function from its own thread (or, for the hand-pumped null output, from the
// caller's) with a buffer of interleaved stereo float frames to fill.

#include <QString>

#include <cstddef>
#include <functional>

namespace kelvaro::audio {

class AudioOutput
{
public:
    using Render = std::function<void(float* out, size_t frames)>;
    virtual ~AudioOutput() = default;
    // Starts calling render; false, the reason in error, when the output cannot be opened.
    virtual bool start(Render render, QString* error = nullptr) = 0;
    virtual void stop() = 0;
    virtual int periodFrames() const = 0;
    virtual QString name() const = 0;
    // True when nothing is heard (the null output).
    virtual bool isNull() const { return false; }
};

} // namespace kelvaro::audio
