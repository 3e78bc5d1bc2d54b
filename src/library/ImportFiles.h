#pragma once
// Reading audio files for the importer: the MP3 and WAV files of a folder, and the library fields
// of one file — artist and title from its ID3v1 tag (or its name), length, bit rate, frequency
// and channels from its MPEG frame header or its WAV header. A file that cannot become an audio
// is skipped with its reason. Any thread: each call reads with a reader of its own.

#include "audio/loudness/Loudness.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

// Why a file was not imported.
enum class ImportSkip
{
    BadName,    // the name is not valid in the system's encoding: the file cannot be opened by it
    Missing,    // no regular file (any more) under that name
    Unreadable, // it cannot be opened for reading
    Empty,      // it holds no byte
    NoAudio,    // no MPEG audio frame (an MP3), no readable WAV header (a WAV)
};

// The reason in English, for kelvaroctl and the logs.
QString toString(ImportSkip skip);

// The title of an audio whose file gives none.
inline const QString kNoTitle = QStringLiteral("[No establecido]");

struct ImportedFile
{
    QString fileName; // as on disk, without folder
    std::optional<ImportSkip> skipped;
    QString artist;
    QString title;
    qint32 seconds = 0;
    QString channels;
    QString freq;
    QString bitRate;
    // Measured when the import asks for it; nothing when it did not or the sound could not be
    // decoded (the audio then plays as recorded until a scan measures it).
    std::optional<audio::LoudnessFigures> loudness;

    bool ok() const { return !skipped; }
};

// The library fields of folder/fileName. withTag: artist and title from the ID3v1 tag (an empty
// tag artist gives the name without its last four characters, an empty title kNoTitle);
// otherwise the artist is the whole name and the title kNoTitle. The header is always read.
ImportedFile readImportFile(const QString& folder, const QString& fileName, bool withTag);

// Measures the loudness of a file read (fills file.loudness); a sound that cannot be decoded is
// left unmeasured. cancelled is asked between chunks.
void measureImportFile(const QString& folder, ImportedFile& file,
                       const std::function<bool()>& cancelled = {});
// The .mp3 and .wav files of a folder (either in any letter case), by name; nothing when the
// folder is missing or cannot be read.
std::optional<QStringList> listAudioFiles(const QString& folder);

} // namespace kelvaro
