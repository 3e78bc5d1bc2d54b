#pragma once
// Dead air as the listener would hear it, measured at the air bus while a simulated station runs:
// run() plays the hand-pumped engine for so many frames and counts the output frames in which
// nothing sounded (every sample exactly zero: no voice playing, or all of them at volume 0) in
// runs of at least 10 ms (a wave passing through zero is not silence), but only while the station
// is on air. It keeps the total and the longest unbroken gap. UI thread.

#include <QtGlobal>

#include <memory>

namespace kelvaro {

namespace audio {
class AudioEngine;
}

class AirMeter
{
public:
    static constexpr qint64 kShortestGap = 441; // frames: 10 ms
    explicit AirMeter(std::shared_ptr<audio::AudioEngine> engine);

    // Plays frames of air (the engine's rate); onAir: whether the station is on air meanwhile.
    void run(qint64 frames, bool onAir);
    // Plays the air that ms milliseconds of simulated time hold (frames carried over exactly).
    void runMs(qint64 ms, bool onAir);

    qint64 framesRun() const { return m_frames; }
    qint64 deadAirMs() const;
    qint64 longestGapMs() const;

private:
    std::shared_ptr<audio::AudioEngine> m_engine;
    qint64 m_frames = 0;
    qint64 m_msRun = 0;
    qint64 m_silent = 0;
    qint64 m_gap = 0;
    qint64 m_longest = 0;
};

} // namespace kelvaro
