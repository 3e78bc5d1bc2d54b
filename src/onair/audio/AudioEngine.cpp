/*
 * Runs one output's mixer and feeds its voices: open(), seek() and close() change a voice under
 * its mutex and request a ring flush, and fill(), called from decodeAll() on the decoder thread or
 * from pump() and advance() in manual mode, decodes the voice's file into the ring that the flush
 * chose. Voices are claimed with an atomic in-use flag, so acquireVoice() needs no lock.
 */
#include "AudioEngine.h"

#include "Gain.h"
#include "NullOutput.h"

#include <chrono>

namespace kelvaro::audio {

namespace {
constexpr size_t kDecodeChunk = 4096;
}

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output, bool decoderThread)
    : m_output(std::move(output))
{
    if (decoderThread)
        m_decoder = std::thread(&AudioEngine::decoderLoop, this);
    // The output's callback renders each block through the mixer.
    m_output->start([this](float* out, size_t frames) { m_mixer.process(out, frames); });
}

AudioEngine::~AudioEngine()
{
    // The output stops first; then the quit and wake flags are set under the wake mutex, so the
    // waiting thread exits at once.
    m_output->stop();
    {
        std::lock_guard lock(m_wakeMutex);
        m_quit = true;
        m_wakeFlag = true;
    }
    m_wake.notify_all();
    if (m_decoder.joinable())
        m_decoder.join();
}

NullOutput* AudioEngine::manualOutput()
{
    auto* n = dynamic_cast<NullOutput*>(m_output.get());
    return n && n->mode() == NullOutput::Mode::Manual ? n : nullptr;
}

Voice* AudioEngine::acquireVoice()
{
    for (Voice& v : m_mixer.voices()) {
        bool expected = false;
        // The cheap load skips taken voices; the compare-exchange claims a free one, so two
        // callers never get the same voice.
        if (!v.inUse.load() && v.inUse.compare_exchange_strong(expected, true)) {
            v.playing = false;
            v.gain = 1.0f;
            v.panLeft = 1.0f;
            v.panRight = 1.0f;
            v.underruns = 0;
            v.framesPlayed = 0;
            return &v;
        }
    }
    return nullptr;
}

void AudioEngine::releaseVoice(Voice* v)
{
    if (!v)
        return;
    // close() runs before the flag clears, so a voice is empty before it can be claimed again.
    close(v);
    v->inUse.store(false, std::memory_order_release);
}

bool AudioEngine::open(Voice* v, const QString& path, QString* error)
{
    // The file is opened before the voice's lock is taken, so fill() is not held up by a slow
    // open.
    std::unique_ptr<Decoder> d = Decoder::open(path, error);
    std::lock_guard lock(v->mutex);
    v->playing.store(false);
    v->decoder = std::move(d);
    v->info = v->decoder ? v->decoder->info() : SourceInfo{};
    v->pendingSeek = -1;
    v->releaseWhenEnded = false;
    v->autoFadeFrames.store(0);
    v->autoFadeSerial.fetch_add(1);
    // A decoder without a known rate is taken at kEngineRate.
    v->sourceRate.store(v->info.sampleRate > 0 ? v->info.sampleRate : kEngineRate);
    v->lengthFrames.store(v->info.frames);
    v->startFrame.store(0);
    v->position.store(0);
    v->ended.store(false);
    // The flush keeps samples of the former file from being played.
    requestFlush(*v);
    const bool ok = v->decoder != nullptr;
    wake();
    return ok;
}

void AudioEngine::close(Voice* v)
{
    std::lock_guard lock(v->mutex);
    v->playing.store(false);
    v->decoder.reset();
    v->info = SourceInfo{};
    v->lengthFrames.store(0);
    v->startFrame.store(0);
    v->position.store(0);
    requestFlush(*v);
}

void AudioEngine::seek(Voice* v, int64_t sourceFrame)
{
    std::lock_guard lock(v->mutex);
    if (!v->decoder)
        return;
    // E.g. a 44100-frame file asked for frame 50000 starts at 44100.
    sourceFrame = std::clamp<int64_t>(sourceFrame, 0, v->info.frames);
    v->pendingSeek = sourceFrame;
    v->startFrame.store(sourceFrame, std::memory_order_release);
    v->ended.store(false);
    requestFlush(*v);
    wake();
}

void AudioEngine::requestFlush(Voice& v)
{
    // With every request acknowledged the callback reads flushRing's ring and has emptied the
    // other: the new data goes there. Otherwise the pending request's ring is reused.
    const uint32_t request = v.flushRequest.load(std::memory_order_relaxed);
    const int current = v.flushRing.load(std::memory_order_relaxed);
    const int ring = v.flushAck.load(std::memory_order_acquire) == request ? 1 - current : current;
    v.producerRing = ring;
    v.flushMark.store(v.rings[ring].writeIndex(), std::memory_order_release);
    v.flushRing.store(ring, std::memory_order_release);
    v.flushRequest.fetch_add(1, std::memory_order_acq_rel);
}

