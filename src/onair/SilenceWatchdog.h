#pragma once
// The silence watchdog: says when the air has stayed below the station's level for its time, since
// it was last heard or since the row on air started, whichever came later. The player on air asks
// due() on its checks and moves on; restart() when a row starts. Reads the engine's quiet meter,
// so it counts the air's own time (the hand-pumped engine's frames in tests). UI thread.

#include "storage/StationConfig.h"

#include <cstdint>
#include <memory>

namespace kelvaro {

namespace audio {
class AudioEngine;
}

class SilenceWatchdog
{
public:
    // The engine's quiet meter runs while a watchdog is there.
    SilenceWatchdog(std::shared_ptr<audio::AudioEngine> engine, const SilenceWatchdogConfig& config);
    ~SilenceWatchdog();
    SilenceWatchdog(const SilenceWatchdog&) = delete;
    SilenceWatchdog& operator=(const SilenceWatchdog&) = delete;

    bool due() const;
    void restart();
    // The quiet that made it due, in milliseconds.
    int64_t quietMs() const;

private:
    uint64_t quietFrames() const;

    std::shared_ptr<audio::AudioEngine> m_engine;
    uint64_t m_limitFrames;
    uint64_t m_restartedAt = 0;
};

} // namespace kelvaro
