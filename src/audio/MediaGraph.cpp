/*
 * Plays one clip on one voice taken from an output's engine. RenderFile opens the file on the
 * voice and applies the volume, and Run starts the voice only once it has a sound. Durations and
 * positions are frame counts divided by the source's rate. The volume is kept in hundredths of a
 * decibel and turned into a gain by attenuationGain each time it is set or a file is rendered.
 */
#include "MediaGraph.h"

#include "audio/realtime/Gain.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::audio {

MediaGraph::MediaGraph(AudioSystem& audio, int device)
    : m_engine(audio.engine(device)), m_voice(m_engine->acquireVoice())
{
}

MediaGraph::~MediaGraph() = default;

bool MediaGraph::RenderFile(const QString& path, QString* error, float trim)
{
    const SourceState state = m_voice.open(path, error, trim);
    // Applied after opening, so a volume set before RenderFile also reaches this clip.
    m_voice.setGain(attenuationGain(m_volume));
    return state != SourceState::Failed;
}

void MediaGraph::Run()
{
    if (m_voice.hasSound())
        m_voice.play();
}

void MediaGraph::Stop()
{
    m_voice.stop();
}

void MediaGraph::StopWhenReady()
{
    Stop();
}

double MediaGraph::Duration() const
{
    const SourceInfo info = m_voice.info();
    // A rate of 0 (nothing open) gives 0 seconds; 132300 frames at 44100 Hz give 3.0.
    return info.sampleRate > 0 ? double(info.frames) / info.sampleRate : 0.0;
}

double MediaGraph::CurrentPosition() const
{
    const SourceInfo info = m_voice.info();
    return info.sampleRate > 0 ? double(m_voice.position()) / info.sampleRate : 0.0;
}

void MediaGraph::setCurrentPosition(double seconds)
{
    m_voice.seek(StartPoint{StartPoint::Unit::Second, std::max(0.0, seconds)});
}

void MediaGraph::setVolume(long hundredthsDb)
{
    m_volume = hundredthsDb;
    m_voice.setGain(attenuationGain(m_volume));
}

bool MediaGraph::finished() const
{
    return m_voice.ended();
}

int MediaGraph::LevelLeft() const
{
    // A peak of 0.5 gives 64; anything above full scale is held at 128.
    return std::clamp(int(std::lround(m_voice.peakLeft() * 128.0f)), 0, 128);
}

int MediaGraph::LevelRight() const
{
    return std::clamp(int(std::lround(m_voice.peakRight() * 128.0f)), 0, 128);
}

} // namespace kelvaro::audio
