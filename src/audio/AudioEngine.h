#pragma once
// One engine per output device: a fixed set of voices (Mixer::kVoices), the mixer the output's
// callback runs, and a feeder per voice (VoiceFeeder) that opens the voice's file and keeps the
// voice's ring (two of about 0.75 s, see Voice) filled ahead of play on a thread of its own. The
// players hold their voices as VoiceHandles. There is no command queue between the threads: a
// control call (UI thread) sets a voice's atomics at once (play, stop, gain, pan, fade-out) or,
// for what needs the file (open, close, seek), writes the voice's request under the voice's mutex
// and bumps the request's serial in the voice's command word; the feeder serves the latest
// request, and the output plays nothing of the voice until its ring holds that serial's sound.
// Control calls never touch a file nor wait for one, except that open() waits a moment for the
// feeder's answer. In hand-pumped mode (tests) there are no threads: the feeders run on the
// caller's thread, the request part in the control calls and the decoding in pump() and advance().

#include "AudioOutput.h"
#include "VoiceHandle.h"
#include "audio/realtime/Mixer.h"

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace kelvaro::audio {

class NullOutput;
class VoiceFeeder;

class AudioEngine
{
public:
    // How long open() waits for the feeder's answer: long enough for any file on a local disk,
    // short enough that a stalled share does not freeze the windows.
    static constexpr std::chrono::milliseconds kOpenWait{100};

    // feederThreads false: hand-pumped (the feeders run only when called).
    AudioEngine(std::unique_ptr<AudioOutput> output, bool feederThreads);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    AudioOutput& output() { return *m_output; }
    // The hand-pumped null output, or nullptr.
    NullOutput* manualOutput();

    // A free voice, held by the handle until it goes; an empty handle when all are taken.
    // (UI thread.)
    VoiceHandle acquireVoice();

    // Hand-pumped mode: run the feeders, then render frames to the null output; returns exactly
    // those frames (interleaved stereo).
    const std::vector<float>& pump(size_t frames);
    // Hand-pumped mode: the same without keeping the output (simulated air time at full speed).
    void advance(size_t frames);
    // Hand-pumped mode: every feeder's pass (requests, then filling the rings). Does nothing when
    // the feeders have threads.
    void decodeAll();

    // Output blocks in which a voice ran dry after it had started sounding, over every voice.
    uint64_t underruns();

    // Dead air, counted by the mixer (what leaves the limiter is its 2 ms look-ahead later).
    // silentFrames: output frames in which no voice sounded. A voice sounds in a frame when it is
    // playing and its ring has that frame for it; its volume does not count (a voice playing at
    // volume 0 sounds: the on-air core judges volumes itself). underrunFrames: the silent frames
    // in which a voice was playing all the same with nothing in its ring: its new file or
    // position not yet there, or its feeder behind (a stalled share); the rest had nothing
    // playing (stopped, at its end, nothing open). silentRun: the silence going on now (0 while
    // a voice sounds); longestSilentRun: the longest. Totals since the engine started or since
    // resetDeadAir(), which takes effect at the output's next block (the figures read 0 until
    // then). Any thread; the output callback keeps them with atomics alone.
    uint64_t silentFrames() const { return m_mixer.silence().silentFrames(); }
    uint64_t underrunFrames() const { return m_mixer.silence().underrunFrames(); }
    uint64_t silentRun() const { return m_mixer.silence().silentRun(); }
    uint64_t longestSilentRun() const { return m_mixer.silence().longestSilentRun(); }
    void resetDeadAir() { m_mixer.silence().reset(); }
    // What leaves the limiter below a level: frames output so far, and the frame the quiet going
    // on now began at (framesOut() while the air is heard). Any thread.
    void setQuietThresholdDb(double db) { m_mixer.quiet().setThresholdDb(db); }
    // A silence watchdog reads the meter from now on (or no longer); unread, it costs nothing.
    void watchQuiet(bool on) { m_mixer.quiet().watch(on); }
    uint64_t framesOut() const { return m_mixer.quiet().framesOut(); }
    uint64_t quietSince() const { return m_mixer.quiet().quietSince(); }

    // A copy of the air as it leaves the limiter goes to tap from the next block on (nullptr: to
    // nobody); returns once the output is done with the previous one. Not from the output's thread.
    void setAirTap(AirTap* tap) { m_mixer.setTap(tap); }

    // Called before every open and read of a file from now on (tests stall a source with it).
    void setReadHook(ReadHook hook) { m_readHook = std::move(hook); }

private:
    // What a VoiceHandle does to its voice.
    friend class VoiceHandle;
    void releaseVoice(Voice* v);
    SourceState open(Voice* v, const QString& path, QString* error, float trim = 1.0f);
    void close(Voice* v);
    void seek(Voice* v, StartPoint start);
    void play(Voice* v) { v->command.fetch_or(1, std::memory_order_acq_rel); }
    void stop(Voice* v) { v->command.fetch_and(~uint64_t(1), std::memory_order_acq_rel); }
    void setGain(Voice* v, float gain) { v->gain.store(gain, std::memory_order_relaxed); }
    void setPan(Voice* v, int pan);
    void fadeOutAndRelease(Voice* v, int64_t frames);
    SourceState state(Voice* v);
    SourceInfo info(Voice* v);
    QString error(Voice* v);

    VoiceFeeder& feeder(Voice* v);
    // Records a new request (the voice's mutex held by the caller) and wakes the feeder.
    void requestChanged(Voice* v);

    std::unique_ptr<AudioOutput> m_output;
    std::array<Voice, Mixer::kVoices> m_voices; // ahead of the mixer, which mixes them
    Mixer m_mixer;
    std::vector<std::unique_ptr<VoiceFeeder>> m_feeders; // one per voice, same order
    bool m_threads;
    ReadHook m_readHook;
    std::vector<float> m_pumped;
};

} // namespace kelvaro::audio
