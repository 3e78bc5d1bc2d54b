/*
 * Drives two voices of one shared engine as a player. The main voice holds the song being opened,
 * played and positioned; the fade voice carries a song on while it dies away. LoadFade of the main
 * voice's own song only records it in m_deferredFade. PlayFade then either swaps the voices, when
 * FadePosition equals the main position, or opens a second copy; Open and Close of the main voice
 * open that copy first, so the recorded song is never lost. Every volume, fade volume or pan
 * change goes through applyGains, which sets both voices.
 */
#include "QDX.h"

#include "audio/realtime/Gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvaro::audio {

namespace {
int meter(float peak)
{
    // Peak 0.5 gives 64; peaks of 1.0 or more read 128, and negative ones 0.
    return std::clamp(int(std::lround(peak * 128.0f)), 0, 128);
}
} // namespace

QDX::QDX(AudioSystem& audio) : m_audio(audio) {}

QDX::~QDX()
{
    Shutdown();
}

bool QDX::Init([[maybe_unused]] bool mono, [[maybe_unused]] bool eightBit, [[maybe_unused]] int sampleRate,
               [[maybe_unused]] void* window)
{
    // Releases voices from any previous engine, so Init also serves to re-init after a device
    // change.
    Shutdown();
    m_engine = m_audio.engine(m_device);
    m_main = m_engine->acquireVoice();
    m_fade = m_engine->acquireVoice();
    // If only one voice was free, Shutdown gives it back, leaving the player uninitialised.
    if (!m_main || !m_fade) {
        Shutdown();
        return false;
    }
    // The stored volume, fade volume and pan carry over onto the new voices.
    applyGains();
    return true;
}

void QDX::Shutdown()
{
    if (!m_engine)
        return;
    // The voices go back while the engine is still held.
    m_main.reset();
    m_fade.reset();
    m_engine.reset();
    m_mainPath.clear();
    m_mainTrim = 1.0f;
    m_deferredFade.clear();
}

void QDX::setDevice(int device)
{
    if (device == m_device)
        return;
    m_device = device;
    // Without an engine, the new device is only used at the next Init.
    if (m_engine)
        Init(); // the voices move to the new output; what was open there is closed
}

bool QDX::Open(const QString& path, QString* error, float trim)
{
    if (!m_engine) {
        if (error)
            *error = QStringLiteral("the player is not initialised");
        return false;
    }
    if (!m_deferredFade.isEmpty()) // the fade voice was promised this voice's song: give it a copy
        openFadeVoice(m_deferredFade, m_mainTrim);
    const SourceState state = m_main.open(path, error, trim);
    // A failed open leaves m_mainPath empty, so LoadFade cannot defer to a song that is not there.
    // A file still opening counts as success.
    m_mainPath = state != SourceState::Failed ? path : QString();
    m_mainTrim = trim;
    // Each Open resets the main volume; the fade volume is left as it is.
    m_volume = 100;
    applyGains();
    return state != SourceState::Failed;
}

SourceInfo QDX::fadeInfo() const
{
    // While the fade is deferred, the song is still on the main voice, so its format is read
    // there.
    return m_deferredFade.isEmpty() ? m_fade.info() : m_main.info();
}

void QDX::Play(bool)
{
    if (m_main.hasSound())
        m_main.play();
}

void QDX::Stop()
{
    m_main.stop();
}

void QDX::Close()
{
    if (!m_engine)
        return;
    // As in Open: before the main voice lets its song go, a deferred fade gets its own copy.
    if (!m_deferredFade.isEmpty())
        openFadeVoice(m_deferredFade, m_mainTrim);
    m_main.close();
    m_mainPath.clear();
    m_mainTrim = 1.0f;
}

// By value on purpose: callers pass m_deferredFade, which is cleared before the path is used.
bool QDX::openFadeVoice(QString path, float trim) // NOLINT(performance-unnecessary-value-param)
{
    m_deferredFade.clear();
    return m_fade.open(path, nullptr, trim) != SourceState::Failed;
}

bool QDX::LoadFade(const QString& path)
{
    if (!m_engine)
        return false;
    m_fadeVolume = m_volume; // carries on at the level the main voice had
    bool ok = true;
    // The song is deferred only when it is the main voice's sound; an empty path or another file
    // is opened on the fade voice at once.
    if (!path.isEmpty() && path == m_mainPath && m_main.hasSound()) {
        m_deferredFade = path;
        m_fade.stop(); // whatever the fade voice still played gives way
    } else {
        // The song on the main voice keeps its trim on the fade voice; another file plays as recorded.
        ok = openFadeVoice(path, path == m_mainPath ? m_mainTrim : 1.0f);
    }
    applyGains();
    return ok;
}

