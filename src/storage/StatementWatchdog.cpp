/*
 * Guards one blocking database call at a time with a background thread that sleeps on a condition
 * variable until the deadline set by arm() passes, then shuts the connection's socket and records
 * that it fired. All state (armed, deadline, fired, quit) is shared under one mutex. The caller
 * arms before a blocking call, touches on each row, disarms when it returns, and then asks
 * takeFired() whether its error came from the watchdog.
 */
#include "StatementWatchdog.h"

#include <sys/socket.h>

namespace kelvaro {

// m_thread is the last member declared, so the thread starts only once the limit, socket function,
// mutex and flags it reads already exist.
StatementWatchdog::StatementWatchdog(std::chrono::milliseconds limit, std::function<int()> socket)
    : m_limit(limit), m_socket(std::move(socket)), m_thread([this] { watch(); })
{
}

StatementWatchdog::~StatementWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StatementWatchdog::arm()
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        wake = !m_armed; // a later deadline needs no wake-up: the thread looks again when it ends
        m_armed = true;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
    }
    if (wake)
        m_wake.notify_one();
}

void StatementWatchdog::touch()
{
    const std::lock_guard lock(m_mutex);
    if (m_armed)
        m_deadline = std::chrono::steady_clock::now() + m_limit;
}

void StatementWatchdog::disarm()
{
    const std::lock_guard lock(m_mutex);
    m_armed = false;
}

bool StatementWatchdog::takeFired()
{
    const std::lock_guard lock(m_mutex);
    const bool fired = m_fired;
    m_fired = false;
    return fired;
}

void StatementWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_deadline) {
            // touch() never notifies: when this wait times out, the loop reads m_deadline again
            // and sleeps on to a deadline that was moved later.
            m_wake.wait_until(lock, m_deadline);
            continue;
        }
        // Still under the lock: the call cannot end and its connection close meanwhile.
        const int fd = m_socket();
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        m_fired = true;
        m_armed = false;
    }
}

} // namespace kelvaro
