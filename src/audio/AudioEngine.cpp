/*
 * Carries out the engine's control calls on its voices. The constructor gives each voice a
 * VoiceFeeder and starts the output with a callback that runs the mixer over all voices. open,
 * close and seek write the voice's request under its mutex, bump the serial through requestChanged
 * and wake the feeder with the voice's condition variable; play, stop, gain and pan only store
 * atomics. open then waits up to kOpenWait for the feeder's report on its own serial. Without
 * feeder threads, each control call runs the feeder's request pass at once, and pump and advance
 * alternate decodeAll with rendering the manual null output one period at a time.
 */
#include "AudioEngine.h"

#include "NullOutput.h"
#include "VoiceFeeder.h"
#include "audio/realtime/Gain.h"

#include "base/Logging.h"

namespace kelvaro::audio {

namespace {
// Hands the mixer a pointer to each voice as its VoiceState; this runs in the member initializer,
// which works because m_voices is declared before m_mixer and is already built.
std::array<VoiceState*, Mixer::kVoices> statesOf(std::array<Voice, Mixer::kVoices>& voices)
{
    std::array<VoiceState*, Mixer::kVoices> states{};
    for (size_t i = 0; i < voices.size(); ++i)
        states[i] = &voices[i];
    return states;
}
} // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output, bool feederThreads)
    : m_output(std::move(output)), m_mixer(statesOf(m_voices)), m_threads(feederThreads)
{
    for (Voice& v : m_voices)
        m_feeders.push_back(std::make_unique<VoiceFeeder>(v));
    QString error;
    // The callback runs on the output's thread; if the output fails to start, the engine is still
    // built and only a warning is logged.
    if (!m_output->start([this](float* out, size_t frames) { m_mixer.process(out, frames); }, &error))
        qCWarning(lcAudio) << "the output" << m_output->name() << "did not start:" << error;
}

AudioEngine::~AudioEngine()
{
    // The output's callback is stopped first, so the mixer no longer runs, and only then are the
    // feeder threads stopped.
    m_output->stop();
    for (auto& f : m_feeders)
        f->stopThread();
}

NullOutput* AudioEngine::manualOutput()
{
    auto* n = dynamic_cast<NullOutput*>(m_output.get());
    // Only a null output in Manual mode counts, so on a real-time null output pump and advance do
    // nothing.
    return n && n->mode() == NullOutput::Mode::Manual ? n : nullptr;
}

VoiceFeeder& AudioEngine::feeder(Voice* v)
{
    // The voice's position in m_voices is also its feeder's position in m_feeders, so v must point
    // into m_voices.
    return *m_feeders[size_t(v - m_voices.data())];
}

VoiceHandle AudioEngine::acquireVoice()
{
    // A voice whose feeder is still busy (say, stuck reading its last user's file from a stalled
    // share) is taken only when no other is free.
    for (const bool idleOnly : {true, false}) {
        for (Voice& v : m_voices) {
            bool expected = false;
            // The compare-exchange claims the voice: if another caller set inUse after the load,
            // expected comes back true and this voice is skipped.
            if (v.inUse.load() || (idleOnly && v.feederBusy.load()) ||
                !v.inUse.compare_exchange_strong(expected, true))
                continue;
            // Stops the voice and resets gain, pan and counters, so nothing from its last user
            // carries over.
            stop(&v);
            v.gain = 1.0f;
            v.panLeft = 1.0f;
            v.panRight = 1.0f;
            v.underruns = 0;
            v.framesPlayed = 0;
            v.ended = false;
            if (m_threads)
                feeder(&v).startThread();
            return VoiceHandle(*this, v);
        }
    }
    // Both passes found every voice in use.
    return {};
}

void AudioEngine::releaseVoice(Voice* v)
{
    if (!v)
        return;
    close(v);
    // The release store comes after close, so whoever next sees inUse false also sees the closed
    // request.
    v->inUse.store(false, std::memory_order_release);
}

void AudioEngine::requestChanged(Voice* v)
{
    // Under the voice's mutex, so the feeder cannot miss the wake-up.
    const uint32_t serial = ++v->request.serial;
    uint64_t command = v->command.load(std::memory_order_relaxed);
    // Replaces only the serial and keeps the playing bit; if play or stop changes the word
    // meanwhile, compare_exchange_weak reloads command and the loop tries again, so neither change
    // is lost.
    while (!v->command.compare_exchange_weak(command, Voice::commandOf(serial, Voice::playingOf(command)),
                                             std::memory_order_acq_rel)) {
    }
    v->ended.store(false, std::memory_order_release);
}

SourceState AudioEngine::open(Voice* v, const QString& path, QString* error, float trim)
{
    uint32_t serial = 0;
    {
        std::lock_guard lock(v->mutex);
        // The voice is stopped first, so the old file is not heard while the new one opens.
        stop(v);
        v->requestedFrame.store(0, std::memory_order_release); // before the serial that halts the voice
        requestChanged(v);
        serial = v->request.serial;
        v->request.openSerial = serial;
        v->request.path = path;
        v->request.start = StartPoint{};
        v->request.trim = trim;
        // The hook is copied now, so a later setReadHook only affects later opens.
        v->request.hook = m_readHook;
        // The report is set to Opening under this serial, so the wait below only ends on the
        // feeder's answer to this open.
        v->report = VoiceReport{serial, SourceState::Opening, {}, {}};
        // These three stores undo a fadeOutAndRelease set on the voice's previous use.
        v->releaseWhenEnded.store(false, std::memory_order_release);
        v->autoFadeFrames.store(0);
        v->autoFadeSerial.fetch_add(1);
    }
    // Notifies after the lock is released, so the woken feeder does not block on the mutex at
    // once.
    v->changed.notify_all();
    if (!m_threads)
        feeder(v).service(false); // decoding waits for the next pump, as a thread would be later

    std::unique_lock lock(v->mutex);
    v->changed.wait_for(lock, kOpenWait, [v, serial] {
        return v->report.openSerial != serial || v->report.state != SourceState::Opening;
    });
    if (error)
        *error = v->report.error;
    // A newer open that replaced this one gives Closed; a timeout returns Opening, because the
    // state is still unchanged.
    return v->report.openSerial == serial ? v->report.state : SourceState::Closed;
}

void AudioEngine::close(Voice* v)
{
    {
        std::lock_guard lock(v->mutex);
        stop(v);
        v->requestedFrame.store(0, std::memory_order_release);
        requestChanged(v);
        v->request.openSerial = v->request.serial;
        v->request.path.clear();
        v->request.start = StartPoint{};
        v->request.trim = 1.0f;
        // The report reads Closed at once, without waiting for the feeder.
        v->report = VoiceReport{v->request.serial, SourceState::Closed, {}, {}};
    }
    v->changed.notify_all();
    if (!m_threads)
        feeder(v).service(false); // decoding waits for the next pump, as a thread would be later
}

void AudioEngine::seek(Voice* v, StartPoint start)
{
    {
        std::lock_guard lock(v->mutex);
        // With no file requested there is nothing to seek in.
        if (v->request.path.isEmpty())
            return;
        const bool known = v->report.state == SourceState::Ready;
        // When the file is Ready, the target frame is worked out now from its info; otherwise -1
        // is stored.
        v->requestedFrame.store(known ? start.frameIn(v->report.info) : -1, std::memory_order_release);
        requestChanged(v);
        v->request.start = start;
    }
    v->changed.notify_all();
    if (!m_threads)
        feeder(v).service(false); // decoding waits for the next pump, as a thread would be later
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
    v->releaseWhenEnded.store(true, std::memory_order_release);
    // At least one frame, so a request of 0 or less still fades, over a single frame; the serial
    // is bumped last.
    v->autoFadeFrames.store(std::max<int64_t>(1, frames), std::memory_order_release);
    v->autoFadeSerial.fetch_add(1, std::memory_order_acq_rel);
}

SourceState AudioEngine::state(Voice* v)
{
    std::lock_guard lock(v->mutex);
    return v->report.state;
}

SourceInfo AudioEngine::info(Voice* v)
{
    std::lock_guard lock(v->mutex);
    // Gives an empty SourceInfo unless the file is Ready.
    return v->report.state == SourceState::Ready ? v->report.info : SourceInfo{};
}

QString AudioEngine::error(Voice* v)
{
    std::lock_guard lock(v->mutex);
    return v->report.error;
}

void AudioEngine::decodeAll()
{
    if (m_threads)
        return;
    // A released voice is still serviced while its feeder is behind(), so an unfinished pass can
    // complete.
    for (size_t i = 0; i < m_feeders.size(); ++i)
        if (m_voices[i].inUse.load(std::memory_order_acquire) || m_feeders[i]->behind())
            m_feeders[i]->service();
}

const std::vector<float>& AudioEngine::pump(size_t frames)
{
    m_pumped.clear();
    NullOutput* out = manualOutput();
    if (!out)
        return m_pumped;
    // Render in periods, the feeders running before each, as their threads keep ahead of play.
    const size_t period = size_t(out->periodFrames());
    m_pumped.reserve(frames * 2);
    // For example, 1000 frames with a 256-frame period render 256, 256, 256, then 232.
    for (size_t done = 0; done < frames; done += period) {
        decodeAll();
        const size_t n = std::min(period, frames - done);
        const std::vector<float>& block = out->render(n);
        // Only n stereo frames (n*2 floats) are taken from the block.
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

uint64_t AudioEngine::underruns()
{
    uint64_t n = 0;
    // Counts every voice, including released ones.
    for (Voice& v : m_voices)
        n += v.underruns.load();
    return n;
}

} // namespace kelvaro::audio
