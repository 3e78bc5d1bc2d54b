#pragma once
// The player component of the on-air and cue windows: a main voice that plays songs and
// commercials and a fade voice that carries a song on while it dies away, both on the shared
// engine of the chosen output device. Byte figures are those of the decoded source
// (BytesPerSecond = rate x bytes per sample x channels). UI thread; no call touches a file.
//
// Opening is done by the voice's feeder thread. Open waits briefly for it (AudioEngine::kOpenWait)
// so that, for any file that answers in time, the format, length and position members describe
// the sound as soon as Open returns, and Open returns false (saying why) when it cannot be played.
// A file that has not answered by then (a stalled share) leaves the player Halted: Open returns
// true, the format and length members read 0, Play is remembered and starts the sound once it is
// there. When it answers, Halted goes false and the members fill in; when it fails, LengthBytes
// stays 0, Playing goes false and lastError says why. The length is the real one (see Mp3Source);
// a file that turns out shorter than its header said has its length corrected when its end is
// read.

#include "AudioSystem.h"

#include <QString>

#include <memory>

namespace kelvaro::audio {

class QDX
{
public:
    explicit QDX(AudioSystem& audio);
    ~QDX();
    QDX(const QDX&) = delete;
    QDX& operator=(const QDX&) = delete;

    // Takes the engine of Device (shared with every other user of that output) and two voices;
    // false when the engine has no two voices free. The arguments are the output format and the
    // window the callers have always passed (false, false, 44100, the window); the engine plays
    // every sound in stereo float at its own rate and needs no window, so they change nothing.
    bool Init(bool mono = false, bool eightBit = false, int sampleRate = kEngineRate, void* window = nullptr);
    void Shutdown();
    bool isInitialised() const { return bool(m_engine); }

    // Opens path on the main voice, stopped at its start; Volume becomes 100. A file that cannot
    // be played leaves the voice empty (LengthBytes 0) and returns false, the reason in error
    // (see above for a file that does not answer in time). trim is the sound's own gain (the
    // station's loudness correction), applied from its first frame on, also on the fade voice.
    bool Open(const QString& path, QString* error = nullptr, float trim = 1.0f);
    void Play(bool = false);
    void Stop();
    void Close();
    // Prepares the fade voice with path. When path is the song on the main voice and PlayFade
    // starts it where the main voice is, the song itself moves to the fade voice: it goes on
    // without a gap and without being decoded again.
    bool LoadFade(const QString& path);
    // Starts the fade voice at FadePosition. It dies away over the crossfade time (or plays to
    // its end when that is 0), then frees its file.
    void PlayFade(bool = false);

    QString Tag;
    float InitValue = 0;
    qint64 FadePosition = 0;

    int Device() const { return m_device; }
    void setDevice(int device);
    int Volume() const { return m_volume; }
    void setVolume(int volume);
    int FadeVolume() const { return m_fadeVolume; }
    void setFadeVolume(int volume);
    int Pan() const { return m_pan; }
    void setPan(int pan);
    int LevelLeft() const;
    int LevelRight() const;
    bool Playing() const;
    // The output does not yet play what was last asked for (a file being opened, a new position
    // being decoded): position figures are in flux meanwhile.
    bool Halted() const;
    bool Mono() const;
    bool EightBit() const;
    int SampleRate() const;
    qint64 BytesPerSecond() const;
    int LengthSeconds() const;
    int PositionSeconds() const;
    qint64 LengthBytes() const;
    qint64 PositionBytes() const;
    void setPositionBytes(qint64 bytes);
    // Moves the main voice to a time of its sound (a song's cue-in); works while the file is
    // still opening too.
    void setPositionSeconds(double seconds);
    // Why the sound on the main voice cannot be played (missing, not a regular file, what the
    // decoder said), empty while it can. Kept beside Open's error for a file that fails after
    // Open returned: that answer comes later, and only a question asked later can get it.
    QString lastError() const;

    // How long the fade voice takes to die away after a hand-over (the station's crossfade).
    void setCrossFadeSeconds(int seconds) { m_crossFadeSeconds = seconds; }
    // The fade voice's position in bytes, and whether it still sounds.
    qint64 FadePositionBytes() const;
    bool FadePlaying() const;

    AudioEngine* engine() const { return m_engine.get(); }
    // The two voices, for meters and diagnostics (peaks, frames played, underruns); empty
    // handles before Init. The fade voice is the one a hand-over moved the song to.
    const VoiceHandle& mainVoice() const { return m_main; }
    const VoiceHandle& fadeVoice() const { return m_fade; }

private:
    void applyGains();
    bool openFadeVoice(QString path, float trim); // by value: callers pass m_deferredFade
    void startFadeOut();
    SourceInfo fadeInfo() const;

    AudioSystem& m_audio;
    std::shared_ptr<AudioEngine> m_engine; // ahead of the voices: they go first
    VoiceHandle m_main;
    VoiceHandle m_fade;
    QString m_mainPath;
    float m_mainTrim = 1.0f;
    QString m_deferredFade; // LoadFade of the main voice's own song, taken over at PlayFade
    int m_device = -1;
    int m_volume = 100;
    int m_fadeVolume = 100;
    int m_pan = 0;
    int m_crossFadeSeconds = 3;
};

} // namespace kelvaro::audio
