/*
 * Plays one file through a single engine voice, taken from the engine that audio.engine(-1)
 * returns when the graph is built and given back when it is destroyed. Every method checks the
 * voice first, so with no voice the calls do nothing and return false, zero or an empty string.
 * Volume is kept in hundredths of a decibel in m_volume and turned into gain whenever it changes
 * or a file is opened.
 */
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
    const SourceState state = m_engine->open(m_voice, path);
    // The stored volume is applied again after open, so a file opened after setVolume still plays
    // at that level.
    m_engine->setGain(m_voice, attenuationGain(m_volume));
    return state != SourceState::Failed;
}

void MediaGraph::Run()
{
    if (!m_voice)
        return;
    const SourceState s = m_engine->state(m_voice);
    if (s == SourceState::Ready || s == SourceState::Opening)
        m_engine->play(m_voice);
}

void MediaGraph::Stop()
{
    if (m_voice)
        m_engine->stop(m_voice);
}

void MediaGraph::StopWhenReady()
{
    // This does not wait for anything; it stops at once, exactly as Stop does.
    Stop();
}

double MediaGraph::Duration() const
{
    if (!m_voice)
        return 0.0;
    const SourceInfo info = m_engine->info(m_voice);
    // Length is frames divided by sample rate, so 441000 frames at 44100 Hz gives 10.0 s. A rate
    // of zero gives 0 instead of a division by zero.
    return info.sampleRate > 0 ? double(info.frames) / info.sampleRate : 0.0;
}

double MediaGraph::CurrentPosition() const
{
    if (!m_voice)
        return 0.0;
    const SourceInfo info = m_engine->info(m_voice);
    if (info.sampleRate <= 0)
        return 0.0;
    // While the voice is halted, the requested frame is reported, with a negative value clamped to
    // 0, so a seek shows at once. Otherwise the position published by the callback is used.
    const int64_t frame =
        m_voice->halted() ? std::max<int64_t>(0, m_voice->requestedFrame.load()) : m_voice->position.load();
    return double(frame) / info.sampleRate;
}

void MediaGraph::setCurrentPosition(double seconds)
{
    if (m_voice)
        m_engine->seek(m_voice, StartPoint{StartPoint::Unit::Second, std::max(0.0, seconds)});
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

QString MediaGraph::lastError() const
{
    return m_voice ? m_engine->error(m_voice) : QString();
}

} // namespace kelvaro::audio
