#pragma once
// What keeps the station on air, apart from any window: the audio system (one engine per sound
// output), the spoken time and the two on-air flags. One is built beside the Station by whoever
// runs the station (the program, kelvaroctl, tests) and handed to the on-air parts: the players,
// the break builder and the playout hang off it. It lives on the thread that built it (the UI
// thread in the program) and is driven by that thread's timers; the audio engine's own threads
// (decoder, output callback) stay inside the audio system. It uses the engine only through
// AudioSystem, QDX and MediaGraph.

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace kelvaro {

class OnAirDesk;
class Station;
class TimeAnnouncer;
namespace audio {
class AirStream;
class AudioSystem;
} // namespace audio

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

    // The air sent to the station's Icecast server (stream/on in kelvaro.conf): started on the air
    // device's engine, alongside its sound card or null output. True when it runs or the station
    // has no stream; false (why in error, the password never in it) when it is on but cannot
    // start: no usable password, a format or bit rate the encoder does not make. A server that
    // cannot be reached is no failure here: the stream keeps trying on its own.
    bool startStream(QString* error = nullptr);
    void stopStream();
    audio::AirStream* stream() const { return m_stream.get(); }
    // A song went on air: its artist and title become the stream's title (the stream started
    // later takes the last one).
    void songStarted(const QString& artist, const QString& title);

    // The output both on-air players take their shared engine from (-1: the default output).
    int airDevice = -1;
    // Whether the commercial window (frmAire1) and the music window (frmAire2) are on air.
    bool Aire1OnAir = false;
    bool Aire2OnAir = false;

private:
    Station& m_station;
    std::unique_ptr<audio::AudioSystem> m_audio;
    std::unique_ptr<TimeAnnouncer> m_announcer;
    std::unique_ptr<audio::AirStream> m_stream;        // goes before the engines it taps
    std::optional<std::pair<QString, QString>> m_song; // artist and title of the last song started
    std::unique_ptr<OnAirDesk> m_desk;                 // last: its players go before what they play on
};

} // namespace kelvaro