void AudioEngine::setPan(Voice* v, int pan)
{
    float l = 1.0f, r = 1.0f;
    panGains(pan, l, r);
    v->panLeft.store(l, std::memory_order_relaxed);
    v->panRight.store(r, std::memory_order_relaxed);
}

void AudioEngine::fadeOutAndRelease(Voice* v, int64_t frames)
{
    {
        std::lock_guard lock(v->mutex);
        v->releaseWhenEnded = true;
    }
    // At least one frame, so a zero or negative length still fades.
    v->autoFadeFrames.store(std::max<int64_t>(1, frames), std::memory_order_release);
    v->autoFadeSerial.fetch_add(1, std::memory_order_acq_rel);
}

bool AudioEngine::hasSource(Voice* v)
{
    std::lock_guard lock(v->mutex);
    return v->decoder != nullptr;
}

void AudioEngine::fill(Voice& v)
{
    std::lock_guard lock(v.mutex);
    if (!v.decoder)
        return;
    if (v.releaseWhenEnded && v.ended.load(std::memory_order_acquire)) {
        v.decoder.reset(); // the faded voice is done: its file goes
        return;
    }
    if (v.pendingSeek >= 0) {
        v.decoder->seek(v.pendingSeek);
        v.pendingSeek = -1;
    }
    const uint32_t epoch = v.flushRequest.load(std::memory_order_acquire);
    // eofEpoch marks the flush request for which the file reached its end; a later open or seek
    // bumps the request, and decoding resumes.
    if (v.eofEpoch.load() == epoch)
        return; // everything written already
    // Decode straight into the ring, a run at a time. A ring still full of what a flush will
    // drop has no room yet: look again soon, once the output has dropped it.
    StereoRing& ring = v.rings[v.producerRing];
    if (ring.writable() < kDecodeChunk && v.flushAck.load(std::memory_order_acquire) != epoch)
        m_retrySoon = true;
    while (ring.writable() >= kDecodeChunk) {
        size_t run = 0;
        float* at = ring.writeRun(run);
        // Each read fills at most the contiguous run, and at most four chunks of it; the loop
        // stops once fewer than kDecodeChunk frames are writable.
        const size_t got = v.decoder->read(at, std::min(run, kDecodeChunk * 4));
        if (got == 0) {
            // A read of nothing is the end of the file for this request.
            v.eofEpoch.store(epoch, std::memory_order_release);
            break;
        }
        ring.commit(got);
    }
}

void AudioEngine::decodeAll()
{
    // The decode mutex keeps the thread's passes and hand-pumped calls from running fill() at the
    // same time.
    std::lock_guard lock(m_decodeMutex);
    m_retrySoon = false;
    for (Voice& v : m_mixer.voices())
        if (v.inUse.load(std::memory_order_acquire))
            fill(v);
}

const std::vector<float>& AudioEngine::pump(size_t frames)
{
    m_pumped.clear();
    NullOutput* out = manualOutput();
    // Without a manual null output nothing is rendered and the result is empty.
    if (!out)
        return m_pumped;
    // Render in periods, decoding before each, as the decoder thread keeps ahead of play.
    const size_t period = size_t(out->periodFrames());
    m_pumped.reserve(frames * 2);
    for (size_t done = 0; done < frames; done += period) {
        decodeAll();
        const size_t n = std::min(period, frames - done);
        const std::vector<float>& block = out->render(n);
        // n frames are n*2 interleaved floats; the rest of the block is left out.
        m_pumped.insert(m_pumped.end(), block.begin(), block.begin() + long(n * 2));
    }
    return m_pumped;
}

void AudioEngine::advance(size_t frames)
{
    NullOutput* out = manualOutput();
    if (!out)
        return;
    const size_t period = size_t(out->periodFrames());
    for (size_t done = 0; done < frames; done += period) {
        decodeAll();
        out->render(std::min(period, frames - done));
    }
}

void AudioEngine::decoderLoop()
{
    for (;;) {
        {
            std::unique_lock lock(m_wakeMutex);
            // Control calls wake the thread at once; otherwise a look every 20 ms keeps 1.5 s rings full.
            const auto pause = m_retrySoon ? std::chrono::milliseconds(1) : std::chrono::milliseconds(20);
            // The wait ends on wake() or after the pause; m_quit is checked before each pass.
            m_wake.wait_for(lock, pause, [this] { return m_wakeFlag; });
            if (m_quit)
                return;
            m_wakeFlag = false;
        }
        decodeAll();
    }
}

void AudioEngine::wake()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_wakeFlag = true;
    }
    m_wake.notify_one();
}

// Sums every voice's underrun counter, whether the voice is in use or not.
uint64_t AudioEngine::underruns()
{
    uint64_t n = 0;
    for (Voice& v : m_mixer.voices())
        n += v.underruns.load();
    return n;
}

} // namespace kelvaro::audio
