#pragma once
// What keeps the station on air, apart from any window: the audio system (one engine per sound
// output), the spoken time and the two on-air flags. One is built beside the Station by whoever
// runs the station (the program, kelvaroctl, tests) and handed to the on-air parts: the players,
// the break builder and the playout hang off it. It lives on the thread that built it (the UI
// thread in the program) and is driven by that thread's timers; the audio engine's own threads
// (decoder, output callback) stay inside the audio system. It uses the engine only through
// AudioSystem, QDX and MediaGraph.

#include <memory>

namespace kelvaro {

class OnAirDesk;
class Station;
class TimeAnnouncer;
namespace audio {
class AudioSystem;
}

class OnAirRuntime
{
public:
    OnAirRuntime(Station& station, std::unique_ptr<audio::AudioSystem> audio);
    ~OnAirRuntime();
    OnAirRuntime(const OnAirRuntime&) = delete;
    OnAirRuntime& operator=(const OnAirRuntime&) = delete;

    Station& station() const { return m_station; }
    audio::AudioSystem& audio() const { return *m_audio; }
    TimeAnnouncer& announcer() const { return *m_announcer; }
    // The players of the on-air windows (made the first time it is asked for).
    OnAirDesk& desk();

    // Says the station's time now from the main server's clips, in the station's language. False
    // when there is nothing to say: no clip folder for the language, or one announcement already
    // running.
    bool announceTime();

    // The output both on-air players take their shared engine from (-1: the default output).
    int airDevice = -1;
    // Whether the commercial window (frmAire1) and the music window (frmAire2) are on air.
    bool Aire1OnAir = false;
    bool Aire2OnAir = false;

private:
    Station& m_station;
    std::unique_ptr<audio::AudioSystem> m_audio;
    std::unique_ptr<TimeAnnouncer> m_announcer;
    std::unique_ptr<OnAirDesk> m_desk; // last: its players go before what they play on
};

} // namespace kelvaro
