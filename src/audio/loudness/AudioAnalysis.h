#pragma once
// One decoding pass over a sound file that tells, together, what the library keeps of it: its
// true length (the frames the decoder gives), its loudness (integrated and true peak), and where
// its music starts and ends (the first and last sample above a silence threshold: the cue-in
// and cue-out the players start and end the song at). Any thread but the output's: it reads the
// whole file.

#include "Loudness.h"

#include "audio/AudioContainer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvaro::audio {

struct AudioAnalysis
{
    AudioContainer container = AudioContainer::Unknown;
    int rate = 0;
    int channels = 0;
    int64_t frames = 0; // what the decoder gave
    LoudnessFigures loudness;
    // Seconds from the start: the first and the last sound above the threshold (cueOut is the
    // end of that last frame). A sound with nothing above it has cueIn 0 and cueOut its length.
    double cueIn = 0;
    double cueOut = 0;

    double seconds() const { return rate > 0 ? double(frames) / double(rate) : 0.0; }
};

struct AnalysisOptions
{
    static constexpr double kDefaultSilenceDb = -60.0;
    double silenceDb = kDefaultSilenceDb; // a sample at or under this (dBFS) is silence
    bool loudness = true;                 // measure the loudness (the meters cost most of the pass)
};

// Nothing (error set) when the file cannot be opened or decodes to no sound at all; stops early,
// with nothing, once cancelled says so (asked between chunks).
std::optional<AudioAnalysis> analyseAudio(const QString& path, const AnalysisOptions& options = {},
                                          QString* error = nullptr,
                                          const std::function<bool()>& cancelled = {});

// Where the sound of interleaved frames passes the threshold (linear, > 0): tracked chunk by
// chunk, in order.
class SilenceEdges
{
public:
    SilenceEdges(int channels, float threshold) : m_channels(channels), m_threshold(threshold) {}
    void add(const float* frames, size_t count);
    // Frame numbers: the first over the threshold, one past the last; -1 while none has been.
    int64_t first() const { return m_first; }
    int64_t end() const { return m_lastEnd; }

private:
    int m_channels;
    float m_threshold;
    int64_t m_seen = 0;
    int64_t m_first = -1;
    int64_t m_lastEnd = -1;
};

} // namespace kelvaro::audio
