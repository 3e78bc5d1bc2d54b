#include "AirMeter.h"

#include "onair/audio/AudioEngine.h"
#include "onair/audio/Decoder.h"

namespace kelvaro {

AirMeter::AirMeter(std::shared_ptr<audio::AudioEngine> engine) : m_engine(std::move(engine)) {}

void AirMeter::runMs(qint64 ms, bool onAir)
{
    // Frames due after m_msRun + ms, less those already run: no drift over a day.
    const qint64 before = m_msRun * audio::kEngineRate / 1000;
    m_msRun += ms;
    run(m_msRun * audio::kEngineRate / 1000 - before, onAir);
}

void AirMeter::run(qint64 frames, bool onAir)
{
    if (frames <= 0 || !m_engine)
        return;
    const std::vector<float>& out = m_engine->pump(size_t(frames));
    m_frames += frames;
    const size_t n = out.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        if (!onAir || out[2 * i] != 0.0f || out[2 * i + 1] != 0.0f) {
            m_gap = 0;
            continue;
        }
        // A wave passes through zero now and then: silence is a run of zeros long enough to hear.
        if (++m_gap < kShortestGap)
            continue;
        m_silent += m_gap == kShortestGap ? kShortestGap : 1;
        m_longest = qMax(m_longest, m_gap);
    }
}

qint64 AirMeter::deadAirMs() const
{
    return m_silent * 1000 / audio::kEngineRate;
}

qint64 AirMeter::longestGapMs() const
{
    return m_longest * 1000 / audio::kEngineRate;
}

} // namespace kelvaro
