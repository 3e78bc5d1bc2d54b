#pragma once
// One engine per output device: a fixed set of voices, the mixer the output's callback runs, and a
// feeder per voice that opens the voice's file and keeps its ring ahead of play on a thread of its
// own. Control calls come from the UI thread and never touch a file nor wait for one, except that
// open() waits a moment for the answer (see there). In hand-pumped mode (tests) there are no
// threads: the feeders run on the caller's thread, in control calls and in pump().

#include "AudioOutput.h"
#include "Mixer.h"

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

    // Voices (UI thread).
    Voice* acquireVoice();
    void releaseVoice(Voice* v);
    // Opens path on the voice at its start, stopped. The voice's feeder opens the file; this waits
    // up to kOpenWait for it and returns Ready or Failed (the voice then empty, error set), or
    // Opening when the file has not answered yet: the voice is then halted until it does, and a
    // play() meanwhile starts it as soon as its sound is there.
    SourceState open(Voice* v, const QString& path, QString* error = nullptr);
    void close(Voice* v);
    // Moves the voice to a new start; the voice keeps playing or not as it did.
    void seek(Voice* v, StartPoint start);
    void seek(Voice* v, int64_t sourceFrame)
    {
        seek(v, StartPoint{StartPoint::Unit::Frame, double(sourceFrame)});
    }
    void play(Voice* v) { v->command.fetch_or(1, std::memory_order_acq_rel); }
    void stop(Voice* v) { v->command.fetch_and(~uint64_t(1), std::memory_order_acq_rel); }
    void setGain(Voice* v, float gain) { v->gain.store(gain, std::memory_order_relaxed); }
    void setPan(Voice* v, int pan);
    // Ramps the voice to silence over frames output frames, then ends it and frees its file.
    void fadeOutAndRelease(Voice* v, int64_t frames);

    // What the voice's feeder said about the latest open: its state, the sound's format and real
    // length (Ready only; zeros otherwise) and, when it failed, why.
    SourceState state(Voice* v);
    SourceInfo info(Voice* v);
    QString error(Voice* v);
    // Whether the voice's feeder holds a file open.
    bool hasSource(Voice* v) const { return v->sourceOpen.load(std::memory_order_acquire); }

    // Hand-pumped mode: run the feeders, then render frames to the null output; returns exactly
    // those frames (interleaved stereo).
    const std::vector<float>& pump(size_t frames);
    // Hand-pumped mode: the same without keeping the output (simulated air time at full speed).
    void advance(size_t frames);
    // Hand-pumped mode: every feeder's pass (requests, then filling the rings). Does nothing when
    // the feeders have threads.
    void decodeAll();

    uint64_t underruns();

    // Called before every open and read of a file from now on (tests stall a source with it).
    void setReadHook(ReadHook hook) { m_readHook = std::move(hook); }

private:
    VoiceFeeder& feeder(Voice* v);
    // Records a new request (the voice's mutex held by the caller) and wakes the feeder.
    void requestChanged(Voice* v);

    std::unique_ptr<AudioOutput> m_output;
    Mixer m_mixer;
    std::vector<std::unique_ptr<VoiceFeeder>> m_feeders; // one per voice, same order
    bool m_threads;
    ReadHook m_readHook;
    std::vector<float> m_pumped;
};

} // namespace kelvaro::audio
