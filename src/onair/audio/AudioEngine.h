#pragma once
// One engine per output device: a fixed set of voices, the mixer the output's callback runs, and
// the decoder thread that keeps every voice's ring ahead of play. Control calls come from the UI
// thread; in hand-pumped mode (tests) there is no decoder thread and pump() decodes and renders
// on the caller's thread.

#include "AudioOutput.h"
#include "Mixer.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvaro::audio {

class NullOutput;

class AudioEngine
{
public:
    AudioEngine(std::unique_ptr<AudioOutput> output, bool decoderThread);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    AudioOutput& output() { return *m_output; }
    // The hand-pumped null output, or nullptr.
    NullOutput* manualOutput();

    // Voices (UI thread).
    Voice* acquireVoice();
    void releaseVoice(Voice* v);
    // Opens path on the voice at its start, stopped. False (voice empty) when it cannot be read.
    bool open(Voice* v, const QString& path, QString* error = nullptr);
    void close(Voice* v);
    void seek(Voice* v, int64_t sourceFrame);
    void play(Voice* v) { v->playing.store(true, std::memory_order_release); }
    void stop(Voice* v) { v->playing.store(false, std::memory_order_release); }
    void setGain(Voice* v, float gain) { v->gain.store(gain, std::memory_order_relaxed); }
    void setPan(Voice* v, int pan);
    // Ramps the voice to silence over frames output frames, then ends it and frees its file.
    void fadeOutAndRelease(Voice* v, int64_t frames);
    // Whether the voice has a sound open.
    bool hasSource(Voice* v);

    // Hand-pumped mode: decode what the voices need, then render frames to the null output;
    // returns exactly those frames (interleaved stereo).
    const std::vector<float>& pump(size_t frames);
    // Hand-pumped mode: the same without keeping the output (simulated air time at full speed).
    void advance(size_t frames);
    // Fills every voice's ring as far as it goes (the decoder thread's work, callable directly).
    void decodeAll();

    uint64_t underruns();

private:
    void decoderLoop();
    void fill(Voice& v);
    // Marks what the ring holds as stale (voice mutex held).
    static void requestFlush(Voice& v);
    void wake();

    std::unique_ptr<AudioOutput> m_output;
    Mixer m_mixer;
    std::vector<float> m_pumped;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_wakeFlag = false;
    bool m_quit = false;
    bool m_retrySoon = false; // a ring waited for the output to drop stale data (decoder thread)
    std::thread m_decoder;
    std::mutex m_decodeMutex; // one decode pass at a time (thread or pump)
};

} // namespace kelvaro::audio
