/*
 * Mixes every in-use voice into an interleaved stereo float buffer. process cuts each request into
 * chunks of at most kMaxBlock frames, because the scratch buffer holds only kMaxBlock stereo
 * frames. Each chunk is zeroed, each voice's ring data is added with ramped gain and pan and an
 * optional fade, and the sum is clamped to [-1, 1]. mixVoice notices the control side's flush and
 * fade requests by comparing serial counters. It then publishes position, peaks, end of sound and
 * underruns back to the voice's atomics.
 */
#include "Mixer.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::audio {

Mixer::Mixer() : m_scratch(kMaxBlock * 2, 0.0f) {}

void Mixer::process(float* out, size_t frames)
{
    while (frames > 0) {
        // For example, with a kMaxBlock of 512, a request for 1200 frames is mixed as 512, 512 and
        // 176.
        const size_t n = std::min(frames, kMaxBlock);
        processBlock(out, n);
        // The pointer moves two floats per frame because left and right samples are interleaved.
        out += n * 2;
        frames -= n;
    }
}

void Mixer::processBlock(float* out, size_t frames)
{
    std::fill_n(out, frames * 2, 0.0f);
    for (Voice& v : m_voices)
        if (v.inUse.load(std::memory_order_acquire))
            mixVoice(v, out, frames);
    // Clamping happens once, after all voices are summed, so voices add freely before the limit
    // applies.
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

namespace {
// Moves current toward target by at most step and never past it. From 0.2 toward 1.0 with a step
// of 0.25 it gives 0.45; from 0.9 it gives 1.0.
inline float approach(float current, float target, float step)
{
    if (current < target)
        return std::min(target, current + step);
    return std::max(target, current - step);
}
} // namespace

void Mixer::mixVoice(Voice& v, float* out, size_t frames)
{
    const uint32_t request = v.flushRequest.load(std::memory_order_acquire);
    // A new flush serial drops the buffered audio, restarts the epoch's consumed count, resets
    // position to startFrame and clears ended. Only after all of that is flushAck stored with
    // release, so whoever sees the ack also sees the reset state.
    if (request != v.seenFlush) {
        v.ring.discardAll();
        v.seenFlush = request;
        v.consumed = 0;
        v.position.store(v.startFrame.load(std::memory_order_acquire), std::memory_order_release);
        v.ended.store(false, std::memory_order_release);
        v.flushAck.store(request, std::memory_order_release);
    }
    // A voice that is not playing publishes zero peaks, so its meters fall to rest.
    if (!v.playing.load(std::memory_order_acquire)) {
        v.peakLeft.store(0.0f, std::memory_order_relaxed);
        v.peakRight.store(0.0f, std::memory_order_relaxed);
        return;
    }
    const uint32_t fadeSerial = v.autoFadeSerial.load(std::memory_order_acquire);
    // A changed fade serial starts a new fade of autoFadeFrames output frames from the beginning.
    if (fadeSerial != v.seenFadeSerial) {
        v.seenFadeSerial = fadeSerial;
        v.fadeTotal = v.autoFadeFrames.load(std::memory_order_acquire);
        v.fadeDone = 0;
    }

    // n can be less than frames when the ring runs short. The rest of the chunk then gets nothing
    // from this voice.
    const size_t n = v.ring.read(m_scratch.data(), frames);
    const float targetGain = v.gain.load(std::memory_order_relaxed);
    const float targetLeft = v.panLeft.load(std::memory_order_relaxed);
    const float targetRight = v.panRight.load(std::memory_order_relaxed);
    // Each sample moves gain and pan by 1/kRampFrames, so a change from 0 to 1 takes kRampFrames
    // samples. Because currentGain starts at 0, a fresh voice fades in.
    const float step = 1.0f / kRampFrames;
    const float* in = m_scratch.data();
    float peakL = 0.0f, peakR = 0.0f;
    size_t i = 0;

    // Gains still moving: one sample at a time until they settle.
    for (; i < n && (v.currentGain != targetGain || v.currentLeft != targetLeft || v.currentRight != targetRight);
         ++i) {
        v.currentGain = approach(v.currentGain, targetGain, step);
        v.currentLeft = approach(v.currentLeft, targetLeft, step);
        v.currentRight = approach(v.currentRight, targetRight, step);
        float g = v.currentGain;
        if (v.fadeTotal > 0) {
            // The fade factor falls linearly. With fadeTotal 1000 and fadeDone 250, the sample is
            // scaled by 0.75.
            g *= std::max(0.0f, 1.0f - float(v.fadeDone) / float(v.fadeTotal));
            ++v.fadeDone;
        }
        const float l = in[i * 2] * g * v.currentLeft, r = in[i * 2 + 1] * g * v.currentRight;
        out[i * 2] += l;
        out[i * 2 + 1] += r;
        peakL = std::max(peakL, std::fabs(l));
        peakR = std::max(peakR, std::fabs(r));
    }
    // Once the ramps have settled, the per-channel gains stay fixed for the rest of the chunk.
    const float gl = v.currentGain * v.currentLeft, gr = v.currentGain * v.currentRight;
    if (v.fadeTotal > 0 && i < n) {
        // Dying away: a linear ramp to silence over the fade's length.
        const float fadeStep = 1.0f / float(v.fadeTotal);
        // The fade carries on from wherever the ramp loop left fadeDone.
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
    } else {
        // Steady: plain multiply-add.
        for (; i < n; ++i) {
            const float l = in[i * 2] * gl, r = in[i * 2 + 1] * gr;
            out[i * 2] += l;
            out[i * 2 + 1] += r;
            peakL = std::max(peakL, std::fabs(l));
            peakR = std::max(peakR, std::fabs(r));
        }
    }
    v.peakLeft.store(peakL, std::memory_order_relaxed);
    v.peakRight.store(peakR, std::memory_order_relaxed);
    v.consumed += int64_t(n);
    v.framesPlayed.fetch_add(n, std::memory_order_relaxed);

    const int64_t length = v.lengthFrames.load(std::memory_order_relaxed);
    const int64_t rate = v.sourceRate.load(std::memory_order_relaxed);
    // Output frames are converted to source frames. If kEngineRate were 48000 and the source ran
    // at 44100 Hz, 48000 consumed frames would advance the position by 44100. The result is capped
    // at the length.
    int64_t pos = v.startFrame.load(std::memory_order_relaxed) + v.consumed * rate / kEngineRate;
    pos = std::min(pos, length);

    bool ended = false;
    // A finished fade ends the voice even when the ring still has data.
    if (v.fadeTotal > 0 && v.fadeDone >= v.fadeTotal) {
        ended = true;
    } else if (n < frames) {
        // A short read counts as the end only when the decoder has marked end-of-file for this
        // same epoch. Otherwise it is an underrun, counted only once some data has already played.
        if (v.eofEpoch.load(std::memory_order_acquire) == v.seenFlush) {
            ended = true;
            pos = length;
        } else if (v.consumed > 0) {
            v.underruns.fetch_add(1, std::memory_order_relaxed); // not yet started is not a gap
        }
    }
    v.position.store(pos, std::memory_order_release);
    if (ended) {
        // playing is cleared before ended is set, so a reader that sees ended also sees the voice
        // stopped.
        v.playing.store(false, std::memory_order_release);
        v.ended.store(true, std::memory_order_release);
    }
}

} // namespace kelvaro::audio
