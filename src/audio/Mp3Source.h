#pragma once
// MP3 through libmpg123. It decodes to the file's real end whatever the header says, and the length
// it reports is the real one: taken from the Xing/Info frame when that frame counts the frames and
// the bytes and the file holds those bytes, otherwise found by scanning every frame header (a VBR
// file without an Info frame, a cut or a lengthened file).

#include "SourceFile.h"

struct mpg123_handle_struct;

namespace kelvaro::audio {

// The parts of an MP3's first frame that tell its length.
struct Mp3InfoFrame
{
    bool found = false;
    int64_t firstFrameAt = 0; // byte offset of the first frame (after an ID3v2 tag)
    int64_t frames = -1;      // -1 when the Info frame does not say
    int64_t bytes = -1;
};

// Reads the first frame of an MP3 on fd (without moving its offset). found is false when the
// file does not start, after any ID3v2 tag, with an MPEG audio frame carrying Xing/Info.
Mp3InfoFrame readMp3InfoFrame(int fd, bool* isMpegAudio = nullptr);

class Mp3Source final : public SourceFile
{
public:
    // Takes ownership of fd (a regular file). nullptr and error when it holds no MPEG audio.
    static std::unique_ptr<Mp3Source> open(int fd, QString* error);
    ~Mp3Source() override;

    size_t read(float* out, size_t frames) override;
    bool seek(int64_t frame) override;

private:
    Mp3Source() = default;

    mpg123_handle_struct* m_handle = nullptr;
    int m_fd = -1;
};

} // namespace kelvaro::audio
