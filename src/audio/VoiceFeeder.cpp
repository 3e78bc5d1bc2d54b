#include "VoiceFeeder.h"

#include <chrono>

namespace kelvaro::audio {

namespace {
constexpr size_t kDecodeChunk = 4096;
}

VoiceFeeder::VoiceFeeder(Voice& voice) : m_voice(voice) {}

VoiceFeeder::~VoiceFeeder()
{
    stopThread();
}

void VoiceFeeder::startThread()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_voice.mutex);
        m_voice.stopFeeder = false;
    }
    m_thread = std::thread(&VoiceFeeder::run, this);
}

void VoiceFeeder::stopThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_voice.mutex);
        m_voice.stopFeeder = true;
    }
    m_voice.changed.notify_all();
    m_thread.join();
}

bool VoiceFeeder::behind() const
{
    return Voice::serialOf(m_voice.command.load(std::memory_order_acquire)) != m_served;
}

void VoiceFeeder::run()
{
    using namespace std::chrono_literals;
    auto pause = std::chrono::milliseconds(20);
    for (;;) {
        {
            std::unique_lock lock(m_voice.mutex);
            // A request wakes the feeder at once; otherwise a look every 20 ms keeps 0.75 s rings full.
            m_voice.changed.wait_for(lock, pause, [this] { return m_voice.stopFeeder || behind(); });
            if (m_voice.stopFeeder)
                return;
        }
        const bool retrySoon = service();
        pause = retrySoon ? 1ms : m_decoder ? 20ms : 500ms;
    }
}

bool VoiceFeeder::service(bool fillRing)
{
    m_voice.feederBusy.store(true, std::memory_order_release);
    if (behind()) {
        VoiceRequest request;
        {
            std::lock_guard lock(m_voice.mutex);
            request = m_voice.request;
        }
        apply(request);
    }
    const bool retrySoon = fillRing && fill();
    m_voice.feederBusy.store(false, std::memory_order_release);
    return retrySoon;
}

void VoiceFeeder::apply(const VoiceRequest& request)
{
    Voice& v = m_voice;
    bool atStart = false;
    if (request.openSerial != m_openServed) {
        m_decoder.reset(); // the previous file goes first
        v.sourceOpen.store(false, std::memory_order_release);
        QString error;
        std::unique_ptr<Decoder> d;
        if (!request.path.isEmpty())
            d = Decoder::open(request.path, &error, request.hook);
        {
            std::lock_guard lock(v.mutex);
            if (v.request.openSerial != request.openSerial)
                return; // asked for something else meanwhile: the next pass does that
            if (!request.path.isEmpty()) {
                v.report.state = d ? SourceState::Ready : SourceState::Failed;
                v.report.info = d ? d->info() : SourceInfo{};
                v.report.error = error;
            }
        }
        v.changed.notify_all();
        m_decoder = std::move(d);
        m_openServed = request.openSerial;
        v.sourceOpen.store(m_decoder != nullptr, std::memory_order_release);
        atStart = true;
    }
    int64_t start = 0;
    if (m_decoder) {
        start = request.start.frameIn(m_decoder->info());
        if (!atStart || start != 0)
            m_decoder->seek(start);
    }
    publishEpoch(request.serial, start, request.trim);
    m_served = request.serial;
}

void VoiceFeeder::publishEpoch(uint32_t serial, int64_t start, float trim)
{
    // With every epoch acknowledged the callback reads flushRing's ring and has emptied the
    // other: the new data goes there. Otherwise the pending epoch's ring is reused.
    Voice& v = m_voice;
    const uint32_t last = v.flushRequest.load(std::memory_order_relaxed);
    const int current = v.flushRing.load(std::memory_order_relaxed);
    const int ring = v.flushAck.load(std::memory_order_acquire) == last ? 1 - current : current;
    v.producerRing = ring;
    const SourceInfo info = m_decoder ? m_decoder->info() : SourceInfo{};
    v.startFrame.store(start, std::memory_order_relaxed);
    v.sourceRate.store(info.sampleRate > 0 ? info.sampleRate : kEngineRate, std::memory_order_relaxed);
    v.lengthFrames.store(info.frames, std::memory_order_relaxed);
    v.epochTrim.store(trim, std::memory_order_relaxed);
    v.flushMark.store(v.rings[ring].writeIndex(), std::memory_order_release);
    v.flushRing.store(ring, std::memory_order_release);
    if (!m_decoder)
        v.eofEpoch.store(serial, std::memory_order_release); // nothing to play: at its end at once
    v.flushRequest.store(serial, std::memory_order_release);
}

bool VoiceFeeder::fill()
{
    Voice& v = m_voice;
    if (!m_decoder)
        return false;
    const uint32_t epoch = m_served;
    if (v.releaseWhenEnded.load(std::memory_order_acquire) && v.ended.load(std::memory_order_acquire) &&
        v.flushAck.load(std::memory_order_acquire) == epoch) {
        m_decoder.reset(); // the faded voice is done: its file goes
        v.sourceOpen.store(false, std::memory_order_release);
        return false;
    }
    if (v.eofEpoch.load(std::memory_order_acquire) == epoch)
        return false; // everything written already
    // Decode straight into the ring, a run at a time. A ring still full of what a flush will drop
    // has no room yet: look again soon, once the output has dropped it.
    StereoRing& ring = v.rings[v.producerRing];
    bool retrySoon = false;
    if (ring.writable() < kDecodeChunk && v.flushAck.load(std::memory_order_acquire) != epoch)
        retrySoon = true;
    while (ring.writable() >= kDecodeChunk && !behind()) {
        size_t run = 0;
        float* at = ring.writeRun(run);
        const size_t got = m_decoder->read(at, std::min(run, kDecodeChunk * 4));
        if (got == 0) {
            reachedEnd(epoch);
            break;
        }
        ring.commit(got);
    }
    return retrySoon;
}

void VoiceFeeder::reachedEnd(uint32_t epoch)
{
    Voice& v = m_voice;
    // A file that holds less (or more) than it said: its length is what it had.
    const int64_t length = m_decoder->info().frames;
    if (length != v.lengthFrames.load(std::memory_order_relaxed)) {
        v.lengthFrames.store(length, std::memory_order_release);
        std::lock_guard lock(v.mutex);
        if (v.report.openSerial == m_openServed && v.report.state == SourceState::Ready)
            v.report.info.frames = length;
    }
    v.eofEpoch.store(epoch, std::memory_order_release);
}

} // namespace kelvaro::audio
