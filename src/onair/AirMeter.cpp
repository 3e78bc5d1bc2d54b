/*
 * Measures dead air by pumping the engine by hand: runMs() turns simulated milliseconds into
 * frames, and run() pumps them. While on air, run() copies the mixer's silence counts for the
 * current span and scans the stereo output for runs of exact zeros. The edges of each span on air
 * are found from m_onAir, and leaving the air folds that span's counts into the earlier totals.
 */
#include "AirMeter.h"

#include "audio/AudioEngine.h"
#include "audio/Decoder.h"

namespace kelvaro {

AirMeter::AirMeter(std::shared_ptr<audio::AudioEngine> engine) : m_engine(std::move(engine)) {}

void AirMeter::runMs(qint64 ms, bool onAir)
{
    // Frames due after m_msRun + ms, less those already run: no drift over a day.
    const qint64 before = m_msRun * audio::kEngineRate / 1000;
    // Frames come from the running total, so remainders carry over: at a rate of 44100, ten calls
    // of 1 ms give nine of 44 frames and one of 45, 441 in all.
    m_msRun += ms;
    run(m_msRun * audio::kEngineRate / 1000 - before, onAir);
}

void AirMeter::run(qint64 frames, bool onAir)
{
    if (frames <= 0 || !m_engine)
        return;
    if (onAir && !m_onAir) {
        // A span on air begins: the mixer counts from here (its reset lands with the next block).
        m_engine->resetDeadAir();
        m_silentSpan = m_longestSpan = 0;
    } else if (!onAir && m_onAir) {
        // Zeroing the span after folding it in keeps a second off-air call from adding it twice.
        m_silentBefore += m_silentSpan;
        m_longestBefore = qMax(m_longestBefore, m_longestSpan);
        m_silentSpan = m_longestSpan = 0;
    }
    m_onAir = onAir;
    const std::vector<float>& out = m_engine->pump(size_t(frames));
    m_frames += frames;
    if (!onAir) {
        // Off air the zero run restarts, so quiet never spans time off air.
        m_quietRun = 0;
        return;
    }
    // The mixer's counts run from its reset, so they are assigned, not added.
    m_silentSpan = qint64(m_engine->silentFrames());
    m_longestSpan = qint64(m_engine->longestSilentRun());
    const size_t n = out.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        if (out[2 * i] != 0.0f || out[2 * i + 1] != 0.0f) {
            m_quietRun = 0;
            continue;
        }
        // A zero run adds nothing until it reaches kShortestQuiet frames, then adds all 441 at
        // once and one per frame after; m_quietRun carries across calls.
        if (++m_quietRun >= kShortestQuiet)
            m_quiet += m_quietRun == kShortestQuiet ? kShortestQuiet : 1;
    }
}

qint64 AirMeter::deadAirMs() const
{
    return (m_silentBefore + m_silentSpan) * 1000 / audio::kEngineRate;
}

qint64 AirMeter::longestGapMs() const
{
    return qMax(m_longestBefore, m_longestSpan) * 1000 / audio::kEngineRate;
}

qint64 AirMeter::quietMs() const
{
    return m_quiet * 1000 / audio::kEngineRate;
}

} // namespace kelvaro
