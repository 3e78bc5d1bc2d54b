#pragma once
// What kind of audio file a file is, told from its bytes, never from its name: the container (and
// for Ogg the codec inside) after any ID3v2 tag at its start. The engine opens a file by what this
// finds (SourceFile), the tag reader picks its reader by it. Reads only the first bytes of the file
// and, past an ID3v2 tag, a few more; callable on a byte buffer as on an open file. Any thread.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kelvaro::audio {

enum class AudioContainer
{
    Unknown,
    Mpeg,      // MPEG audio frames (MP3, MP2), maybe after an ID3v2 tag or some junk
    Wav,       // RIFF/WAVE, RF64, BW64
    Aiff,      // AIFF, AIFF-C
    Flac,      // native FLAC
    OggVorbis, // Ogg with Vorbis
    OggOpus,   // Ogg with Opus
    OggFlac,   // Ogg with FLAC
    Ogg,       // Ogg with another codec
    Mp4,       // ISO base media: M4A, MP4, 3GP, ALAC in MP4
    Adts,      // raw AAC in ADTS frames
    Asf,       // WMA
    Matroska,  // MKA, WebM
    WavPack,
    Ape, // Monkey's Audio
    Caf, // Core Audio Format
    Au,  // Sun/NeXT .snd
    W64, // Sony Wave64
};

struct ContainerInfo
{
    AudioContainer container = AudioContainer::Unknown;
    int64_t id3v2Size = 0;     // bytes of the ID3v2 tag at the start (header, footer included); 0: none
    int64_t audioStart = 0;    // where the container (or the first MPEG frame) begins
    bool id3v2PastEnd = false; // the ID3v2 tag says it is longer than the whole file
};

// Reads up to n bytes at offset into into; returns how many it got (0 at the end or on error).
using ByteReader = std::function<size_t(int64_t offset, unsigned char* into, size_t n)>;

// Where the ID3v2 tag (or tags, one after another) at the start of a file of size bytes ends: 0
// when it has none. pastEnd: a tag says it runs past the end of the file (then its end is given).
int64_t id3v2TagsEnd(const ByteReader& read, int64_t size, bool* pastEnd);
// Tells the container of a file of size bytes, reading through read.
ContainerInfo detectContainer(const ByteReader& read, int64_t size);
// The same for a file held whole (or its first bytes: size then is the whole file's).
ContainerInfo detectContainer(const QByteArray& bytes, int64_t size = -1);
// The same for an open descriptor (read with pread; its offset does not move).
ContainerInfo detectContainer(int fd);

// "MP3", "WAV", "FLAC", "Ogg Vorbis", …; "unknown" for Unknown.
QString containerName(AudioContainer container);

// The size in bytes of the MPEG audio frame whose 4-byte header h is, 0 when h is no valid header
// (free-format bit rates included). samples: the frame's samples per channel.
int mpegFrameBytes(const unsigned char* h, int* samples = nullptr, int* rate = nullptr);

} // namespace kelvaro::audio
