#pragma once
// Sound that neither libsndfile nor libmpg123 reads (AAC and ALAC in MP4/M4A, raw AAC, WMA,
// Matroska, WavPack, Monkey's Audio) through FFmpeg's libavformat and libavcodec. The demuxer is
// the one the file's content names (AudioContainer), never guessed from the name, and FFmpeg reads
// the file only through the descriptor it is given. Decoded frames come out interleaved float at
// the file's own rate. Seeks land on the frame asked for: FFmpeg goes to the packet before it and
// what lies between is decoded and dropped. Same threads as every source: the voice's feeder.

#include "AudioContainer.h"
#include "SourceFile.h"

#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVIOContext;

namespace kelvaro::audio {

class FfmpegSource final : public SourceFile
{
public:
    // Takes ownership of fd (a regular file). nullptr and error when the container holds no audio
    // stream FFmpeg can decode.
    static std::unique_ptr<FfmpegSource> open(int fd, AudioContainer container, QString* error);
    ~FfmpegSource() override;

    size_t read(float* out, size_t frames) override;
    bool seek(int64_t frame) override;

    // Whether this build reads the container through FFmpeg.
    static bool reads(AudioContainer container);

private:
    FfmpegSource() = default;
    // Decodes the next frame into m_frame; false at the end or on an error that ends the stream.
    bool decodeNext();
    // Moves up to frames frames of m_frame (from m_frameUsed) into out.
    size_t take(float* out, size_t frames);

    int m_fd = -1;
    int64_t m_fileOffset = 0; // where the AVIO reads next
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_demuxer = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    int m_frameUsed = 0; // frames of m_frame already handed out
    int64_t m_skip = 0;  // frames still to drop after a seek
    bool m_draining = false;
    bool m_done = false;

    friend int ffmpegRead(void*, uint8_t*, int);
    friend int64_t ffmpegSeek(void*, int64_t, int);
};

} // namespace kelvaro::audio
