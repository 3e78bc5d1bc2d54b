/*
 * Reads MP3 through libmpg123 on a descriptor it owns, and parses the first frame for the length
 * that a Xing/Info frame records. readMp3InfoFrame skips any ID3v2 tag, checks the frame header,
 * finds the Xing/Info tag after the side information and reads the frame and byte counts its flags
 * announce. open sets mpg123 to float output at the file's own rate and channels, opens the
 * descriptor, and uses those counts to decide whether mpg123 must scan the whole file before it
 * reports the length. read and seek pass straight to mpg123, counted in frames.
 */
#include "Mp3Source.h"

#include "Mp3Bytes.h"

#include <mpg123.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace kelvaro::audio {

namespace {
using namespace mp3bytes;

// An MPEG-1/2/2.5 audio frame header of any layer, with a valid bit rate and sample rate.
bool isFrameHeader(const unsigned char* h)
{
    // Sync is byte 0 and the top three bits of byte 1. Version 01 and layer 00 are reserved. A
    // bit-rate index of 0 (free) or 15, and a sample-rate index of 3, are refused.
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 &&
           (h[2] >> 4) != 0 && (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}
} // namespace

Mp3InfoFrame readMp3InfoFrame(int fd, bool* isMpegAudio)
{
    Mp3InfoFrame info;
    if (isMpegAudio)
        *isMpegAudio = false;
    std::array<unsigned char, 10> id3{};
    if (readAll(fd, id3.data(), id3.size(), 0) && id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3') {
        // ID3v2 sizes use 7 bits per byte: bytes 00 00 02 01 give 2*128+1 = 257. The 10-byte
        // header is added, and 10 more when the footer flag (bit 4 of byte 5) is set.
        const int64_t size = int64_t(id3[6] & 0x7F) << 21 | int64_t(id3[7] & 0x7F) << 14 |
                             int64_t(id3[8] & 0x7F) << 7 | int64_t(id3[9] & 0x7F);
        info.firstFrameAt = 10 + size + ((id3[5] & 0x10) ? 10 : 0);
    }
    // 4 header bytes, up to 32 of side information, then 16 of tag: id, flags, frame count and
    // byte count.
    std::array<unsigned char, 4 + 32 + 16> frame{};
    if (!readAll(fd, frame.data(), frame.size(), info.firstFrameAt) || !isFrameHeader(frame.data()))
        return info;
    if (isMpegAudio)
        *isMpegAudio = true;
    const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
    const bool layer3 = ((frame[1] >> 1) & 3) == 1;
    const bool mono = (frame[3] >> 6) == 3;
    if (!layer3)
        return info;
    // The tag follows the side information: 17 or 32 bytes in MPEG-1 (mono or not), 9 or 17 in
    // MPEG-2/2.5; MPEG-1 stereo puts it at 36.
    const size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const unsigned char* tag = frame.data() + at;
    if (!(std::equal(tag, tag + 4, "Xing") || std::equal(tag, tag + 4, "Info")))
        return info;
    info.found = true;
    const uint32_t flags = bigEndian(tag + 4);
    // Fields appear only when their flag is set: frames for bit 0, bytes for bit 1, the bytes
    // after the frames when both are present.
    size_t field = at + 8;
    if (flags & 1) {
        info.frames = bigEndian(frame.data() + field);
        field += 4;
    }
    if (flags & 2)
        info.bytes = bigEndian(frame.data() + field);
    return info;
}

std::unique_ptr<Mp3Source> Mp3Source::open(int fd, QString* error)
{
    std::unique_ptr<Mp3Source> s(new Mp3Source);
    s->m_fd = fd;
    int err = MPG123_OK;
    s->m_handle = mpg123_new(nullptr, &err);
    if (!s->m_handle) {
        *error = QString::fromLatin1(mpg123_plain_strerror(err));
        return nullptr;
    }
    mpg123_handle* h = s->m_handle;
    // Gapless decoding trims the encoder delay and padding where the file records them.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Float at the file's own rate and channels: the engine resamples and spreads channels itself.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    // Every rate mpg123 supports, mono or stereo, but float only, so output keeps the file's own
    // rate and channels.
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    ::lseek(fd, 0, SEEK_SET);
    long rate = 0;
    int channels = 0, encoding = 0;
    // getformat reads far enough to learn the format; read depends on the float encoding it
    // confirms.
    if (mpg123_open_fd(h, fd) != MPG123_OK || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK ||
        encoding != MPG123_ENC_FLOAT_32) {
        *error = QStringLiteral("not an MP3 the decoder can read (%1)")
                     .arg(QString::fromLatin1(mpg123_strerror(h)));
        return nullptr;
    }

    // Trust the Info frame only when it counts frames and bytes and the file holds just those.
    const Mp3InfoFrame info = readMp3InfoFrame(fd);
    struct stat st = {};
    // Bytes from the first frame on. A 5300000-byte file whose first frame is at 4096 holds
    // 5295904; an Info count of 5295000 leaves 904, within the allowance, so it is trusted. A
    // failed fstat gives -1 and is never trusted.
    const int64_t held = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) - info.firstFrameAt : -1;
    const bool trusted = info.found && info.frames > 0 && info.bytes > 0 && held >= info.bytes &&
                         held - info.bytes <= kTagAllowance;
    // Without a trusted count, mpg123_scan walks every frame so that mpg123_length is exact; a
    // failed scan fails the open.
    if (!trusted && mpg123_scan(h) != MPG123_OK) {
        *error =
            QStringLiteral("cannot read the MP3 through (%1)").arg(QString::fromLatin1(mpg123_strerror(h)));
        return nullptr;
    }
    s->m_format.rate = int(rate);
    s->m_format.channels = channels;
    s->m_format.eightBit = false;
    // mpg123_length counts samples per channel at the file's rate, which is frames.
    s->m_format.frames = int64_t(mpg123_length(h));
    return s;
}

Mp3Source::~Mp3Source()
{
    if (m_handle) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

size_t Mp3Source::read(float* out, size_t frames)
{
    // mpg123_read counts bytes: a stereo float frame is 8 bytes, so 1024 frames ask for 8192
    // bytes, and 4000 bytes returned give 500 frames.
    const size_t frameBytes = sizeof(float) * size_t(m_format.channels);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    size_t done = 0;
    // Up to four tries while nothing has come out, such as a format-change return carrying no
    // data.
    for (int attempt = 0; attempt < 4 && done == 0; ++attempt) {
        const int r = mpg123_read(m_handle, bytes, frames * frameBytes, &done);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            break; // MPG123_DONE, or a damaged stream: what was decoded is all there is
    }
    return done / frameBytes;
}

bool Mp3Source::seek(int64_t frame)
{
    // The offset is in samples per channel, that is frames; a negative result is failure.
    return mpg123_seek(m_handle, off_t(frame), SEEK_SET) >= 0;
}

} // namespace kelvaro::audio
