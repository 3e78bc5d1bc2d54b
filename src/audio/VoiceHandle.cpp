/*
 * Forwards each control call and most reads of a held voice to its engine, and reads the voice's
 * own atomics for the live figures (playing, position, peaks, counters). Every method first checks
 * for a voice, so an empty or moved-from handle does nothing and reads as closed and silent.
 * Engine and voice are set and cleared together, so a handle with a voice always has an engine to
 * call.
 */
#include "VoiceHandle.h"

#include "AudioEngine.h"

#include <algorithm>
#include <utility>

namespace kelvaro::audio {

VoiceHandle::~VoiceHandle()
{
    reset();
}

// The moved-from handle is left empty, so its destructor gives nothing back and the voice is
// released only once.
VoiceHandle::VoiceHandle(VoiceHandle&& other) noexcept
    : m_engine(std::exchange(other.m_engine, nullptr)), m_voice(std::exchange(other.m_voice, nullptr))
{
}

VoiceHandle& VoiceHandle::operator=(VoiceHandle&& other) noexcept
{
    // Without this check a self-move would reset first, give the voice back, and then take back
    // only nulls.
    if (this != &other) {
        reset();
        m_engine = std::exchange(other.m_engine, nullptr);
        m_voice = std::exchange(other.m_voice, nullptr);
    }
    return *this;
}

void VoiceHandle::reset()
{
    // Only the voice is tested: the private constructor and the moves set and clear the engine
    // together with it.
    if (m_voice)
        m_engine->releaseVoice(m_voice);
    m_engine = nullptr;
    m_voice = nullptr;
}

SourceState VoiceHandle::open(const QString& path, QString* error, float trim)
{
    if (!m_voice) {
        if (error)
            *error = QStringLiteral("no voice free on the output");
        return SourceState::Failed;
    }
    return m_engine->open(m_voice, path, error, trim);
}

void VoiceHandle::close()
{
    if (m_voice)
        m_engine->close(m_voice);
}

void VoiceHandle::seek(StartPoint start)
{
    if (m_voice)
        m_engine->seek(m_voice, start);
}

void VoiceHandle::play()
{
    if (m_voice)
        m_engine->play(m_voice);
}

void VoiceHandle::stop()
{
    if (m_voice)
        m_engine->stop(m_voice);
}

void VoiceHandle::setGain(float gain)
{
    if (m_voice)
        m_engine->setGain(m_voice, gain);
}

void VoiceHandle::setPan(int pan)
{
    if (m_voice)
        m_engine->setPan(m_voice, pan);
}

void VoiceHandle::fadeOutAndRelease(int64_t frames)
{
    if (m_voice)
        m_engine->fadeOutAndRelease(m_voice, frames);
}

SourceState VoiceHandle::state() const
{
    return m_voice ? m_engine->state(m_voice) : SourceState::Closed;
}

SourceInfo VoiceHandle::info() const
{
    return m_voice ? m_engine->info(m_voice) : SourceInfo{};
}

QString VoiceHandle::error() const
{
    return m_voice ? m_engine->error(m_voice) : QString();
}

bool VoiceHandle::hasSound() const
{
    const SourceState s = state();
    // Opening counts, since a play() issued meanwhile starts the sound once the feeder answers.
    return s == SourceState::Ready || s == SourceState::Opening;
}

bool VoiceHandle::hasSource() const
{
    return m_voice && m_voice->sourceOpen.load(std::memory_order_acquire);
}

bool VoiceHandle::playing() const
{
    return m_voice && m_voice->isPlaying();
}

bool VoiceHandle::halted() const
{
    return m_voice && m_voice->halted();
}

bool VoiceHandle::ended() const
{
    return m_voice && m_voice->ended.load(std::memory_order_acquire);
}

int64_t VoiceHandle::position() const
{
    if (!m_voice)
        return 0;
    // Halted, the output still reports where it was in what came before: the new start stands.
    if (m_voice->halted())
        return std::max<int64_t>(0, m_voice->requestedFrame.load(std::memory_order_acquire));
    return m_voice->position.load(std::memory_order_acquire);
}

float VoiceHandle::peakLeft() const
{
    // Relaxed loads: each meter figure is read on its own, with no ordering against the voice's
    // other fields.
    return m_voice ? m_voice->peakLeft.load(std::memory_order_relaxed) : 0.0f;
}

float VoiceHandle::peakRight() const
{
    return m_voice ? m_voice->peakRight.load(std::memory_order_relaxed) : 0.0f;
}

uint64_t VoiceHandle::underruns() const
{
    return m_voice ? m_voice->underruns.load(std::memory_order_relaxed) : 0;
}

uint64_t VoiceHandle::framesPlayed() const
{
    return m_voice ? m_voice->framesPlayed.load(std::memory_order_relaxed) : 0;
}

} // namespace kelvaro::audio
