#pragma once
// Mixes the engine's voices into one stereo block and puts it through the air bus's limiter. Runs
// on the output's thread: no lock, no allocation, no file access; it reads each voice's ring and
// atomics, publishes position, end and peak levels back through atomics, and counts the dead air.

#include "AirTap.h"
#include "Limiter.h"
#include "QuietMeter.h"
#include "SilenceMeter.h"
#include "VoiceState.h"

#include <array>
#include <cstddef>
#include <vector>

namespace kelvaro::audio {

class Mixer
{
public:
    static constexpr size_t kVoices = 24;
    static constexpr size_t kMaxBlock = 4096;
    static constexpr float kRampFrames = 220.0f; // ~5 ms for any gain or balance change
    // What leaves the mixer is this many frames behind what the voices' positions say.
    static constexpr size_t kLatencyFrames = Limiter::kLookAhead;

    // The voices are the engine's; they outlive the mixer.
    explicit Mixer(const std::array<VoiceState*, kVoices>& voices);
    void process(float* out, size_t frames);
    const SilenceMeter& silence() const { return m_silence; }
    SilenceMeter& silence() { return m_silence; }
    QuietMeter& quiet() { return m_quiet; }
    const QuietMeter& quiet() const { return m_quiet; }
    // Hands a copy of every block that leaves the limiter to tap (nullptr: to nobody). Not from the
    // output's thread; returns once the output no longer uses the previous tap, which may then go.
    void setTap(AirTap* tap);
    // The last step of mixing a voice whose sound has ended (seen playing with command): tells
    // the end unless a request came since. Public for tests, which cannot interleave it otherwise.
    static bool endVoice(VoiceState& v, uint64_t command, int64_t position);

private:
    void processBlock(float* out, size_t frames);
    // Returns how many frames the voice sounded, from the block's start; starved is set when it
    // plays but gave fewer than frames without having ended.
    size_t mixVoice(VoiceState& v, float* out, size_t frames, bool& starved);
    // Adds n frames of in to out with the voice's gains, ramps and fade; tracks the peaks.
    static void mixRun(VoiceState& v, const float* in, float* out, size_t n, float& peakL, float& peakR);

    std::array<VoiceState*, kVoices> m_voices;
    Limiter m_limiter;
    SilenceMeter m_silence;
    QuietMeter m_quiet;
    std::atomic<AirTap*> m_tap{nullptr};
    std::atomic<bool> m_inTap{false}; // the output is between reading m_tap and done with it
};

} // namespace kelvaro::audio
