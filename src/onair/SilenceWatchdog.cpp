/*
 * Counts quiet air in engine output frames, from the later of the engine's quiet start and the
 * last restart(), against a limit of config.seconds worth of frames; the engine's quiet meter
 * stays on for the watchdog's lifetime.
 */
#include "SilenceWatchdog.h"

#include "audio/AudioEngine.h"
#include "audio/Decoder.h"

#include <algorithm>

namespace kelvaro {

SilenceWatchdog::SilenceWatchdog(std::shared_ptr<audio::AudioEngine> engine,
                                 const SilenceWatchdogConfig& config)
    : m_engine(std::move(engine)), m_limitFrames(uint64_t(config.seconds) * audio::kEngineRate)
{
    m_engine->setQuietThresholdDb(config.thresholdDb);
    m_engine->watchQuiet(true);
    restart();
}

SilenceWatchdog::~SilenceWatchdog()
{
    m_engine->watchQuiet(false);
}

uint64_t SilenceWatchdog::quietFrames() const
{
    // E.g. quietSince 1000, restarted at 5000, 8000 frames out: 3000 quiet frames are counted.
    const uint64_t since = std::max(m_engine->quietSince(), m_restartedAt);
    const uint64_t out = m_engine->framesOut();
    return out > since ? out - since : 0;
}

int64_t SilenceWatchdog::quietMs() const
{
    return int64_t(quietFrames() * 1000 / audio::kEngineRate);
}

bool SilenceWatchdog::due() const
{
    return quietFrames() >= m_limitFrames;
}

void SilenceWatchdog::restart()
{
    m_restartedAt = m_engine->framesOut();
}

} // namespace kelvaro
