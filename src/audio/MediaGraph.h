#pragma once
// A one-shot clip player on one output (the air's for jingles, play-overs, spoken time and
// QuickPlay; the cue's for the browser's pre-listen): render a file,
// run, stop; its duration and position in seconds; volume in hundredths of a decibel
// (0 = no attenuation, -10000 = silent). Several may sound at once; destroying one ends its
// sound. UI thread; the file is opened by the voice's feeder thread, as for QDX: RenderFile
// waits briefly for it, and a file that has not answered by then reports 0 seconds until it has
// (Run is remembered meanwhile). One that then fails never plays: run, it is finished at once.

#include "AudioSystem.h"

#include <QString>

#include <memory>

namespace kelvaro::audio {

class MediaGraph
{
public:
    // device: the output it plays on (-1: the default output).
    explicit MediaGraph(AudioSystem& audio, int device = -1);
    ~MediaGraph();
    MediaGraph(const MediaGraph&) = delete;
    MediaGraph& operator=(const MediaGraph&) = delete;

    // False when the file cannot be played, the reason in error; the graph then stays silent and
    // reports 0 seconds. trim: the clip's own gain (the station's loudness correction), applied
    // from its first frame on top of the volume.
    bool RenderFile(const QString& path, QString* error = nullptr, float trim = 1.0f);
    void Run();
    void Stop();
    void StopWhenReady();
    double Duration() const;
    double CurrentPosition() const;
    void setCurrentPosition(double seconds);
    long Volume() const { return m_volume; }
    void setVolume(long hundredthsDb);
    // The peak of the last block the clip played, full scale 128 (as QDX's LevelLeft/LevelRight).
    int LevelLeft() const;
    int LevelRight() const;
    // The clip has played to its end (or, run, turned out not to play at all).
    bool finished() const;

    AudioEngine* engine() const { return m_engine.get(); }

private:
    std::shared_ptr<AudioEngine> m_engine; // ahead of the voice: it goes first
    VoiceHandle m_voice;
    long m_volume = 0;
};

} // namespace kelvaro::audio
