/*
 * Works out which container or stream format an audio file uses, from its first bytes. All reads
 * go through a ByteReader callback, so the same detection serves an in-memory QByteArray and a
 * file descriptor read with pread. detectContainer first skips any chained ID3v2 tags, then tries
 * fixed signatures, then ADTS and MPEG frame headers, each confirmed by a following frame. Last,
 * it scans up to kMpegSearch bytes for an MPEG sync. The result holds the container, the ID3v2
 * span and where the audio starts.
 */
#include "AudioContainer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kelvaro::audio {

namespace {

// How far past the ID3v2 tag the first MPEG frame is looked for (encoders and taggers leave junk
// or padding there).
constexpr size_t kMpegSearch = 64 * 1024;
// Taggers that append instead of replacing leave several ID3v2 tags one after the other.
constexpr int kMaxId3v2Tags = 4;

// Compares the bytes of text, not counting its terminating NUL, with the start of p; false when p
// holds fewer than that many bytes.
bool startsWith(const unsigned char* p, size_t n, const char* text)
{
    const size_t len = std::strlen(text);
    return n >= len && std::memcmp(p, text, len) == 0;
}

// Bit rates in kbit/s by index 1..14.
constexpr int kRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 layers II, III
};

// Returns the ADTS frame length, or 0 when h cannot be a header: the 0xFFF sync, layer bits zero,
// a sampling index of at most 12. The length takes 13 bits across bytes 3 to 5 and counts the
// 7-byte header, e.g. h[4]=0x20 with the other bits zero gives 256.
int adtsFrameBytes(const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0 || ((h[2] >> 2) & 0xF) > 12)
        return 0;
    const int len = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
    return len >= 7 ? len : 0;
}

// Whether a run of frames of the given kind starts at data[at] (two in a row, or one that ends
// the file).
template <typename FrameBytes>
bool framesAt(const std::vector<unsigned char>& data, size_t at, int64_t fileOffset, int64_t size,
              FrameBytes frameBytes)
{
    // Eight bytes must remain, so the header reader never reads past the buffer.
    if (at + 8 > data.size())
        return false;
    const int len = frameBytes(&data[at]);
    if (len <= 0)
        return false;
    // fileOffset is where data[at] lies in the file, so a lone frame ending exactly at the file's
    // size is accepted without a second header.
    if (fileOffset + len == size)
        return true;
    // If the next header falls outside what was read, the run is not confirmed.
    if (at + size_t(len) + 8 > data.size())
        return false;
    return frameBytes(&data[at + size_t(len)]) > 0;
}

// n is how many of p's bytes were read; each check makes sure enough of them are present before it
// compares.
AudioContainer byMagic(const unsigned char* p, size_t n)
{
    static const unsigned char asf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    if (n >= 12 && (startsWith(p, n, "RIFF") || startsWith(p, n, "RF64") || startsWith(p, n, "BW64")) &&
        std::memcmp(p + 8, "WAVE", 4) == 0)
        return AudioContainer::Wav;
    if (n >= 12 && startsWith(p, n, "FORM") &&
        (std::memcmp(p + 8, "AIFF", 4) == 0 || std::memcmp(p + 8, "AIFC", 4) == 0))
        return AudioContainer::Aiff;
    if (startsWith(p, n, "fLaC"))
        return AudioContainer::Flac;
    // An Ogg page header is 27 bytes, followed by p[26] segment-table bytes; the first packet then
    // starts, and its opening bytes name the codec. A packet beyond what was read, or an unknown
    // codec, gives plain Ogg.
    if (startsWith(p, n, "OggS") && n >= 27) {
        const size_t segments = p[26];
        const size_t body = 27 + segments;
        if (body < n) {
            const unsigned char* b = p + body;
            const size_t left = n - body;
            if (startsWith(b, left, "\x01vorbis"))
                return AudioContainer::OggVorbis;
            if (startsWith(b, left, "OpusHead"))
                return AudioContainer::OggOpus;
            // The literal is split because \x7F written directly before FLAC would be read as one
            // long hex escape.
            if (startsWith(b, left,
                           "\x7F"
                           "FLAC"))
                return AudioContainer::OggFlac;
        }
        return AudioContainer::Ogg;
    }
    // MP4 boxes begin with a 4-byte size, so the box type sits at offset 4.
    if (n >= 8 && (std::memcmp(p + 4, "ftyp", 4) == 0 || std::memcmp(p + 4, "moov", 4) == 0))
        return AudioContainer::Mp4;
    if (n >= 16 && std::memcmp(p, asf, 16) == 0)
        return AudioContainer::Asf;
    if (n >= 4 && p[0] == 0x1A && p[1] == 0x45 && p[2] == 0xDF && p[3] == 0xA3)
        return AudioContainer::Matroska;
    if (startsWith(p, n, "wvpk"))
        return AudioContainer::WavPack;
    if (startsWith(p, n, "MAC "))
        return AudioContainer::Ape;
    if (startsWith(p, n, "caff"))
        return AudioContainer::Caf;
    if (startsWith(p, n, ".snd"))
        return AudioContainer::Au;
    if (startsWith(p, n, "riff") && n >= 16 && p[4] == 0x2E && p[5] == 0x91 && p[6] == 0xCF && p[7] == 0x11)
        return AudioContainer::W64;
    return AudioContainer::Unknown;
}

} // namespace

