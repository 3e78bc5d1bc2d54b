/*
 * Finds the TCP socket a library opened to a server by scanning this process's descriptors, reads
 * its progress from the kernel, and decides from successive looks whether the server has stopped
 * reading. connectionsTo lists the matching sockets, StallProbe::watchNew keeps those absent from
 * an earlier list, and StallProbe::stalled looks at most every kLookEvery, narrows the candidates
 * to one and feeds tcpProgress into StallClock, whose state runs across looks until forget resets
 * it.
 */
#include "StallProbe.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace kelvaro::audio {

bool StallClock::stalled(Clock::time_point now, uint64_t window, uint64_t acked, uint64_t queued)
{
    // Compared with the previous look's acked, so this must come before m_acked is overwritten
    // below.
    const bool idle = m_seen && acked == m_acked && queued == 0;
    // A steady window: within 1/32 of the largest for three quarters of the limit while data
    // flowed. (A window eaten by unread data falls further in that time.)
    if (!m_seen || std::max(m_steadyHigh, window) - std::min(m_steadyLow, window) > m_largest / 32) {
        // Span too wide: the steady run restarts at this look. With m_largest 65536 the allowed
        // span is 2048, so windows of 60000 and then 62500 restart it.
        m_steadySince = now;
        m_steadyLow = m_steadyHigh = window;
        m_steadyAcked = acked;
    } else {
        m_steadyLow = std::min(m_steadyLow, window);
        m_steadyHigh = std::max(m_steadyHigh, window);
    }
    // Acknowledgements since the run began are also needed, so a window that holds still while
    // nothing flows never becomes the new largest this way.
    const bool steady = now - m_steadySince >= m_limit * 3 / 4 && acked > m_steadyAcked;
    m_acked = acked;
    if (!m_seen || window >= m_largest || idle || steady) {
        m_seen = true;
        m_since = now;
        // A steady run may lower the largest to its top; otherwise the largest only grows.
        m_largest = steady ? m_steadyHigh : std::max(m_largest, window);
        return false;
    }
    // With a 12 s limit and the last keeping-up look at t=0, a look at t=12 s with the window
    // still below the largest returns true.
    return now - m_since >= m_limit;
}

namespace {

std::optional<ino_t> inodeOf(int fd)
{
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::nullopt;
    return st.st_ino;
}

bool isTcpTo(int fd, const QHostAddress& address, quint16 port)
{
    int protocol = 0;
    socklen_t len = sizeof protocol;
    // Rules out non-TCP sockets, such as UDP, that have the same peer.
    if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0 || protocol != IPPROTO_TCP)
        return false;
    sockaddr_storage peer{};
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return false;
    quint16 peerPort = 0;
    if (peer.ss_family == AF_INET)
        peerPort = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        peerPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    else
        return false;
    // An IPv4-mapped IPv6 peer compares equal to the plain IPv4 address.
    return peerPort == port && QHostAddress(reinterpret_cast<const sockaddr*>(&peer))
                                   .isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
}

bool stillOpen(const SocketId& s)
{
    // The same number with another inode, or no socket at all, means the watched socket closed and
    // the number was reused.
    return inodeOf(s.fd) == s.inode;
}

} // namespace

std::vector<SocketId> connectionsTo(const QHostAddress& address, quint16 port)
{
    std::vector<SocketId> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return found;
    // The listing's own descriptor shows up among the entries and is skipped.
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Entries that are not wholly a number, such as "." and "..", are skipped.
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        const std::optional<ino_t> inode = inodeOf(int(fd));
        if (inode && isTcpTo(int(fd), address, port))
            found.push_back({int(fd), *inode});
    }
    closedir(dir);
    return found;
}

std::optional<TcpProgress> tcpProgress(const SocketId& socket)
{
    if (!stillOpen(socket))
        return std::nullopt;
    tcp_info info{};
    socklen_t len = sizeof info;
    // A kernel that fills less of tcp_info than tcpi_bytes_acked reports nothing usable.
    if (getsockopt(socket.fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    int queued = 0;
    if (ioctl(socket.fd, TIOCOUTQ, &queued) != 0)
        return std::nullopt;
    // Without tcpi_snd_wnd there is no peer window to judge, so the probe stays silent.
    if (len < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
        return std::nullopt;
    TcpProgress p;
    p.window = info.tcpi_snd_wnd;
    p.acked = info.tcpi_bytes_acked;
    p.queued = uint64_t(std::max(queued, 0));
    return p;
}

void StallProbe::watchNew(const QHostAddress& address, quint16 port, const std::vector<SocketId>& before)
{
    // Clears the previous connection's candidates and clock state, so no earlier looks carry over.
    forget();
    for (const SocketId& s : connectionsTo(address, port))
        if (std::find(before.begin(), before.end(), s) == before.end())
            m_candidates.push_back(s);
}

void StallProbe::forget()
{
    m_candidates.clear();
    m_clock.reset();
    m_lastLook.reset();
}

bool StallProbe::stalled(Clock::time_point now)
{
    if (m_candidates.empty() || (m_lastLook && now - *m_lastLook < kLookEvery))
        return false;
    m_lastLook = now;
    if (m_candidates.size() > 1) {
        // Several candidates: closed ones are dropped, and no decision is made until exactly one
        // remains.
        std::erase_if(m_candidates, [](const SocketId& s) { return !stillOpen(s); });
        if (m_candidates.size() != 1)
            return false;
    }
    const std::optional<TcpProgress> p = tcpProgress(m_candidates.front());
    if (!p) {
        m_candidates.clear(); // gone: the connection's own errors say why
        return false;
    }
    return m_clock.stalled(now, p->window, p->acked, p->queued);
}

} // namespace kelvaro::audio
