#pragma once
// Ends a database call the server does not answer in time. A server that stops with its
// connections open (its processes stopped, a host that no longer answers) leaves a blocking call
// waiting for ever, where no timeout of the server can fire. The watchdog's own thread waits for
// the deadline of the call under way; once it passes, it shuts the connection's socket, so the
// call returns with an error at once and the connection is known to be broken.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvaro {

class StatementWatchdog
{
public:
    // socket gives the connection's socket (-1: none yet); it is asked on the watchdog's thread
    // when a deadline passes, while the call it guards is still under way.
    StatementWatchdog(std::chrono::milliseconds limit, std::function<int()> socket);
    ~StatementWatchdog();
    StatementWatchdog(const StatementWatchdog&) = delete;
    StatementWatchdog& operator=(const StatementWatchdog&) = delete;

    // A call begins, or makes progress: it has limit from now.
    void arm();
    // The call under way makes progress (a row came): its limit starts again. Nothing when none is.
    void touch();
    // No call under way: nothing is shut from now on.
    void disarm();
    // Whether a deadline passed since the last take; clears it.
    bool takeFired();

private:
    void watch();

    const std::chrono::milliseconds m_limit;
    const std::function<int()> m_socket;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_fired = false;
    bool m_quit = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};

} // namespace kelvaro
