#include "Mixer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace kelvaro::audio {

Mixer::Mixer(const std::array<VoiceState*, kVoices>& voices) : m_voices(voices), m_limiter(kMaxBlock) {}

void Mixer::process(float* out, size_t frames)
{
    while (frames > 0) {
        const size_t n = std::min(frames, kMaxBlock);
        processBlock(out, n);
        out += n * 2;
        frames -= n;
    }
}

void Mixer::processBlock(float* out, size_t frames)
{
    float* mix = m_limiter.input();
    std::fill_n(mix, frames * 2, 0.0f);
    size_t sounding = 0;
    bool starved = false;
    for (VoiceState* v : m_voices)
        if (v->inUse.load(std::memory_order_acquire))
            sounding = std::max(sounding, mixVoice(*v, mix, frames, starved));
    m_silence.count(frames, sounding, starved);
    m_limiter.process(out, frames);
    m_quiet.count(out, frames);
    m_inTap.store(true);
    if (AirTap* tap = m_tap.load())
        tap->push(out, frames);
    m_inTap.store(false, std::memory_order_release);
}

void Mixer::setTap(AirTap* tap)
{
    // Both sides are sequentially consistent: once the new pointer is stored, an output block
    // either began after it (and sees it) or is still flagged in the tap.
    m_tap.store(tap);
    while (m_inTap.load())
        std::this_thread::yield();
}

namespace {
inline float approach(float current, float target, float step)
{
    if (current < target)
        return std::min(target, current + step);
    return std::max(target, current - step);
}
} // namespace

void Mixer::mixRun(VoiceState& v, const float* in, float* out, size_t n, float& peakL, float& peakR)
{
    const float targetGain = v.gain.load(std::memory_order_relaxed);
    const float targetLeft = v.panLeft.load(std::memory_order_relaxed);
    const float targetRight = v.panRight.load(std::memory_order_relaxed);
    const float step = 1.0f / kRampFrames;
    size_t i = 0;

    // Gains still moving: one sample at a time until they settle.
    for (; i < n &&
           (v.currentGain != targetGain || v.currentLeft != targetLeft || v.currentRight != targetRight);
         ++i) {
        v.currentGain = approach(v.currentGain, targetGain, step);
        v.currentLeft = approach(v.currentLeft, targetLeft, step);
        v.currentRight = approach(v.currentRight, targetRight, step);
        float g = v.currentGain * v.trim;
        if (v.fadeTotal > 0) {
            g *= std::max(0.0f, 1.0f - float(v.fadeDone) / float(v.fadeTotal));
            ++v.fadeDone;
        }
        const float l = in[i * 2] * g * v.currentLeft, r = in[i * 2 + 1] * g * v.currentRight;
        out[i * 2] += l;
        out[i * 2 + 1] += r;
        peakL = std::max(peakL, std::fabs(l));
        peakR = std::max(peakR, std::fabs(r));
    }
    const float gl = v.currentGain * v.trim * v.currentLeft, gr = v.currentGain * v.trim * v.currentRight;
    if (v.fadeTotal > 0 && i < n) {
        // Dying away: a linear ramp to silence over the fade's length.
        const float fadeStep = 1.0f / float(v.fadeTotal);
        float fade = std::max(0.0f, 1.0f - float(v.fadeDone) / float(v.fadeTotal));
        for (; i < n; ++i) {
            const float l = in[i * 2] * gl * fade, r = in[i * 2 + 1] * gr * fade;
            out[i * 2] += l;
            out[i * 2 + 1] += r;
            peakL = std::max(peakL, std::fabs(l));
            peakR = std::max(peakR, std::fabs(r));
            fade = std::max(0.0f, fade - fadeStep);
            ++v.fadeDone;
        }
        return;
    }
    // Steady: a plain multiply-add, then the peaks of what was added (both loops vectorise).
    const size_t from = i;
    for (; i < n; ++i) {
        out[i * 2] += in[i * 2] * gl;
        out[i * 2 + 1] += in[i * 2 + 1] * gr;
    }
    float inL = 0.0f, inR = 0.0f;
    for (size_t k = from; k < n; ++k) {
        const float l = std::fabs(in[k * 2]), r = std::fabs(in[k * 2 + 1]);
        inL = inL > l ? inL : l;
        inR = inR > r ? inR : r;
    }
    peakL = std::max(peakL, inL * std::fabs(gl));
    peakR = std::max(peakR, inR * std::fabs(gr));
}

