#include "MediaGraph.h"

#include "Gain.h"

namespace kelvaro::audio {

MediaGraph::MediaGraph(AudioSystem& audio) : m_engine(audio.engine(-1))
{
    m_voice = m_engine->acquireVoice();
}

MediaGraph::~MediaGraph()
{
    if (m_voice)
        m_engine->releaseVoice(m_voice);
}

bool MediaGraph::RenderFile(const QString& path)
{
    if (!m_voice)
        return false;
    const bool ok = m_engine->open(m_voice, path);
    m_info = m_voice->info;
    m_engine->setGain(m_voice, attenuationGain(m_volume));
    return ok;
}

void MediaGraph::Run()
{
    if (m_voice && m_info.frames > 0)
        m_engine->play(m_voice);
}

void MediaGraph::Stop()
{
    if (m_voice)
        m_engine->stop(m_voice);
}

void MediaGraph::StopWhenReady()
{
    Stop();
}

double MediaGraph::Duration() const
{
    return m_info.sampleRate > 0 ? double(m_info.frames) / m_info.sampleRate : 0.0;
}

double MediaGraph::CurrentPosition() const
{
    if (!m_voice || m_info.sampleRate <= 0)
        return 0.0;
    const bool pending = m_voice->flushRequest.load() != m_voice->flushAck.load();
    return double(pending ? m_voice->startFrame.load() : m_voice->position.load()) / m_info.sampleRate;
}

void MediaGraph::setCurrentPosition(double seconds)
{
    if (m_voice && m_info.sampleRate > 0)
        m_engine->seek(m_voice, int64_t(seconds * m_info.sampleRate));
}

void MediaGraph::setVolume(long hundredthsDb)
{
    m_volume = hundredthsDb;
    if (m_voice)
        m_engine->setGain(m_voice, attenuationGain(m_volume));
}

bool MediaGraph::finished() const
{
    return m_voice && m_voice->ended.load();
}

} // namespace kelvaro::audio
