#pragma once
// A voice of an engine, taken from AudioEngine::acquireVoice() and held for as long as the handle
// lives: destroying or resetting it closes the voice's file and gives the voice back. The players
// (QDX, MediaGraph) steer and read their voices only through it. UI thread; no call touches a
// file (the voice's feeder does that), and only open() may wait, up to AudioEngine::kOpenWait.
//
// A handle must go before its engine: its holders keep the engine's shared_ptr declared ahead of
// their handles.

#include "Voice.h"

#include <QString>

#include <cstdint>

namespace kelvaro::audio {

class AudioEngine;

class VoiceHandle
{
public:
    VoiceHandle() = default;
    ~VoiceHandle();
    VoiceHandle(VoiceHandle&& other) noexcept;
    VoiceHandle& operator=(VoiceHandle&& other) noexcept;
    VoiceHandle(const VoiceHandle&) = delete;
    VoiceHandle& operator=(const VoiceHandle&) = delete;

    // False for an empty handle (every engine's voices were taken); the calls below then do
    // nothing and read as a closed, silent voice.
    explicit operator bool() const { return m_voice != nullptr; }
    // Closes the voice's file and gives the voice back; the handle is empty afterwards.
    void reset();

    // Opens path at its start, stopped. Ready or Failed (why in error) when the voice's feeder
    // answers within AudioEngine::kOpenWait; Opening when it has not yet: the voice is then
    // halted until it does, and a play() meanwhile starts the sound as soon as it is there.
    // trim: the sound's own gain (its loudness correction), applied from its first frame on top
    // of setGain, without a ramp; it stays with the sound through seeks and goes with it.
    SourceState open(const QString& path, QString* error = nullptr, float trim = 1.0f);
    void close();
    // Moves to a new start; the voice keeps playing or not as it did.
    void seek(StartPoint start);
    void play();
    void stop();
    void setGain(float gain);
    void setPan(int pan);
    // Ramps the voice to silence over frames output frames, then ends it and frees its file.
    void fadeOutAndRelease(int64_t frames);

    // What the feeder said about the latest open: its state, the sound's format and real length
    // (zeros unless Ready) and, when it failed, why.
    SourceState state() const;
    SourceInfo info() const;
    QString error() const;
    // A sound is open or opening: there is something to play.
    bool hasSound() const;
    // The feeder holds a file open.
    bool hasSource() const;

    // What the output does with the voice.
    bool playing() const;
    // The output does not yet play what was last asked for (a new file or position).
    bool halted() const;
    // The sound played to its end (or its fade-out did), and nothing was asked for since.
    bool ended() const;
    // Where the voice is, in frames of the source. While halted, that is the start just asked for
    // (0 until the file is known), not the frame the output last played of what came before.
    int64_t position() const;
    // The level of the latest block the voice added to the mix, after its gains (0 … 1).
    float peakLeft() const;
    float peakRight() const;
    // Output blocks in which the voice ran dry after it had started sounding.
    uint64_t underruns() const;
    // Output frames the voice has sounded since it was taken.
    uint64_t framesPlayed() const;

private:
    friend class AudioEngine;
    VoiceHandle(AudioEngine& engine, Voice& voice) : m_engine(&engine), m_voice(&voice) {}

    AudioEngine* m_engine = nullptr;
    Voice* m_voice = nullptr;
};

} // namespace kelvaro::audio
