#pragma once
// What the property sheet (frmPropMusik) does, without its window: it finds one music audio of the
// live library by server, genre and Id (never keeping the audio itself), reads its file's tag and
// facts, offers the play-over audios of the station's play-over genre, and saves what the operator
// changed: only the changed fields go to the database (then to memory), and the file's tag (an
// MP3's ID3v2.4 and ID3v1, another format's own) only when title, artist or album changed. A cover found by
// the search is recorded at once. UI thread.

#include "AudioRef.h"
#include "LibraryModel.h"
#include "Mp3Reader.h"

#include "LibraryEditor.h"

#include "base/Failures.h"
#include "storage/GenreType.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

class LibraryDb;
class StationFolder;

struct PlayOverEntry
{
    QString name;
    QString file;
};

// What the operator may have changed.
struct SheetEdits
{
    QString artist, title, album;
    qint32 intro = 0, outro = 0;
    // The chosen play-over's file name; nothing: the stored one stays (none was picked).
    std::optional<QString> playOver;
};

struct SheetSaveResult
{
    bool rowWritten = false; // the database row (and memory) changed
    bool tagWritten = false;
    QString dbError;  // the database refused: nothing was changed
    QString tagError; // the tag could not be written (the row was): in English, with the file's path
    // The same for the operator: the audio's file as the library names it (its path under the
    // server's folder) and the cause, without the system's own words.
    std::optional<SaveError> tagFailure;
    bool notAllowed = false; // the acting user may not change the library: nothing was changed
    QString auditError;      // the change was made, its audit line was not written
    bool ok() const { return dbError.isEmpty() && tagError.isEmpty() && !notAllowed && auditError.isEmpty(); }
};

class AudioSheet
{
public:
    // The sheet of the audio ref names in live; nothing when the audio is not there (any more).
    // db (may be nullptr or closed) gives the play-over list; playOverGenre is the setting.
    static std::optional<AudioSheet> open(const clsBiblio& live, const StationFolder& station,
                                          const AudioRef& ref, LibraryDb* db, const QString& playOverGenre);

    const AudioRef& ref() const { return m_ref; }
    QString artist() const { return m_artist; }
    QString title() const { return m_title; }
    QString album() const { return m_album; }
    qint32 seconds() const { return m_seconds; }
    qint32 intro() const { return m_intro; }
    qint32 outro() const { return m_outro; }
    QString filePath() const { return m_filePath; }
    bool fileExists() const;
    // "Categoria Musical: " and the genre's name.
    QString categoryText() const { return m_category; }
    // Length, MPEG version and layer, bit rate, frequency: four lines, each ended by a line break.
    QString mpegText() const { return m_mpeg; }
    // The cover shown: the audio's own, or the file named by the tag's artist and album.
    QString cover() const { return m_cover; }
    // Where a cover for the tag's artist and album lies: Imgs/Covers/<artist>-<album>.jpg.
    QString coverCandidate() const { return m_candidate; }
    const QList<PlayOverEntry>& playOvers() const { return m_playOvers; }
    // The stored play-over's position in playOvers(), -1 when it is not in the list.
    int playOverIndex() const { return m_playOverIndex; }
    QString storedPlayOver() const { return m_playOver; }

    // Writes the changes: the database first (a failure changes nothing), then the audio in live,
    // then the file's tag when title, artist or album changed. Needs the editor's permission to
    // change audios; the change goes into the audit trail with the fields before and after.
    SheetSaveResult save(const SheetEdits& edits, LibraryDb& db, clsBiblio& live,
                         const LibraryEditor& editor);
    // Records a found cover (a file under the station's Imgs folder) in the database and live; an
    // empty path takes the cover away, and its file too when it is the one the tag's artist and
    // album name. Checked and audited as save().
    bool recordCover(const QString& coverPath, const StationFolder& station, LibraryDb& db, clsBiblio& live,
                     const LibraryEditor& editor, QString* error = nullptr);

private:
    AudioRef m_ref;
    QString m_artist, m_title, m_album, m_playOver;
    qint32 m_seconds = 0, m_intro = 0, m_outro = 0;
    QString m_filePath, m_fileInLibrary, m_category, m_mpeg, m_cover, m_candidate;
    QList<PlayOverEntry> m_playOvers;
    int m_playOverIndex = -1;
};

// Removes an audio's row from the library's database by Id (memory is the caller's). Needs the
// editor's permission to change audios; written to the audit trail with what the audio was. False
// with *notAllowed, or with error set, when nothing was removed; *auditError when the row went
// but its line could not be written.
bool removeAudio(LibraryDb& db, const AudioRef& ref, GenreType type, const QString& described,
                 const LibraryEditor& editor, bool* notAllowed, QString* error, QString* auditError);

// The cover file of an artist and album: Imgs/Covers/<SafeFileName(artist)>-<SafeFileName(album)>.jpg.
QString coverFileFor(const StationFolder& station, const QString& artist, const QString& album);

} // namespace kelvaro