void QDX::PlayFade(bool)
{
    if (!m_engine)
        return;
    if (!m_deferredFade.isEmpty()) {
        // The hand-over needs FadePosition to match the main voice's byte position exactly; any
        // other position reopens the song on the fade voice.
        if (FadePosition == PositionBytes()) {
            // Hand the song over: the voices swap roles and the song plays on untouched.
            std::swap(m_main, m_fade);
            m_deferredFade.clear();
            // After the swap, m_main is the former fade voice; closing it leaves an empty main
            // voice for the next Open.
            m_main.close();
            m_mainPath.clear();
            m_mainTrim = 1.0f;
            // Reapplied after the swap so the song, now on m_fade, takes m_fadeVolume and the
            // empty main voice takes m_volume.
            applyGains();
            startFadeOut();
            m_fade.play();
            return;
        }
        openFadeVoice(m_deferredFade, m_mainTrim);
    }
    if (!m_fade.hasSound())
        return;
    // FadePosition is in decoded bytes; StartPoint::frameIn turns it into a frame once the format
    // is known.
    m_fade.seek(StartPoint{StartPoint::Unit::DecodedByte, double(FadePosition)});
    startFadeOut();
    m_fade.play();
}

void QDX::startFadeOut()
{
    // 3 seconds gives 3 × kEngineRate frames of fade. With 0 or less, the fade length is the
    // largest int64, so the sound reaches its end first.
    if (m_crossFadeSeconds > 0)
        m_fade.fadeOutAndRelease(qint64(m_crossFadeSeconds) * kEngineRate);
    else
        m_fade.fadeOutAndRelease(std::numeric_limits<int64_t>::max());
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
    // At fade volume 0 there is nothing left to hear, so the fade voice is released after one
    // ramp.
    if (m_fadeVolume == 0 && m_fade.playing())
        m_fade.fadeOutAndRelease(int64_t(Mixer::kRampFrames)); // silent: let it go
}

void QDX::setPan(int pan)
{
    m_pan = std::clamp(pan, -100, 100);
    applyGains();
}

void QDX::applyGains()
{
    m_main.setGain(volumeGain(m_volume));
    m_fade.setGain(volumeGain(m_fadeVolume));
    m_main.setPan(m_pan);
    m_fade.setPan(m_pan);
}

int QDX::LevelLeft() const
{
    // Each meter shows the louder of the two voices.
    return meter(std::max(m_main.peakLeft(), m_fade.peakLeft()));
}

int QDX::LevelRight() const
{
    return meter(std::max(m_main.peakRight(), m_fade.peakRight()));
}

bool QDX::Playing() const
{
    return m_main.playing();
}

bool QDX::Halted() const
{
    return m_main.halted();
}

bool QDX::Mono() const
{
    return m_main.info().channels == 1;
}

bool QDX::EightBit() const
{
    return m_main.info().eightBit;
}

int QDX::SampleRate() const
{
    return m_main.info().sampleRate;
}

qint64 QDX::BytesPerSecond() const
{
    return m_main.info().bytesPerSecond();
}

qint64 QDX::LengthBytes() const
{
    return m_main.info().lengthBytes();
}

int QDX::LengthSeconds() const
{
    const SourceInfo info = m_main.info();
    // Whole seconds, truncated: 10,000,000 bytes at 176,400 bytes/s gives 56.
    return info.bytesPerSecond() > 0 ? int(info.lengthBytes() / info.bytesPerSecond()) : 0;
}

int QDX::PositionSeconds() const
{
    const qint64 bps = BytesPerSecond();
    return bps > 0 ? int(PositionBytes() / bps) : 0;
}

qint64 QDX::PositionBytes() const
{
    const SourceInfo info = m_main.info();
    // Reads 0 until the length is known, such as while the file is still opening.
    return info.frames > 0 ? m_main.position() * info.bytesPerFrame() : 0;
}

void QDX::setPositionBytes(qint64 bytes)
{
    if (!m_main.hasSound())
        return;
    const SourceInfo info = m_main.info();
    // Frames 1000 and 4 bytes per frame: a target of 4000 bytes gives 1000 >= 1000, so the voice
    // stops before the seek.
    if (info.frames > 0 && bytes / info.bytesPerFrame() >= info.frames)
        m_main.stop(); // the sound ends at once
    // Negative targets go to the start.
    m_main.seek(StartPoint{StartPoint::Unit::DecodedByte, double(std::max<qint64>(0, bytes))});
}

void QDX::setPositionSeconds(double seconds)
{
    if (m_main.hasSound())
        m_main.seek(StartPoint{StartPoint::Unit::Second, std::max(0.0, seconds)});
}

qint64 QDX::FadePositionBytes() const
{
    const SourceInfo info = fadeInfo();
    // Uses fadeInfo, so a deferred fade converts with the main voice's format.
    return info.frames > 0 ? m_fade.position() * info.bytesPerFrame() : 0;
}

bool QDX::FadePlaying() const
{
    return m_fade.playing();
}

QString QDX::lastError() const
{
    return m_main.error();
}

} // namespace kelvaro::audio
