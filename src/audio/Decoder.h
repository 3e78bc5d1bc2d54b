#pragma once
// Reads a sound file (MP3, WAV, FLAC, Ogg — see SourceFile) as stereo float frames at the engine
// rate, resampling with libsoxr when the file's rate differs. Opening and reading touch the file:
// a Decoder lives on its voice's feeder thread (or, hand-pumped, on the test's thread).

#include "audio/realtime/EngineRate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct soxr;

namespace kelvaro::audio {

class SourceFile;

struct SourceInfo
{
    int sampleRate = 0;
    int channels = 0;
    bool eightBit = false;
    int64_t frames = 0; // in the file's own rate

    int bytesPerSample() const { return eightBit ? 1 : 2; }
    int64_t bytesPerFrame() const { return int64_t(bytesPerSample()) * (channels == 1 ? 1 : 2); }
    int64_t bytesPerSecond() const { return int64_t(sampleRate) * bytesPerFrame(); }
    int64_t lengthBytes() const { return frames * bytesPerFrame(); }
};

// Called with the file's path before the decoder opens it and before each read from it, on the
// thread doing that. Tests hold a source up with it, as a slow network share would.
enum class FileAccess
{
    Open,
    Read
};
using ReadHook = std::shared_ptr<const std::function<void(const QString& path, FileAccess access)>>;

class Decoder
{
public:
    // nullptr (and error set) when the file cannot be opened or holds no sound.
    static std::unique_ptr<Decoder> open(const QString& path, QString* error = nullptr,
                                         ReadHook hook = nullptr);
    ~Decoder();

    // frames is the length; once read() has returned 0 it is where the file really ended, which
    // differs only when the file held less (or more) than it said.
    const SourceInfo& info() const { return m_info; }
    // Moves to a frame of the source (clamped to its length).
    bool seek(int64_t sourceFrame);
    // Up to maxFrames stereo frames at the engine rate into out; 0 once the sound has ended.
    size_t read(float* out, size_t maxFrames);

private:
    Decoder() = default;
    size_t readSource(size_t frames); // into m_in as stereo
    size_t readFile(float* out, size_t frames);

    std::unique_ptr<SourceFile> m_file;
    QString m_path;
    ReadHook m_hook;
    soxr* m_resampler = nullptr;
    SourceInfo m_info;
    std::vector<float> m_raw; // interleaved, file channels
    std::vector<float> m_in;  // interleaved stereo, source rate
    size_t m_inUsed = 0, m_inFill = 0;
    int64_t m_sourceFrame = 0; // the next source frame the file gives
    bool m_sourceDone = false;
    bool m_flushed = false;
};

} // namespace kelvaro::audio
