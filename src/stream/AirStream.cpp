/*
 * Runs the stream thread that moves the engine's air from an AirTap to an Icecast mount. start
 * installs the tap and launches run, which alternates connect and pump while the line is up, and a
 * growing wait while it is down. The thread and its callers share the running flag, the counters,
 * and the title, pending flag and problem text under m_mutex. m_wake lets songStarted and stop cut
 * a pause short, and the destructor calls stop so the thread never outlives the object.
 */
#include "AirStream.h"

#include "Mp3Encoder.h"
#include "audio/AudioEngine.h"
#include "audio/realtime/AirTap.h"

#include "base/Logging.h"

#include <vector>

namespace kelvaro::audio {

namespace {
// A chunk is 4096 frames of interleaved stereo floats, hence buffers of twice that size.
constexpr size_t kChunkFrames = 4096;
constexpr std::chrono::milliseconds kPoll{20};
} // namespace

AirStream::AirStream(std::shared_ptr<AudioEngine> engine, IcecastTarget target, AirStreamTiming timing)
    : m_engine(std::move(engine)), m_target(std::move(target)), m_timing(timing)
{
}

AirStream::~AirStream()
{
    stop();
}

bool AirStream::start(QString* error)
{
    if (m_running)
        return true;
    // Made here, so that a bit rate LAME refuses is said at once.
    if (!Mp3Encoder(m_target.bitrate).ok()) {
        if (error)
            *error = QStringLiteral("the MP3 encoder refused %1 kbps").arg(m_target.bitrate);
        return false;
    }
    // The tap exists and the buffer is sized before the engine gets the tap and before the thread
    // that reads both starts.
    m_tap = std::make_unique<AirTap>();
    m_scratch.resize(kChunkFrames * 2);
    m_engine->setAirTap(m_tap.get());
    m_running = true;
    m_retry = m_timing.firstRetry;
    m_thread = std::thread(&AirStream::run, this);
    return true;
}

void AirStream::stop()
{
    if (!m_running.exchange(false))
        return;
    {
        // Notifying under the mutex means a pause that has just checked its predicate cannot miss
        // this wake.
        std::lock_guard lock(m_mutex);
        m_wake.notify_all();
    }
    // The thread is joined before the tap is taken from the engine and freed, so neither side
    // reads it afterwards.
    m_thread.join();
    m_engine->setAirTap(nullptr);
    m_tap.reset();
    m_connected = false;
}

void AirStream::songStarted(const QString& artist, const QString& title)
{
    std::lock_guard lock(m_mutex);
    m_title = std::make_pair(artist, title);
    m_titlePending = true;
    m_wake.notify_all();
}

QString AirStream::problem() const
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

bool AirStream::pause(std::chrono::milliseconds d)
{
    std::unique_lock lock(m_mutex);
    // connected is read once, so a new title ends this pause only when the stream was up when the
    // pause began; while the stream is down, the title waits.
    const bool connected = m_connected.load();
    m_wake.wait_for(lock, d, [&] { return !m_running.load() || (connected && m_titlePending); });
    return m_running;
}

void AirStream::discardAir()
{
    while (m_tap->read(m_scratch.data(), kChunkFrames) > 0) {
    }
}

void AirStream::wentDown(const QString& why)
{
    m_connected = false;
    m_source.reset();
    {
        std::lock_guard lock(m_mutex);
        m_problem = why;
        m_titlePending = m_title.has_value(); // sent again once back
    }
    // Only the first failure of an outage is logged and counted; later failed attempts only update
    // the problem text.
    if (m_down)
        return;
    m_down = true;
    m_downSince = std::chrono::steady_clock::now();
    ++m_outages;
    qCWarning(lcOnAir).noquote() << "stream to" << m_target.where() << "is down:" << why
                                 << "(the air goes on; trying again)";
}

void AirStream::run()
{
    while (m_running) {
        connect();
        if (!m_running)
            break;
        if (!m_source) {
            // Down: the air of the wait is thrown away, the wait grows after each failure.
            const auto until = std::chrono::steady_clock::now() + m_retry;
            while (m_running && std::chrono::steady_clock::now() < until) {
                discardAir();
                pause(kPoll);
            }
            // Example with the defaults: waits of 1, 2, 4, 8 and 16 s, then 30 s from there on,
            // until connect succeeds and resets the wait.
            m_retry = std::min(m_retry * 2, m_timing.longestRetry);
            continue;
        }
        pump();
    }
    m_source.reset();
}

void AirStream::connect()
{
    auto source = std::make_unique<IcecastSource>(m_target, m_timing.stalled);
    QString why;
    const bool open = source->open(
        m_timing.connectTimeout,
        [this] {
            // While libshout connects, the idle callback keeps the tap drained and ends the
            // attempt once stop has been called.
            discardAir();
            return m_running.load();
        },
        &why);
    if (!m_running)
        return;
    if (!open) {
        wentDown(why);
        return;
    }
    m_source = std::move(source);
    m_connected = true;
    ++m_connections;
    m_retry = m_timing.firstRetry;
    {
        std::lock_guard lock(m_mutex);
        m_problem.clear();
        m_titlePending = m_title.has_value();
    }
    if (m_down) {
        m_down = false;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_downSince);
        qCInfo(lcOnAir).noquote() << "stream to" << m_target.where() << "is back after" << seconds.count()
                                  << "s";
    }
}

void AirStream::pump()
{
    // Fresh for each connection, so a listener joining gets whole frames from the start.
    Mp3Encoder encoder(m_target.bitrate);
    std::vector<float> chunk(kChunkFrames * 2);
    // The bit rate's bytes per second times the backlog seconds: 128 kbps with 8 s gives 16000 × 8
    // = 128000 bytes.
    const size_t backlog = size_t(m_target.bitrate) * 1000 / 8 * size_t(m_timing.backlog.count());
    discardAir(); // what waited in the tap while connecting is old
    while (m_running && m_source) {
        bool titleDue = false;
        {
            std::lock_guard lock(m_mutex);
            titleDue = m_titlePending;
        }
        // The title is sent on this thread before the next chunk, so the audio waits while the
        // request runs.
        if (titleDue)
            sendTitle();
        const size_t n = m_tap->read(chunk.data(), kChunkFrames);
        QString why;
        if (n > 0) {
            const std::vector<unsigned char>& bytes = encoder.encode(chunk.data(), n);
            if (!m_source->send(bytes.data(), bytes.size(), backlog, &why)) {
                wentDown(why);
                return;
            }
            m_bytesSent += bytes.size();
            continue;
        }
        // Nothing new: let libshout push what it still holds, and see whether the line is alive.
        if (!m_source->send(nullptr, 0, backlog, &why)) {
            wentDown(why);
            return;
        }
        pause(kPoll);
    }
}

void AirStream::sendTitle()
{
    std::pair<QString, QString> title;
    {
        std::lock_guard lock(m_mutex);
        if (!m_title)
            return;
        title = *m_title;
        // Pending is cleared before the request, so a song that starts during it is sent next
        // rather than lost.
        m_titlePending = false;
    }
    QString why;
    if (m_source->setTitle(title.first, title.second, m_timing.titleTimeout, &why)) {
        ++m_titlesSent;
        m_titleFailing = false;
        return;
    }
    if (!m_titleFailing)
        qCWarning(lcOnAir).noquote() << "stream to" << m_target.where() << "kept its old title:" << why;
    m_titleFailing = true;
}

} // namespace kelvaro::audio
