#pragma once
// Reading audio files for the importer: the audio files of a folder, and the library fields of
// one file. What a file is comes from its bytes (AudioContainer), never its name. Artist and title
// come from its ID3v1 tag where it has one filled in (as the station always read them), else from
// its other tags (TagLib), else from its name; one decoding pass gives its true length, loudness
// and where its music starts and ends; the rest of its tags and its embedded cover go beside the
// row. A file that cannot become an audio is skipped with its reason. Any thread: each call reads
// with readers of its own.

#include "audio/AudioContainer.h"
#include "audio/loudness/Loudness.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvaro {

// Why a file was not imported.
enum class ImportSkip
{
    BadName,    // the name is not valid in the system's encoding: the file cannot be opened by it
    Missing,    // no regular file (any more) under that name
    Unreadable, // it cannot be opened for reading
    Empty,      // it holds no byte
    NoAudio,    // its bytes are no audio file the station reads
    Damaged,    // it looks like audio but cannot be decoded (detail says how)
    Changed,    // it changed while it was read
    InLibrary,  // it is in the library already (and was not asked for again)
    Cancelled,  // the reading was stopped within it
};

// The reason in English, for kelvaroctl and the logs.
QString toString(ImportSkip skip);

// The title of an audio whose file gives none.
inline const QString kNoTitle = QStringLiteral("[No establecido]");

// The tags kept beside the library's row (AudioTags table).
struct ImportTags
{
    QString album, year, genre, composer, isrc, label, comment;
    bool isEmpty() const;
};

// What the station keeps of a file beside its row: the measurement of the decoding pass (or the
// file's ReplayGain standing in for it), the tags the row has no column for, the cover found in it.
struct ImportExtras
{
    double lengthSeconds = 0; // what the decoder plays, to the frame
    std::optional<audio::LoudnessFigures> loudness;
    bool loudnessFromReplayGain = false;
    std::optional<double> cueIn, cueOut; // seconds
    std::optional<ImportTags> tags;      // nothing when the tags were not asked for
    QString coverFile;                   // under the station's Imgs folder ("Covers/A-B.jpg"); empty: none
};

struct ImportedFile
{
    QString fileName; // as on disk, without folder
    std::optional<ImportSkip> skipped;
    QString detail; // why, in English, when the reason alone does not say it
    QString artist;
    QString title;
    qint32 seconds = 0; // whole seconds, rounded
    QString channels;
    QString freq;
    QString bitRate;
    audio::AudioContainer container = audio::AudioContainer::Unknown;
    ImportExtras extras;
    // What could not be taken from a file that was read (a picture too large to be a cover, …).
    QStringList notes;

    bool ok() const { return !skipped; }
    // The reason and its detail: "cannot be decoded: …".
    QString why() const;
};

struct ImportReadOptions
{
    bool withTag = true;    // artist, title and the rest from the file's tags
    double silenceDb = -60; // at or under this, the start and end of a song are silence
    // The station's Imgs folder: an embedded picture is saved under its Covers/ (never over a file
    // that is there) and named in extras.coverFile. Empty: covers are not taken.
    QString coverFolder;
    std::function<bool()> cancelled; // asked while the file is decoded
};

// The library fields of folder/fileName. withTag: artist and title from the tags (an empty artist
// gives the name without its extension, an empty title kNoTitle); otherwise the artist is the
// whole name and the title kNoTitle.
ImportedFile readImportFile(const QString& folder, const QString& fileName, const ImportReadOptions& options);
// The same with the tags asked for or not, nothing else.
ImportedFile readImportFile(const QString& folder, const QString& fileName, bool withTag);

// The files of a folder with the name of an audio format (.mp3, .wav, .flac, .ogg, .opus, .m4a,
// .aiff, …, in any letter case), by name; nothing when the folder is missing or cannot be read.
std::optional<QStringList> listAudioFiles(const QString& folder);
// Every regular, not hidden file of a folder, by name: what a folder import looks at.
std::optional<QStringList> listFolderFiles(const QString& folder);

// Copies the file source into folder under its own name, never over a file there: a file of the
// same content under that name is taken as the copy (copied false), a different one makes the
// copy "name (2).ext", "name (3).ext", …. The copy's name in folder; empty (why set) when it
// cannot be made.
QString copyIntoFolder(const QString& source, const QString& folder, bool* copied, QString* why);
// The name in folder that copyIntoFolder would take as the copy of source without copying: a file of
// the same content under its name or a numbered one; empty when there is none.
QString existingCopy(const QString& source, const QString& folder);

} // namespace kelvaro