// Gives the frame length in bytes from a 4-byte MPEG audio header, or 0 if it is invalid; it also
// reports samples per frame and the sample rate when given pointers.
int mpegFrameBytes(const unsigned char* h, int* samples, int* rate)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3;     // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layer = 4 - ((h[1] >> 1) & 3); // 4: reserved
    const int rateIndex = h[2] >> 4;
    const int hzIndex = (h[2] >> 2) & 3;
    // Rejects the reserved version and layer, free-format (0) and bad (15) bit-rate indexes, the
    // reserved sample-rate index and emphasis value 2.
    if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || hzIndex == 3 || (h[3] & 3) == 2)
        return 0;
    static constexpr int hz[3] = {44100, 48000, 32000};
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: index 0 gives 44100, 22050 or
    // 11025 Hz.
    const int sampleRate = hz[hzIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const bool mpeg1 = version == 3;
    const int kbps = kRates[mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4)][rateIndex];
    const int padding = (h[2] >> 1) & 1;
    int bytes = 0, perFrame = 0;
    if (layer == 1) {
        bytes = (12 * kbps * 1000 / sampleRate + padding) * 4;
        perFrame = 384;
    } else if (layer == 2 || mpeg1) {
        // At 128 kbit/s and 44100 Hz, 144*128000/44100 = 417 after integer division, or 418 with
        // padding.
        bytes = 144 * kbps * 1000 / sampleRate + padding;
        perFrame = 1152;
    } else {
        // MPEG-2/2.5 layer III frames hold 576 samples, half of 1152, so the factor is halved too.
        bytes = 72 * kbps * 1000 / sampleRate + padding;
        perFrame = 576;
    }
    if (samples)
        *samples = perFrame;
    if (rate)
        *rate = sampleRate;
    return bytes;
}

// Walks up to kMaxId3v2Tags back-to-back ID3v2 tags from offset 0 and returns the offset just past
// the last one; 0 when the file does not start with a tag.
int64_t id3v2TagsEnd(const ByteReader& read, int64_t size, bool* pastEnd)
{
    *pastEnd = false;
    int64_t at = 0;
    for (int tag = 0; tag < kMaxId3v2Tags; ++tag) {
        std::array<unsigned char, 10> h{};
        // A short read, a missing "ID3", a version byte of 0xFF or a size byte with its top bit
        // set ends the walk, since the size is stored seven bits per byte.
        if (read(at, h.data(), h.size()) != h.size() || std::memcmp(h.data(), "ID3", 3) != 0 ||
            h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80))
            break;
        const int64_t body = int64_t(h[6]) << 21 | int64_t(h[7]) << 14 | int64_t(h[8]) << 7 | int64_t(h[9]);
        // The tag is a 10-byte header plus its body, plus a 10-byte footer when flag 0x10 is set;
        // size bytes 00 00 02 01 give 2<<7|1 = 257, so the tag ends at at+267.
        const int64_t end = at + 10 + body + ((h[5] & 0x10) ? 10 : 0);
        // A tag claiming more than the file holds stops the walk, and its claimed end is returned
        // so the caller can record it.
        if (end > size) {
            *pastEnd = true;
            return end;
        }
        at = end;
    }
    return at;
}

