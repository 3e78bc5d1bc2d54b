#pragma once
// How long a sound file plays, found without decoding it: for MP3 from its Xing/Info frame (less
// the encoder's delay and padding its LAME tag gives, as the decoder drops them) or its VBRI
// frame, else by walking every frame header; for every other format from its container (frames
// and rate). Reads the file's start and, for an MP3 without a usable Info frame, its frame headers
// only. Any thread but the output's.

#include "AudioContainer.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kelvaro::audio {

struct AudioLength
{
    enum class Source
    {
        InfoFrame, // Xing/Info
        VbriFrame, // VBRI
        FrameScan, // every MPEG frame header counted
        Container, // the container's own count
    };
    int64_t frames = 0;
    int rate = 0;
    AudioContainer container = AudioContainer::Unknown;
    Source source = Source::Container;

    double seconds() const { return rate > 0 ? double(frames) / double(rate) : 0.0; }
};

// "Info frame", "VBRI frame", "frame scan", "container".
QString lengthSourceName(AudioLength::Source source);

// Nothing (error set) when path is no sound file the station reads.
std::optional<AudioLength> probeAudioLength(const QString& path, QString* error = nullptr);

// The length of the MPEG audio in an open file: the first frame at start, size bytes in all.
// Nothing when there is no frame at start.
std::optional<AudioLength> mpegLength(int fd, int64_t start, int64_t size);

} // namespace kelvaro::audio
