/*
 * Decodes audio through FFmpeg's libavformat and libavcodec, feeding FFmpeg through a custom AVIO
 * context. That context reads the owned descriptor with pread at m_fileOffset, so FFmpeg never
 * opens a path itself. open picks the demuxer from the container, opens the best audio stream,
 * discards every other stream, and takes rate, channels and a frame count from the stream's or the
 * container's duration. read pulls frames through decodeNext, a send/receive loop that drains the
 * decoder at the end of input, and converts them to interleaved float in take. seek sets m_skip,
 * the number of frames read must drop before handing any out.
 */
#include "FfmpegSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace kelvaro::audio {

namespace {
// AVIO buffer size in bytes; the buffer comes from av_malloc, and the destructor frees it through
// m_io->buffer.
constexpr int kIoBuffer = 64 * 1024;

// The demuxer for each container FFmpeg reads here; nullptr where it is not wanted.
const char* demuxerFor(AudioContainer c)
{
    // Only the containers listed here get a demuxer name; any other gives nullptr, so reads() is
    // false for it and open fails.
    switch (c) {
    case AudioContainer::Mp4:
        return "mov";
    case AudioContainer::Adts:
        return "aac";
    case AudioContainer::Asf:
        return "asf";
    case AudioContainer::Matroska:
        return "matroska";
    case AudioContainer::WavPack:
        return "wv";
    case AudioContainer::Ape:
        return "ape";
    // What libsndfile may not decode inside them (MP3 or AAC in WAV, ALAC in CAF, Speex in Ogg).
    case AudioContainer::Wav:
        return "wav";
    case AudioContainer::Caf:
        return "caf";
    case AudioContainer::Ogg:
        return "ogg";
    default:
        return nullptr;
    }
}

QString averror(int code)
{
    // Sized to FFmpeg's longest error text and zeroed, so an unknown code gives an empty string.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

void quietOnce()
{
    // Several feeders may open files at once; call_once sets the log level only once, whichever
    // thread gets there first.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Sample i of channel c of a decoded frame as float.
float sampleAt(const AVFrame* f, int format, int channels, int i, int c)
{
    // Planar formats keep each channel in its own plane, indexed by i alone; packed ones
    // interleave, so in packed stereo sample 3 of channel 1 is at index 7.
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(format));
    const uint8_t* base = planar ? f->extended_data[c] : f->extended_data[0];
    const int index = planar ? i : i * channels + c;
    // Integers are scaled by 2^(bits-1) to about -1..1; U8 is unsigned around 128, so 0 gives -1.0
    // and 128 gives 0. Any other format gives silence.
    switch (av_get_packed_sample_fmt(AVSampleFormat(format))) {
    case AV_SAMPLE_FMT_U8:
        return (float(base[index]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const int16_t*>(base)[index]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return float(double(reinterpret_cast<const int32_t*>(base)[index]) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return float(double(reinterpret_cast<const int64_t*>(base)[index]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(base)[index];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double*>(base)[index]);
    default:
        return 0.0f;
    }
}
} // namespace

int ffmpegRead(void* opaque, uint8_t* buf, int size)
{
    auto* s = static_cast<FfmpegSource*>(opaque);
    // pread at the tracked offset leaves the descriptor's own position alone.
    const ssize_t got = ::pread(s->m_fd, buf, size_t(size), off_t(s->m_fileOffset));
    // A read of 0 bytes is the end of the file; an error is reported to FFmpeg as EIO.
    if (got <= 0)
        return got == 0 ? AVERROR_EOF : AVERROR(EIO);
    s->m_fileOffset += got;
    return int(got);
}

int64_t ffmpegSeek(void* opaque, int64_t offset, int whence)
{
    auto* s = static_cast<FfmpegSource*>(opaque);
    struct stat st = {};
    const int64_t size = ::fstat(s->m_fd, &st) == 0 ? int64_t(st.st_size) : -1;
    // AVSEEK_FORCE is masked off; AVSEEK_SIZE only asks for the size (-1 if fstat fails) and
    // leaves the offset as it is.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += s->m_fileOffset;
        break;
    case SEEK_END:
        if (size < 0)
            return -1;
        offset += size;
        break;
    default:
        return -1;
    }
    // For example SEEK_CUR by -10 at offset 4 would give -6; it is refused and m_fileOffset keeps
    // its value.
    if (offset < 0)
        return -1;
    s->m_fileOffset = offset;
    return offset;
}

bool FfmpegSource::reads(AudioContainer container)
{
    return demuxerFor(container) != nullptr;
}

std::unique_ptr<FfmpegSource> FfmpegSource::open(int fd, AudioContainer container, QString* error)
{
    quietOnce();
    std::unique_ptr<FfmpegSource> s(new FfmpegSource);
    s->m_fd = fd;
    // fail writes through error without a null check, and its nullptr becomes an empty unique_ptr.
    // s is then destroyed, releasing whatever was allocated so far and closing fd.
    const auto fail = [error](const QString& why) {
        *error = why;
        return nullptr;
    };
    const char* name = demuxerFor(container);
    // The demuxer is named from the container and never probed from the content.
    const AVInputFormat* demuxer = name ? av_find_input_format(name) : nullptr;
    if (!demuxer)
        return fail(QStringLiteral("no decoder for %1 files").arg(containerName(container)));

    // Write flag 0 makes the context read-only; s is the opaque pointer that gives ffmpegRead and
    // ffmpegSeek m_fd and m_fileOffset.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    s->m_io =
        buffer ? avio_alloc_context(buffer, kIoBuffer, 0, s.get(), ffmpegRead, nullptr, ffmpegSeek) : nullptr;
    s->m_demuxer = avformat_alloc_context();
    if (!s->m_io || !s->m_demuxer) {
        // Once the AVIO context exists, the destructor frees the buffer through it, so the buffer
        // is freed here only when that context was never made.
        if (!s->m_io)
            av_free(buffer);
        return fail(QStringLiteral("out of memory"));
    }
    s->m_demuxer->pb = s->m_io;
    // With custom I/O, avformat_close_input leaves m_io alone, and the destructor frees it.
    s->m_demuxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The URL is empty because all input comes through pb.
    if (const int r = avformat_open_input(&s->m_demuxer, "", demuxer, nullptr); r < 0) {
        s->m_demuxer = nullptr; // freed by the failed open
        return fail(
            QStringLiteral("not a %1 file FFmpeg can read (%2)").arg(containerName(container), averror(r)));
    }
    if (const int r = avformat_find_stream_info(s->m_demuxer, nullptr); r < 0)
        return fail(
            QStringLiteral("the %1 file cannot be read (%2)").arg(containerName(container), averror(r)));
    const AVCodec* codec = nullptr;
    // Holds the stream index, or a negative error code that the check below tells apart.
    s->m_stream = av_find_best_stream(s->m_demuxer, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (s->m_stream < 0 || !codec)
        return fail(s->m_stream == AVERROR_DECODER_NOT_FOUND ? QStringLiteral("no decoder for its audio")
                                                             : QStringLiteral("no audio stream in the file"));
    for (unsigned i = 0; i < s->m_demuxer->nb_streams; ++i)
        if (int(i) != s->m_stream)
            s->m_demuxer->streams[i]->discard = AVDISCARD_ALL; // cover pictures, video
    const AVStream* stream = s->m_demuxer->streams[s->m_stream];
    s->m_codec = avcodec_alloc_context3(codec);
    if (!s->m_codec || avcodec_parameters_to_context(s->m_codec, stream->codecpar) < 0)
        return fail(QStringLiteral("out of memory"));
    // One thread per decoder.
    s->m_codec->thread_count = 1; // a feeder decodes one file; the import runs files side by side
    // Gives decoded frames timestamps in the stream's time base, which seek reads through
    // best_effort_timestamp.
    s->m_codec->pkt_timebase = stream->time_base;
    if (const int r = avcodec_open2(s->m_codec, codec, nullptr); r < 0)
        return fail(QStringLiteral("the audio cannot be decoded (%1)").arg(averror(r)));
    s->m_packet = av_packet_alloc();
    s->m_frame = av_frame_alloc();
    if (!s->m_packet || !s->m_frame)
        return fail(QStringLiteral("out of memory"));

    // Rate and channels are read after avcodec_open2, from the opened codec context.
    const int rate = s->m_codec->sample_rate;
    const int channels = s->m_codec->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0)
        return fail(QStringLiteral("the audio stream names no rate or channels"));
    // Stays 0 when neither duration is known. A stream duration of 90000 at time base 1/90000 and
    // 48000 Hz gives 48000 frames; a container duration of 2500000 microseconds at 44100 Hz gives
    // 110250.
    int64_t frames = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
    else if (s->m_demuxer->duration != AV_NOPTS_VALUE && s->m_demuxer->duration > 0)
        frames = av_rescale_q(s->m_demuxer->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
    s->m_format.rate = rate;
    s->m_format.channels = channels;
    // Samples come out as float, never 8-bit.
    s->m_format.eightBit = false;
    s->m_format.frames = frames;
    return s;
}

FfmpegSource::~FfmpegSource()
{
    // These FFmpeg free functions accept null and null their argument, so a source that failed
    // partway through open is released safely.
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_demuxer);
    if (m_io) {
        // The AVIO context does not free its buffer itself.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FfmpegSource::decodeNext()
{
    // damaged counts only failures, not ordinary packets; after 64 of them the stream is treated
    // as ended.
    for (int damaged = 0; damaged < 64;) {
        const int r = avcodec_receive_frame(m_codec, m_frame);
        if (r == 0) {
            m_frameUsed = 0;
            return true;
        }
        if (r == AVERROR_EOF)
            return false;
        // Any error other than EAGAIN is taken as one frame that could not be decoded.
        if (r != AVERROR(EAGAIN)) {
            ++damaged; // a frame that cannot be decoded: the next one may
            continue;
        }
        // Once the null packet has gone in, EAGAIN means nothing more will come.
        if (m_draining)
            return false;
        const int got = av_read_frame(m_demuxer, m_packet);
        // At the end of input (or on a read error), a null packet makes the decoder release the
        // frames it still holds; the loop then receives them.
        if (got < 0) {
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        // Packets of other streams are unreferenced without being decoded.
        if (m_packet->stream_index == m_stream && avcodec_send_packet(m_codec, m_packet) < 0)
            ++damaged;
        av_packet_unref(m_packet);
    }
    return false;
}

size_t FfmpegSource::take(float* out, size_t frames)
{
    const int channels = m_format.channels;
    const int have = m_frame->ch_layout.nb_channels;
    // Frames still left in m_frame; a request for more gets only those.
    const size_t n = std::min(frames, size_t(m_frame->nb_samples - m_frameUsed));
    // The channel count fixed at open is kept: if a frame holds fewer channels, the missing ones
    // are silent (open says 2, frame has 1: channel 1 is 0), and extra channels are dropped.
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)] =
                c < have ? sampleAt(m_frame, m_frame->format, have, m_frameUsed + int(i), c) : 0.0f;
    m_frameUsed += int(n);
    return n;
}

size_t FfmpegSource::read(float* out, size_t frames)
{
    size_t done = 0;
    while (done < frames && !m_done) {
        // A newly allocated or unreferenced frame has 0 samples, so the first read after open or
        // seek decodes.
        if (m_frameUsed >= m_frame->nb_samples) {
            if (!decodeNext()) {
                m_done = true;
                break;
            }
            // After a seek: the frames before the one asked for are dropped.
            const int64_t drop = std::min<int64_t>(m_skip, m_frame->nb_samples);
            m_frameUsed = int(drop);
            m_skip -= drop;
            continue;
        }
        done += take(out + done * size_t(m_format.channels), frames - done);
    }
    return done;
}

bool FfmpegSource::seek(int64_t frame)
{
    const AVStream* stream = m_demuxer->streams[m_stream];
    const int rate = m_format.rate;
    // Everything decoded from the old position is discarded before moving.
    avcodec_flush_buffers(m_codec);
    av_frame_unref(m_frame);
    m_frameUsed = 0;
    m_draining = false;
    m_done = false;
    m_skip = 0;
    // The target in the stream's time base: frame 44100 at 44100 Hz with time base 1/1000 is 1000,
    // offset by the stream's start.
    const int64_t ts = av_rescale_q(frame, AVRational{1, rate}, stream->time_base);
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Frame 0 goes straight to the rewind below. The backward flag asks for a packet at or before
    // the target.
    if (frame > 0 && av_seek_frame(m_demuxer, m_stream, start + ts, AVSEEK_FLAG_BACKWARD) >= 0 &&
        decodeNext()) {
        // Where the decoder landed, from the first frame's time stamp.
        const int64_t pts = m_frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const int64_t at = av_rescale_q(pts - start, stream->time_base, AVRational{1, rate});
            // A landing at or before the target is exact once the gap is dropped: target 100000,
            // landed at 99328, so 672 frames are skipped. A landing after it, or no timestamp,
            // falls through to the rewind.
            if (at <= frame) {
                m_skip = frame - at;
                const int64_t drop = std::min<int64_t>(m_skip, m_frame->nb_samples);
                m_frameUsed = int(drop);
                m_skip -= drop;
                return true;
            }
        }
        // The frame from the timestamp seek is thrown away before rewinding.
        avcodec_flush_buffers(m_codec);
        av_frame_unref(m_frame);
        m_frameUsed = 0;
    }
    // From the start, counting: slow, but exact whatever the container's time stamps say.
    if (avformat_seek_file(m_demuxer, m_stream, INT64_MIN, start, start, 0) < 0 &&
        av_seek_frame(m_demuxer, m_stream, start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    avcodec_flush_buffers(m_codec);
    // read decodes from the start and drops exactly frame frames before handing any out.
    m_skip = frame;
    return true;
}

} // namespace kelvaro::audio
