#pragma once
// The air sent to listeners: a copy of the engine's mix as it leaves the air bus limiter (AirTap),
// encoded to MP3 and sent to an Icecast mount, on a thread of its own. The output callback only
// copies each block into the tap's lock-free ring; it never waits for the encoder or the network.
// When the server cannot be reached, drops the connection or stops reading it (noticed within
// about `stalled`, not when the socket buffers fill) the air goes on: the stream throws
// the air away meanwhile and tries again, waiting longer each time (up to longestRetry), and says
// so once per outage (kelvaro.onair), and once more when it is back. The song on air is sent as
// the stream's title when it starts, and again after each reconnection.

#include "IcecastSource.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kelvaro::audio {

class AirTap;
class AudioEngine;

struct AirStreamTiming
{
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{30000};
    std::chrono::milliseconds titleTimeout{3000};
    // How much encoded air may wait unsent before the server counts as stalled.
    std::chrono::seconds backlog{8};
    // How long the server may read none of the stream, while it is sent, before it counts as
    // stalled (it may still accept it into its socket buffers for minutes).
    std::chrono::milliseconds stalled{12000};
};

class AirStream
{
public:
    AirStream(std::shared_ptr<AudioEngine> engine, IcecastTarget target, AirStreamTiming timing = {});
    ~AirStream();
    AirStream(const AirStream&) = delete;
    AirStream& operator=(const AirStream&) = delete;

    // Taps the air and starts the stream's thread; false (why in error) when the encoder cannot
    // be made. Stop() (or going) ends both; the air is not touched.
    bool start(QString* error = nullptr);
    void stop();

    // The song that just went on air, for the stream's title. Any thread.
    void songStarted(const QString& artist, const QString& title);

    // What the stream is doing. Any thread.
    bool connected() const { return m_connected.load(); }
    // Outages so far (each said once), bytes sent, connections made.
    uint64_t outages() const { return m_outages.load(); }
    uint64_t bytesSent() const { return m_bytesSent.load(); }
    uint64_t connections() const { return m_connections.load(); }
    // Titles the server took.
    uint64_t titlesSent() const { return m_titlesSent.load(); }
    // Why the stream is down (empty while connected).
    QString problem() const;
    QString where() const { return m_target.where(); }

private:
    void run();
    // Drops what the tap holds (the air while the stream is down).
    void discardAir();
    // Waits up to d or until stop(); false when stopping.
    bool pause(std::chrono::milliseconds d);
    void connect();
    void pump();
    void sendTitle();
    void wentDown(const QString& why);

    std::shared_ptr<AudioEngine> m_engine;
    IcecastTarget m_target;
    AirStreamTiming m_timing;
    std::unique_ptr<AirTap> m_tap;
    std::unique_ptr<IcecastSource> m_source;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex; // guards what follows, and wakes the thread
    std::condition_variable m_wake;
    std::optional<std::pair<QString, QString>> m_title; // artist, title on air now
    bool m_titlePending = false;
    QString m_problem;

    std::atomic<bool> m_connected{false};
    std::atomic<uint64_t> m_outages{0}, m_bytesSent{0}, m_connections{0}, m_titlesSent{0};
    // The stream thread's own.
    std::vector<float> m_scratch;
    bool m_down = false; // an outage said and not yet over
    bool m_titleFailing = false;
    std::chrono::milliseconds m_retry{0};
    std::chrono::steady_clock::time_point m_downSince;
};

} // namespace kelvaro::audio
