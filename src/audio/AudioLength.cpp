/*
 * Finds how long a file plays without decoding it. probeAudioLength opens the file and detects its
 * container; for MPEG it calls mpegLength at the audio start, and for any other container it takes
 * the frame count and rate from SourceFile's format. mpegLength reads the first frame and tries,
 * in order, a Xing/Info header, a VBRI header, and scanFrames. scanFrames walks the frame headers
 * through a 256 KiB buffer and resynchronises over damaged bytes.
 */
#include "AudioLength.h"

#include "Mp3Bytes.h"

#include "SourceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kelvaro::audio {

namespace {

using namespace mp3bytes;

// How far a frame scan looks for the next frame after damage before it takes the sound as ended.
constexpr int64_t kResync = 64 * 1024;
constexpr size_t kScanChunk = 256 * 1024;

// Counts the frames from start on, frame header after frame header, reading through a buffer.
// samples: the samples per channel of them all.
int64_t scanFrames(int fd, int64_t start, int64_t size, int64_t* samples)
{
    std::vector<unsigned char> buf(kScanChunk);
    int64_t bufAt = -1;
    size_t bufLen = 0;
    // The 4 bytes at p, read through the buffer; false past the end.
    const auto header = [&](int64_t p, unsigned char* h) {
        // Refills whenever p lies outside the window; each new window starts at p, so a jump
        // backwards rereads the file.
        if (bufAt < 0 || p < bufAt || p + 4 > bufAt + int64_t(bufLen)) {
            bufAt = p;
            bufLen = readUpTo(fd, buf.data(), buf.size(), p);
        }
        // A short read at the end of the file leaves fewer than 4 bytes here.
        if (p + 4 > bufAt + int64_t(bufLen))
            return false;
        std::memcpy(h, buf.data() + (p - bufAt), 4);
        return true;
    };
    int64_t frames = 0;
    *samples = 0;
    int64_t p = start;
    unsigned char h[4];
    while (p + 4 <= size && header(p, h)) {
        int perFrame = 0;
        const int len = mpegFrameBytes(h, &perFrame);
        // A frame must end within size, so a truncated last frame is not counted.
        if (len > 0 && p + len <= size) {
            ++frames;
            *samples += perFrame;
            p += len;
            continue;
        }
        // An ID3v1, APE or Lyrics3 tag ends the audio.
        if (std::memcmp(h, "TAG", 3) == 0 || std::memcmp(h, "APET", 4) == 0 || std::memcmp(h, "LYRI", 4) == 0)
            break; // the tags at the end
        // Damage: the decoder goes on at the next frame that is followed by another one.
        int64_t q = p + 1;
        bool found = false;
        // Looks at most kResync bytes ahead of p. A candidate must start with 0xFF, be a valid
        // header, and either end exactly at size or be followed by another valid header.
        for (; q + 4 <= size && q < p + kResync; ++q) {
            unsigned char a[4], b[4];
            if (!header(q, a) || a[0] != 0xFF)
                continue;
            const int l = mpegFrameBytes(a);
            if (l > 0 && (q + l == size || (header(q + l, b) && mpegFrameBytes(b) > 0))) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        // Goes on from q; the skipped bytes add no samples.
        p = q;
    }
    return frames;
}

} // namespace

QString lengthSourceName(AudioLength::Source source)
{
    switch (source) {
    case AudioLength::Source::InfoFrame:
        return QStringLiteral("Info frame");
    case AudioLength::Source::VbriFrame:
        return QStringLiteral("VBRI frame");
    case AudioLength::Source::FrameScan:
        return QStringLiteral("frame scan");
    case AudioLength::Source::Container:
        return QStringLiteral("container");
    }
    return {};
}

std::optional<AudioLength> mpegLength(int fd, int64_t start, int64_t size)
{
    // 192 bytes: room for the Xing fields after the longest side info with the LAME fields after
    // them, and for VBRI at 36.
    std::array<unsigned char, 4 + 32 + 120 + 36> first{};
    const size_t got = readUpTo(fd, first.data(), first.size(), start);
    int perFrame = 0, rate = 0;
    // Fewer than 4 bytes read, or no valid header, means there is no MPEG frame at start.
    const int firstBytes = got >= 4 ? mpegFrameBytes(first.data(), &perFrame, &rate) : 0;
    if (firstBytes <= 0)
        return std::nullopt;
    AudioLength out;
    out.rate = rate;
    out.container = AudioContainer::Mpeg;

    // These are standard MPEG header fields: version bits 3 mean MPEG-1, layer bits 1 mean Layer
    // III, and channel mode 3 means mono.
    const bool mpeg1 = ((first[1] >> 3) & 3) == 3;
    const bool layer3 = ((first[1] >> 1) & 3) == 1;
    const bool mono = (first[3] >> 6) == 3;
    const int64_t held = size - start; // the audio and whatever tags follow it
    if (layer3) {
        // The Xing header follows the 4-byte header and the side info, which is 32 or 17 bytes for
        // MPEG-1 and 17 or 9 for the other versions; MPEG-1 stereo gives 36.
        const size_t at = 4 + size_t(mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
        const unsigned char* x = first.data() + at;
        if (got >= at + 8 && (std::memcmp(x, "Xing", 4) == 0 || std::memcmp(x, "Info", 4) == 0)) {
            const uint32_t flags = bigEndian(x + 4);
            size_t field = at + 8;
            int64_t frames = -1, bytes = -1;
            // Flag bits 1, 2, 4 and 8 mark the frames, bytes, table and quality fields, in that
            // order, and field tracks the offset past each one present.
            if ((flags & 1) && got >= field + 4) {
                frames = bigEndian(first.data() + field);
                field += 4;
            }
            if ((flags & 2) && got >= field + 4) {
                bytes = bigEndian(first.data() + field);
                field += 4;
            }
            if (flags & 4)
                field += 100; // table of contents
            if (flags & 8)
                field += 4; // quality
            // The Info frame counts the audio only when the file holds just what it says.
            if (frames > 0 && bytes > 0 && held >= bytes && held - bytes <= kTagAllowance) {
                int64_t delay = 0, padding = 0;
                // LAME's tag (also written by FFmpeg's encoder): encoder delay and padding.
                if (got >= field + 24 && first[field] >= 'A' && first[field] <= 'Z') {
                    const unsigned char* d = first.data() + field + 21;
                    delay = (int64_t(d[0]) << 4) | (d[1] >> 4);
                    padding = (int64_t(d[1] & 0x0F) << 8) | d[2];
                }
                // For example, 1000 frames of 1152 samples give 1,152,000 samples, and minus 576 +
                // 122 that leaves 1,151,302.
                const int64_t total = frames * perFrame;
                // If delay and padding use up the whole count, the Info frame is not used and the
                // VBRI check follows.
                if (delay + padding < total) {
                    out.frames = total - delay - padding;
                    out.source = AudioLength::Source::InfoFrame;
                    return out;
                }
            }
        }
    }
    if (got >= 36 + 26 && std::memcmp(first.data() + 36, "VBRI", 4) == 0) {
        const int64_t bytes = bigEndian(first.data() + 36 + 10);
        const int64_t frames = bigEndian(first.data() + 36 + 14);
        // The same size check as for Info; VBRI frames carry no delay or padding, so none is taken
        // off.
        if (frames > 0 && bytes > 0 && held >= bytes && held - bytes <= kTagAllowance) {
            out.frames = frames * perFrame;
            out.source = AudioLength::Source::VbriFrame;
            return out;
        }
    }
    int64_t samples = 0;
    // The frame count returned is not used; only the sample total counts.
    scanFrames(fd, start, size, &samples);
    out.frames = samples;
    out.source = AudioLength::Source::FrameScan;
    return out;
}

std::optional<AudioLength> probeAudioLength(const QString& path, QString* error)
{
    QString ignored;
    // Pointing error at a local copy means the code below never has to check for null.
    if (!error)
        error = &ignored;
    const int fd = SourceFile::openRegular(path, error);
    if (fd < 0)
        return std::nullopt;
    const ContainerInfo kind = detectContainer(fd);
    if (kind.container == AudioContainer::Mpeg) {
        struct stat st = {};
        std::optional<AudioLength> length;
        // If fstat fails, length stays empty and the file is reported as holding no sound.
        if (::fstat(fd, &st) == 0)
            length = mpegLength(fd, kind.audioStart, int64_t(st.st_size));
        ::close(fd);
        if (!length || length->frames <= 0) {
            *error = QStringLiteral("no sound in the file");
            return std::nullopt;
        }
        return length;
    }
    // fd now belongs to the SourceFile, so it is not closed here.
    const std::unique_ptr<SourceFile> source = SourceFile::open(fd, error); // takes fd
    if (!source)
        return std::nullopt;
    // source stays at its default, Container.
    AudioLength out;
    out.frames = source->format().frames;
    out.rate = source->format().rate;
    out.container = source->format().container;
    return out;
}

} // namespace kelvaro::audio
