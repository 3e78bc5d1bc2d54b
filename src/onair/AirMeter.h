#pragma once
// Dead air while a simulated station runs, as the engine's mixer counts it: output frames with no
// voice sounding, counted only while the station is on air; also the longest such gap. The mixer
// takes a voice at volume 0 as sounding, so the meter also watches what leaves the air bus: runs
// of at least 10 ms in which every sample is exactly zero (a wave passing through zero is not
// silence) while on air are the quiet time, a voice playing unheard included. run() plays the
// hand-pumped engine. UI thread.

#include <QtGlobal>

#include <memory>

namespace kelvaro {

namespace audio {
class AudioEngine;
}

class AirMeter
{
public:
    static constexpr qint64 kShortestQuiet = 441; // frames: 10 ms
    explicit AirMeter(std::shared_ptr<audio::AudioEngine> engine);

    // Plays frames of air (the engine's rate); onAir: whether the station is on air meanwhile.
    void run(qint64 frames, bool onAir);
    // Plays the air that ms milliseconds of simulated time hold (frames carried over exactly).
    void runMs(qint64 ms, bool onAir);

    qint64 framesRun() const { return m_frames; }
    // No voice sounding, by the mixer's count, while on air.
    qint64 deadAirMs() const;
    qint64 longestGapMs() const;
    // Nothing heard at the air bus while on air (dead air, and voices playing at volume 0).
    qint64 quietMs() const;

private:
    std::shared_ptr<audio::AudioEngine> m_engine;
    qint64 m_frames = 0;
    qint64 m_msRun = 0;
    bool m_onAir = false;
    // The mixer's figures: those of earlier spans on air, and of the span on air now (counted
    // from the engine's reset when it began).
    qint64 m_silentBefore = 0, m_longestBefore = 0;
    qint64 m_silentSpan = 0, m_longestSpan = 0;
    // The air bus.
    qint64 m_quiet = 0;
    qint64 m_quietRun = 0;
};

} // namespace kelvaro