ContainerInfo detectContainer(const ByteReader& read, int64_t size)
{
    ContainerInfo info;
    if (size <= 0)
        return info;
    bool pastEnd = false;
    const int64_t at = id3v2TagsEnd(read, size, &pastEnd);
    if (pastEnd) {
        info.id3v2Size = at;
        info.id3v2PastEnd = true;
        return info;
    }
    info.id3v2Size = at;
    info.audioStart = at;

    // Signatures are checked on at most 4096 bytes after the tags; the vector shrinks to what was
    // actually read, so a short read narrows every check.
    std::vector<unsigned char> head(std::min<int64_t>(size - at, 4096));
    head.resize(read(at, head.data(), head.size()));
    if (head.empty())
        return info;
    if (const AudioContainer c = byMagic(head.data(), head.size()); c != AudioContainer::Unknown) {
        info.container = c;
        return info;
    }
    // Wraps mpegFrameBytes so framesAt can call it with only the header pointer.
    const auto mpeg = [](const unsigned char* h) { return mpegFrameBytes(h); };
    // ADTS headers have layer bits of zero, which mpegFrameBytes rejects as reserved, so the two
    // frame tests never claim the same header.
    if (framesAt(head, 0, at, size, adtsFrameBytes)) {
        info.container = AudioContainer::Adts;
        return info;
    }
    // MPEG frames: at once (most files), or a little further on after junk.
    if (framesAt(head, 0, at, size, mpeg)) {
        info.container = AudioContainer::Mpeg;
        return info;
    }
    // The window reaches 8192 bytes past kMpegSearch so a candidate near the limit still has room
    // for its following header to be checked.
    std::vector<unsigned char> window(std::min<int64_t>(size - at, int64_t(kMpegSearch) + 8192));
    window.resize(read(at, window.data(), window.size()));
    const size_t searchEnd = std::min(window.size(), kMpegSearch);
    for (size_t i = 0; i < searchEnd; ++i) {
        // memchr jumps to the next 0xFF byte, where a sync must begin; after a failed candidate,
        // the loop's ++i resumes one byte further on.
        const void* ff = std::memchr(window.data() + i, 0xFF, searchEnd - i);
        if (!ff)
            break;
        i = size_t(static_cast<const unsigned char*>(ff) - window.data());
        if (framesAt(window, i, at + int64_t(i), size, mpeg)) {
            info.container = AudioContainer::Mpeg;
            // audioStart moves past the junk to the first confirmed frame, while id3v2Size keeps
            // the end of the tags.
            info.audioStart = at + int64_t(i);
            return info;
        }
    }
    return info;
}

// Adapts a buffer to a ByteReader: a read outside it returns 0, and a read near its end returns
// what remains. A caller holding only the file's head passes the full file size; a negative size
// means the buffer is the whole file.
ContainerInfo detectContainer(const QByteArray& bytes, int64_t size)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int64_t held = bytes.size();
    return detectContainer(
        [data, held](int64_t offset, unsigned char* into, size_t n) -> size_t {
            if (offset < 0 || offset >= held)
                return 0;
            const size_t got = size_t(std::min<int64_t>(int64_t(n), held - offset));
            std::memcpy(into, data + offset, got);
            return got;
        },
        size < 0 ? held : size);
}

// A failed fstat gives size 0, which detectContainer answers with an empty result.
ContainerInfo detectContainer(int fd)
{
    struct stat st = {};
    const int64_t size = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
    return detectContainer(
        [fd](int64_t offset, unsigned char* into, size_t n) -> size_t {
            size_t done = 0;
            // pread can return fewer bytes than asked, so the loop reads on until n bytes arrive,
            // end of file gives 0, or an error gives -1.
            while (done < n) {
                const ssize_t got = ::pread(fd, into + done, n - done, off_t(offset + int64_t(done)));
                if (got <= 0)
                    break;
                done += size_t(got);
            }
            return done;
        },
        size);
}

// Returns a short display name for each container; the final return is reached only for a value
// outside the enum.
QString containerName(AudioContainer container)
{
    switch (container) {
    case AudioContainer::Unknown:
        return QStringLiteral("unknown");
    case AudioContainer::Mpeg:
        return QStringLiteral("MP3");
    case AudioContainer::Wav:
        return QStringLiteral("WAV");
    case AudioContainer::Aiff:
        return QStringLiteral("AIFF");
    case AudioContainer::Flac:
        return QStringLiteral("FLAC");
    case AudioContainer::OggVorbis:
        return QStringLiteral("Ogg Vorbis");
    case AudioContainer::OggOpus:
        return QStringLiteral("Opus");
    case AudioContainer::OggFlac:
        return QStringLiteral("Ogg FLAC");
    case AudioContainer::Ogg:
        return QStringLiteral("Ogg");
    case AudioContainer::Mp4:
        return QStringLiteral("MP4/M4A");
    case AudioContainer::Adts:
        return QStringLiteral("AAC");
    case AudioContainer::Asf:
        return QStringLiteral("WMA");
    case AudioContainer::Matroska:
        return QStringLiteral("Matroska");
    case AudioContainer::WavPack:
        return QStringLiteral("WavPack");
    case AudioContainer::Ape:
        return QStringLiteral("Monkey's Audio");
    case AudioContainer::Caf:
        return QStringLiteral("CAF");
    case AudioContainer::Au:
        return QStringLiteral("AU");
    case AudioContainer::W64:
        return QStringLiteral("Wave64");
    }
    return {};
}

} // namespace kelvaro::audio
