#pragma once
// Byte-level reading shared by the MP3 length reader and the MP3 source: whole ranges of an open
// file, big-endian numbers, and the trailing tags an Info frame's byte count leaves out.

#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace kelvaro::audio::mp3bytes {

// Trailing tags (ID3v1, APE, Lyrics) an Info frame's byte count leaves out: a file holding more
// than this beyond it holds more than the Info frame says, and is counted frame by frame.
constexpr int64_t kTagAllowance = 256 * 1024;

inline uint32_t bigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Reads up to n bytes at offset at; the count read (less at the end of the file or on an error).
inline size_t readUpTo(int fd, unsigned char* into, size_t n, int64_t at)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, into + done, n - done, off_t(at + int64_t(done)));
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

inline bool readAll(int fd, unsigned char* into, size_t n, int64_t at)
{
    return readUpTo(fd, into, n, at) == n;
}

} // namespace kelvaro::audio::mp3bytes