size_t Mixer::mixVoice(VoiceState& v, float* out, size_t frames, bool& starved)
{
    const uint32_t published = v.flushRequest.load(std::memory_order_acquire);
    if (published != v.seenFlush) {
        const int ring = v.flushRing.load(std::memory_order_acquire);
        if (ring != v.consumerRing) {
            StereoRing& old = v.rings[v.consumerRing];
            old.discardTo(old.writeIndex());
            v.consumerRing = ring;
        }
        v.rings[ring].discardTo(v.flushMark.load(std::memory_order_acquire));
        v.seenFlush = published;
        v.consumed = 0;
        v.trim = v.epochTrim.load(std::memory_order_relaxed);
        v.position.store(v.startFrame.load(std::memory_order_acquire), std::memory_order_release);
        v.flushAck.store(published, std::memory_order_release);
    }
    uint64_t command = v.command.load(std::memory_order_acquire);
    // Stopped, or what the ring holds is no longer what was asked for (the new file or position
    // is not there yet): silence, and no gap in the voice's own sound (but, playing, dead air).
    if (!VoiceState::playingOf(command) || VoiceState::serialOf(command) != v.seenFlush) {
        v.peakLeft.store(0.0f, std::memory_order_relaxed);
        v.peakRight.store(0.0f, std::memory_order_relaxed);
        starved = starved || VoiceState::playingOf(command);
        return 0;
    }
    const uint32_t fadeSerial = v.autoFadeSerial.load(std::memory_order_acquire);
    if (fadeSerial != v.seenFadeSerial) {
        v.seenFadeSerial = fadeSerial;
        v.fadeTotal = v.autoFadeFrames.load(std::memory_order_acquire);
        v.fadeDone = 0;
    }

    const float* first = nullptr;
    const float* second = nullptr;
    size_t firstFrames = 0, secondFrames = 0;
    StereoRing& ring = v.rings[v.consumerRing];
    ring.peek(frames, first, firstFrames, second, secondFrames);
    float peakL = 0.0f, peakR = 0.0f;
    mixRun(v, first, out, firstFrames, peakL, peakR);
    mixRun(v, second, out + firstFrames * 2, secondFrames, peakL, peakR);
    const size_t n = firstFrames + secondFrames;
    ring.consume(n);
    v.peakLeft.store(peakL, std::memory_order_relaxed);
    v.peakRight.store(peakR, std::memory_order_relaxed);
    v.consumed += int64_t(n);
    v.framesPlayed.fetch_add(n, std::memory_order_relaxed);

    const int64_t rate = v.sourceRate.load(std::memory_order_relaxed);
    const bool eof = v.eofEpoch.load(std::memory_order_acquire) == v.seenFlush;
    const int64_t length = v.lengthFrames.load(std::memory_order_acquire); // after eofEpoch: the real length
    int64_t pos = v.startFrame.load(std::memory_order_relaxed) + v.consumed * rate / kEngineRate;
    pos = std::min(pos, length);

    bool ended = false;
    if (v.fadeTotal > 0 && v.fadeDone >= v.fadeTotal) {
        ended = true;
    } else if (eof && (n < frames || ring.readable() == 0)) {
        // The last frame of the sound is in this block: it ends here, not a block later, so
        // whatever follows can start right after it.
        ended = true;
        pos = length;
    } else if (n < frames && v.consumed > 0) {
        v.underruns.fetch_add(1, std::memory_order_relaxed); // not yet started is not a gap
    }
    if (!ended)
        v.position.store(pos, std::memory_order_release);
    else if (endVoice(v, command, pos))
        ring.discardTo(ring.writeIndex()); // nothing more to play: the next sound finds room
    starved = starved || (!ended && n < frames);
    return n;
}

bool Mixer::endVoice(VoiceState& v, uint64_t command, int64_t position)
{
    // First the playing flag goes, and only while the voice is still at the request whose sound
    // ended (an Open or seek made meanwhile, and the Play after it, stand); then ended, then the
    // position, which is what the players watch for: whatever they start on seeing it comes
    // after, and cannot be undone here.
    while (!v.command.compare_exchange_weak(command, command & ~uint64_t(1), std::memory_order_acq_rel))
        if (VoiceState::serialOf(command) != v.seenFlush)
            return false;
    if (VoiceState::serialOf(command) != v.seenFlush)
        return false;
    v.ended.store(true, std::memory_order_release);
    v.position.store(position, std::memory_order_release);
    return true;
}

} // namespace kelvaro::audio
