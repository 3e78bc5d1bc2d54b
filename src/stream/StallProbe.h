#pragma once
// Whether the server at the far end of a TCP connection still reads what is sent to it. A server
// that takes a stream and then stops reading (hung, stopped) leaves the stream piling up in the
// socket buffers of both machines, and the sender sees nothing wrong until they are full: minutes
// at a stream's rate. The server's kernel goes on acknowledging into its receive buffer
// meanwhile; what tells is the window it offers. A reader keeps it at its largest (the buffer
// empties after each read); unread data eats into it, at once or after a little growth. The
// probe reads the window from the sender's kernel (Linux TCP_INFO) and counts the time it stays
// below the largest the server offered. A reader whose largest window shrank for good (memory
// pressure) shows a new steady window, which becomes the largest after most of the limit. On a
// kernel that does not report the peer's window the probe says nothing.

#include <QHostAddress>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace kelvaro::audio {

// The decision alone, on looks at the connection.
class StallClock
{
public:
    using Clock = std::chrono::steady_clock;

    explicit StallClock(std::chrono::milliseconds limit) : m_limit(limit) {}

    // One look: the peer's window, the bytes it acknowledged so far and the bytes waiting for
    // it. True once the limit has passed since the last look at which the window was at its
    // largest (or the connection was idle: nothing acknowledged since, nothing waiting).
    bool stalled(Clock::time_point now, uint64_t window, uint64_t acked, uint64_t queued);
    void reset() { *this = StallClock(m_limit); }
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
    bool m_seen = false;
    Clock::time_point m_since{}; // the last look that kept up
    uint64_t m_largest = 0;
    uint64_t m_acked = 0;
    // The window's span since m_steadySince, and the bytes acknowledged then.
    Clock::time_point m_steadySince{};
    uint64_t m_steadyLow = 0, m_steadyHigh = 0, m_steadyAcked = 0;
};

// A socket of this process: its descriptor, and the inode that tells it from a later socket
// given the same number.
struct SocketId
{
    int fd = -1;
    ino_t inode = 0;
    bool operator==(const SocketId&) const = default;
};

// The TCP connections this process holds to address:port now.
std::vector<SocketId> connectionsTo(const QHostAddress& address, quint16 port);

// What the kernel says of a TCP connection, or nothing when fd is no longer that socket or the
// kernel does not report the peer's window.
struct TcpProgress
{
    uint64_t window = 0; // the peer's offer
    uint64_t acked = 0;  // bytes it acknowledged
    uint64_t queued = 0; // bytes written and not yet acknowledged
};
std::optional<TcpProgress> tcpProgress(const SocketId& socket);

// Watches a connection a library opened (libshout keeps its socket to itself): the one to the
// server that was not there before the library connected.
class StallProbe
{
public:
    using Clock = StallClock::Clock;
    static constexpr std::chrono::milliseconds kLookEvery{250};

    explicit StallProbe(std::chrono::milliseconds limit) : m_clock(limit) {}

    // Watches the connection to address:port opened since before was taken. When another thread
    // opened one to the same server meanwhile, the probe waits until all but one have closed.
    void watchNew(const QHostAddress& address, quint16 port, const std::vector<SocketId>& before);
    void forget();
    bool watching() const { return m_candidates.size() == 1; }

    // Looks at the connection (at most every kLookEvery); true once the server has stalled.
    bool stalled(Clock::time_point now = Clock::now());
    std::chrono::milliseconds limit() const { return m_clock.limit(); }

private:
    std::vector<SocketId> m_candidates;
    StallClock m_clock;
    std::optional<Clock::time_point> m_lastLook;
};

} // namespace kelvaro::audio
