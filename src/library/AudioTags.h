#pragma once
// The tags of an audio file through TagLib, whatever its format: ID3v2 (2.2 to 2.4), APE and
// ID3v1 of an MP3, Vorbis comments of FLAC, Ogg Vorbis and Opus, MP4 atoms, WMA attributes, the
// ID3v2 chunk of WAV and AIFF. The reader is picked by the file's content (AudioContainer), never
// its name. Gives the texts the library keeps, ReplayGain where the file carries it, and the
// embedded cover picture. The writer changes title, artist and album in the file's own tag (for an
// MP3: ID3v2.4 and ID3v1) on a copy beside the file that then takes its place, so the sound is
// never touched and a failure leaves the file as it was. Any thread; readers also read a byte
// buffer (whole file or its start).

#include "audio/AudioContainer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

struct AudioTags
{
    QString title, artist, album, year, genre, composer, isrc, label, comment;
    // ReplayGain (or Opus R128) of the track: the gain to -18 LUFS in dB, the sample peak (linear).
    std::optional<double> replayGainDb;
    std::optional<double> replayGainPeak;
    QByteArray picture; // the front cover (else the first picture), when it is an image we show
    QString pictureMime;
    // What could not be taken, in English, for the import's lines: "the picture (100 MB) is too
    // large to be a cover", …
    QStringList notes;

    // Title to label empty (picture and gain apart).
    bool textsEmpty() const;
};

// Pictures larger than this are not taken as covers.
constexpr qint64 kMaxCoverBytes = 16 * 1024 * 1024;
// A tag larger than this is not read at all (a file made to exhaust memory).
constexpr qint64 kMaxTagBytes = 256 * 1024 * 1024;

// The tags of the file at path, read as container (detected when Unknown). A file that cannot be
// read has no tags (error says why when given).
AudioTags readAudioTags(const QString& path, audio::AudioContainer container = audio::AudioContainer::Unknown,
                        QString* error = nullptr);
// The same for a file held in memory.
AudioTags readAudioTags(const QByteArray& bytes,
                        audio::AudioContainer container = audio::AudioContainer::Unknown);

// The file type of a picture's bytes: "jpg", "png", "gif", "bmp", "webp"; empty when it is none of them.
QString pictureExtension(const QByteArray& picture);

// Writes title, artist and album into the file's tag. false (error set, the file unchanged) when
// the file is no audio file with a tag TagLib writes, or cannot be written.
bool writeAudioTags(const QString& path, const QString& title, const QString& artist, const QString& album,
                    QString* error = nullptr);

} // namespace kelvaro
