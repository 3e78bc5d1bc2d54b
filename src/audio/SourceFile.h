#pragma once
// A sound file opened for reading in its own shape: interleaved float frames at the file's rate and
// channel count. The file's bytes say what it is (AudioContainer), never its name: MP3 goes
// through libmpg123, AAC/M4A, WMA and the like through FFmpeg, every other format through
// libsndfile (and FFmpeg for what libsndfile cannot decode inside a WAV, CAF or Ogg). Only regular
// files are opened: a FIFO, device or folder is refused before anything reads from it, so opening
// never waits for a writer. Opening and reading touch the disk (or a network share): they belong
// on a voice's feeder thread, never on the UI thread or the output's.

#include "AudioContainer.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvaro::audio {

struct SourceFormat
{
    int rate = 0;
    int channels = 0;
    bool eightBit = false;
    int64_t frames = 0; // the real length: exact, or found by scanning the file when its header guesses
    AudioContainer container = AudioContainer::Unknown;
    int64_t audioStart = 0; // the byte where the sound's container begins (after an ID3v2 tag)
};

class SourceFile
{
public:
    // nullptr, with the reason in error, when path is missing, not a regular file or not a sound.
    static std::unique_ptr<SourceFile> open(const QString& path, QString* error);
    // The same on a descriptor of a regular file, which it takes (closed on failure too).
    static std::unique_ptr<SourceFile> open(int fd, QString* error);
    // A descriptor of path, read-only, when it is a regular file; -1 (error set) otherwise.
    static int openRegular(const QString& path, QString* error);
    virtual ~SourceFile() = default;

    const SourceFormat& format() const { return m_format; }
    // Up to frames frames into out; fewer, then 0, at the end of what the file holds.
    virtual size_t read(float* out, size_t frames) = 0;
    // Moves to a frame (within the length).
    virtual bool seek(int64_t frame) = 0;

protected:
    SourceFormat m_format;
};

} // namespace kelvaro::audio
