/*
 * Plays songs through two engine voices on one output: m_main for the current song and m_fade for
 * the song that fades out during a crossfade. Init takes both voices from the engine for m_device,
 * and Shutdown releases them and forgets the paths. When the song to fade is the one already open
 * on main, LoadFade only records it in m_deferredFade. PlayFade then either swaps the two voices
 * or opens the file on the fade voice; Open and Close open it there first, because they replace
 * main's source. Positions and lengths are in decoded bytes taken from SourceInfo, and applyGains
 * pushes volume (0–100) and pan (−100..100) to both voices.
 */
#include "QDX.h"

#include "Gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvaro::audio {

namespace {
int meter(float peak)
{
    // A peak of 1.0 reads 128 and a peak of 0.5 reads 64. Values above full scale are clamped to
    // 128.
    return std::clamp(int(std::lround(peak * 128.0f)), 0, 128);
}
} // namespace

QDX::QDX(AudioSystem& audio) : m_audio(audio) {}

QDX::~QDX()
{
    Shutdown();
}

bool QDX::Init(bool, bool, int, void*)
{
    // The arguments are ignored. Shutting down first makes a second Init take fresh voices, and a
    // failed acquire leaves the player with no engine.
    Shutdown();
    m_engine = m_audio.engine(m_device);
    m_main = m_engine->acquireVoice();
    m_fade = m_engine->acquireVoice();
    if (!m_main || !m_fade) {
        Shutdown();
        return false;
    }
    applyGains();
    return true;
}

void QDX::Shutdown()
{
    if (!m_engine)
        return;
    m_engine->releaseVoice(m_main);
    m_engine->releaseVoice(m_fade);
    m_main = m_fade = nullptr;
    m_engine.reset();
    m_mainPath.clear();
    m_deferredFade.clear();
}

void QDX::setDevice(int device)
{
    if (device == m_device)
        return;
    m_device = device;
    if (m_engine)
        Init(); // the voices move to the new output; what was open there is closed
}

bool QDX::Open(const QString& path)
{
    if (!m_engine)
        return false;
    if (!m_deferredFade.isEmpty()) // the fade voice was promised this voice's song: give it a copy
        openFadeVoice(m_deferredFade);
    const SourceState state = m_engine->open(m_main, path);
    m_mainPath = state != SourceState::Failed ? path : QString();
    // Each newly opened main song starts at volume 100.
    m_volume = 100;
    applyGains();
    return state != SourceState::Failed;
}

bool QDX::usable(Voice* v) const
{
    const SourceState s = m_engine->state(v);
    return s == SourceState::Ready || s == SourceState::Opening;
}

SourceInfo QDX::mainInfo() const
{
    return m_engine ? m_engine->info(m_main) : SourceInfo{};
}

SourceInfo QDX::fadeInfo() const
{
    if (!m_engine)
        return {};
    // While the fade is deferred, the fade song is still the main voice's source, so its info
    // comes from main.
    return m_deferredFade.isEmpty() ? m_engine->info(m_fade) : m_engine->info(m_main);
}

void QDX::Play(bool)
{
    if (m_engine && usable(m_main))
        m_engine->play(m_main);
}

void QDX::Stop()
{
    if (m_engine)
        m_engine->stop(m_main);
}

void QDX::Close()
{
    if (!m_engine)
        return;
    if (!m_deferredFade.isEmpty())
        openFadeVoice(m_deferredFade);
    m_engine->close(m_main);
    m_mainPath.clear();
}

bool QDX::openFadeVoice(QString path)
{
    m_deferredFade.clear();
    return m_engine->open(m_fade, path) != SourceState::Failed;
}

bool QDX::LoadFade(const QString& path)
{
    if (!m_engine)
        return false;
    m_fadeVolume = m_volume; // carries on at the level the main voice had
    bool ok = true;
    // Main is deferred only for the same non-empty path while main is still usable. Any other path
    // is opened on the fade voice at once.
    if (!path.isEmpty() && path == m_mainPath && usable(m_main)) {
        m_deferredFade = path;
        m_engine->stop(m_fade); // whatever the fade voice still played gives way
    } else {
        ok = openFadeVoice(path);
    }
    applyGains();
    return ok;
}

void QDX::PlayFade(bool)
{
    if (!m_engine)
        return;
    if (!m_deferredFade.isEmpty()) {
        // The voices swap only when FadePosition equals main's current byte position. The voice
        // that was fading becomes main and is closed, the playing voice becomes the fade voice,
        // and applyGains gives it the fade volume.
        if (FadePosition == PositionBytes()) {
            // Hand the song over: the voices swap roles and the song plays on untouched.
            std::swap(m_main, m_fade);
            m_deferredFade.clear();
            m_engine->close(m_main);
            m_mainPath.clear();
            applyGains();
            startFadeOut();
            m_engine->play(m_fade);
            return;
        }
        // If the position differs, the same file is opened on the fade voice, then seeked and
        // played below.
        openFadeVoice(m_deferredFade);
    }
    if (!usable(m_fade))
        return;
    m_engine->seek(m_fade, StartPoint{StartPoint::Unit::DecodedByte, double(FadePosition)});
    startFadeOut();
    m_engine->play(m_fade);
}

void QDX::startFadeOut()
{
    // The crossfade length in seconds times kEngineRate gives output frames. With no crossfade
    // set, the largest int64 is passed as the length instead of zero.
    if (m_crossFadeSeconds > 0)
        m_engine->fadeOutAndRelease(m_fade, qint64(m_crossFadeSeconds) * kEngineRate);
    else
        m_engine->fadeOutAndRelease(m_fade, std::numeric_limits<int64_t>::max());
}

void QDX::setVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    applyGains();
}

void QDX::setFadeVolume(int volume)
{
    m_fadeVolume = std::clamp(volume, 0, 100);
    applyGains();
    // A fade volume of zero lets a still-playing fade voice go after a ramp of kRampFrames.
    if (m_fadeVolume == 0 && m_engine && m_fade->isPlaying())
        m_engine->fadeOutAndRelease(m_fade, int64_t(Mixer::kRampFrames)); // silent: let it go
}

void QDX::setPan(int pan)
{
    m_pan = std::clamp(pan, -100, 100);
    applyGains();
}

void QDX::applyGains()
{
    if (!m_engine)
        return;
    m_engine->setGain(m_main, volumeGain(m_volume));
    m_engine->setGain(m_fade, volumeGain(m_fadeVolume));
    m_engine->setPan(m_main, m_pan);
    m_engine->setPan(m_fade, m_pan);
}

int QDX::LevelLeft() const
{
    if (!m_engine)
        return 0;
    return meter(std::max(m_main->peakLeft.load(), m_fade->peakLeft.load()));
}

int QDX::LevelRight() const
{
    if (!m_engine)
        return 0;
    return meter(std::max(m_main->peakRight.load(), m_fade->peakRight.load()));
}

bool QDX::Playing() const
{
    return m_engine && m_main->isPlaying();
}

bool QDX::Halted() const
{
    return m_engine && m_main->halted();
}

bool QDX::Mono() const
{
    return mainInfo().channels == 1;
}

bool QDX::EightBit() const
{
    return mainInfo().eightBit;
}

int QDX::SampleRate() const
{
    return mainInfo().sampleRate;
}

qint64 QDX::BytesPerSecond() const
{
    return mainInfo().bytesPerSecond();
}

qint64 QDX::LengthBytes() const
{
    return mainInfo().lengthBytes();
}

int QDX::LengthSeconds() const
{
    const SourceInfo info = mainInfo();
    // Integer division truncates: 1,800,000 bytes at 176,400 bytes/s gives 10 s.
    return info.bytesPerSecond() > 0 ? int(info.lengthBytes() / info.bytesPerSecond()) : 0;
}

int QDX::PositionSeconds() const
{
    const qint64 bps = BytesPerSecond();
    return bps > 0 ? int(PositionBytes() / bps) : 0;
}

qint64 QDX::PositionBytes() const
{
    const SourceInfo info = mainInfo();
    if (info.frames <= 0)
        return 0;
    // As in CurrentPosition, a halted voice reports its requested frame, clamped to 0, so seeks
    // show at once.
    const int64_t frame =
        m_main->halted() ? std::max<int64_t>(0, m_main->requestedFrame.load()) : m_main->position.load();
    return frame * info.bytesPerFrame();
}

void QDX::setPositionBytes(qint64 bytes)
{
    if (!m_engine || !usable(m_main))
        return;
    const SourceInfo info = mainInfo();
    // Seeking to or past the last frame stops the voice first. The seek still follows, with
    // negative byte values clamped to 0.
    if (info.frames > 0 && bytes / info.bytesPerFrame() >= info.frames)
        m_engine->stop(m_main); // the sound ends at once
    m_engine->seek(m_main, StartPoint{StartPoint::Unit::DecodedByte, double(std::max<qint64>(0, bytes))});
}

qint64 QDX::FadePositionBytes() const
{
    const SourceInfo info = fadeInfo();
    if (info.frames <= 0)
        return 0;
    // Takes the fade voice's position and the bytes per frame from fadeInfo.
    return m_fade->position.load() * info.bytesPerFrame();
}

bool QDX::FadePlaying() const
{
    return m_engine && m_fade->isPlaying();
}

QString QDX::lastError() const
{
    return m_engine ? m_engine->error(m_main) : QString();
}

} // namespace kelvaro::audio
