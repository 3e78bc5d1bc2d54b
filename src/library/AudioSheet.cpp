/*
 * Builds the property sheet of one library audio and writes its edits back. open copies the
 * audio's fields from the live library, probes the file for format, length and tags, picks a
 * cover, and lists the play-over genre's clips from the database. save, recordCover and
 * removeAudio check the editor's permission first. They write the database next, then mirror the
 * change into the live library and the sheet, and write the audit trail last. A failed database
 * write returns before anything else changes.
 */
#include "AudioSheet.h"

#include "AudioPaths.h"
#include "AudioTags.h"
#include "GenreCatalog.h"

#include "audio/AudioLength.h"

#include "base/Helpers.h"
#include "base/PathResolver.h"
#include "library/LibraryStore.h"
#include "storage/LibraryDb.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kelvaro {

// The result is <coverFolder>/Covers/<artist>-<album>.jpg, with both name parts passed through
// SafeFileName and the whole path resolved ignoring letter case.
QString coverFileFor(const StationFolder& station, const QString& artist, const QString& album)
{
    return resolveCaseInsensitive(station.coverFolder() + QStringLiteral("/Covers/") + SafeFileName(artist) +
                                  QLatin1Char('-') + SafeFileName(album) + QStringLiteral(".jpg"));
}

std::optional<AudioSheet> AudioSheet::open(const clsBiblio& live, const StationFolder& station,
                                           const AudioRef& ref, LibraryDb* db, const QString& playOverGenre)
{
    const clsSrv* srv = live.Item(ref.server);
    const clsAudio* a = live.findAudio(ref.server, ref.genre, ref.id);
    // An unknown server or an unknown audio gives no sheet.
    if (!srv || !a)
        return std::nullopt;
    AudioSheet s;
    s.m_ref = ref;
    s.m_artist = a->Artist;
    s.m_title = a->Title;
    s.m_seconds = a->Seconds;
    s.m_intro = a->Intro;
    s.m_outro = a->Outro;
    s.m_playOver = a->PlayOver;
    s.m_cover = a->Cover;
    // The file path is built with the music folder rule, and an unsafe stored name leaves it
    // empty.
    s.m_filePath = audioFilePath(srv->SrvPath, GenreType::Music, a->Path);
    s.m_fileInLibrary = a->Path;

    clGeneros catalogue;
    catalogue.CargarGeneros(station.catalogueFile(ref.server));
    const clEstrucGenero* entry = catalogue.Item(ref.genre);
    // A genre missing from the catalogue leaves the label with an empty name.
    s.m_category = QStringLiteral("Categoria Musical: ") + (entry ? entry->sNombre : QString());

    // The file as it is: its format, true length and tags (ID3v1 first for an MP3's album, as the
    // station always read it).
    const QString file = resolveCaseInsensitive(s.m_filePath);
    const std::optional<audio::AudioLength> length = audio::probeAudioLength(file);
    // When probing fails, there is no length and the container counts as Unknown.
    const audio::AudioContainer container = length ? length->container : audio::AudioContainer::Unknown;
    cls_IdTag reader;
    if (container == audio::AudioContainer::Mpeg)
        reader.setMp3File(s.m_filePath);
    const AudioTags tags = readAudioTags(file, container);
    // The ID3 reader's album and artist win when they are not empty; otherwise the generic tags
    // are used.
    s.m_album = reader.Album().isEmpty() ? tags.album : reader.Album();
    const QString tagArtist = reader.Artist().isEmpty() ? tags.artist : reader.Artist();
    // The probed length is rounded to the nearest second, so 214.6 s gives 215; without a probe,
    // the reader's own seconds are used.
    const qint32 seconds = length ? qint32(std::nearbyint(length->seconds())) : reader.Segun2();
    // The MPEG text is also used when probing failed, because the other branch reads length->rate
    // and needs a length.
    if (container == audio::AudioContainer::Mpeg || !length)
        s.m_mpeg = QStringLiteral("Duracion: %1 seg. \nMpeg: %2 %3\nBitRate: %4\nFrecuencia: %5\n")
                       .arg(seconds)
                       .arg(reader.Version(), reader.Layer())
                       .arg(reader.BitRate())
                       .arg(reader.Frequency());
    else
        s.m_mpeg = QStringLiteral("Duracion: %1 seg. \n%2\nBitRate: %3\nFrecuencia: %4\n")
                       .arg(seconds)
                       .arg(audio::containerName(container), a->BitRate, QString::number(length->rate));
    s.m_candidate = coverFileFor(station, tagArtist, s.m_album);
    // A cover saved earlier for the tag's artist and album is shown, though not yet the audio's.
    if (s.m_cover.isEmpty() && FileExists(s.m_candidate))
        s.m_cover = s.m_candidate;
    // A cover whose file is gone is dropped, so the sheet shows none.
    if (!s.m_cover.isEmpty() && !FileExists(s.m_cover))
        s.m_cover.clear();

    const QString poGenre = playOverGenre.trimmed();
    const clEstrucGenero* po = poGenre.isEmpty() ? nullptr : catalogue.Item(poGenre);
    const auto poType = po ? po->type() : std::nullopt;
    // Clips are listed only with an open database and a play-over genre that is in the catalogue
    // and is not music. Jingle genres read the jingle table; every other non-music type reads the
    // Other table.
    if (db && db->isOpen() && poType && *poType != GenreType::Music) {
        const GenreType table = *poType == GenreType::Jingle ? GenreType::Jingle : GenreType::Other;
        if (const auto rows = LibraryStore(*db).selectPlayOverClips(table, poGenre))
            for (const StoredClip& c : *rows)
                s.m_playOvers.append({c.Nombre.value_or(QString()), c.NomFisico.value_or(QString())});
    }
    // The index is not set here when the stored play-over is not among the listed clips.
    if (!s.m_playOver.isEmpty())
        for (int i = 0; i < s.m_playOvers.size(); ++i)
            if (s.m_playOvers[i].file == s.m_playOver) {
                s.m_playOverIndex = i;
                break;
            }
    return s;
}

bool AudioSheet::fileExists() const
{
    return FileExists(m_filePath);
}

bool removeAudio(LibraryDb& db, const AudioRef& ref, GenreType type, const QString& described,
                 const LibraryEditor& editor, bool* notAllowed, QString* error, QString* auditError)
{
    // notAllowed is filled whenever it is given, so a caller can tell a refused edit from a failed
    // one.
    if (notAllowed)
        *notAllowed = !editor.mayChangeAudios;
    if (!editor.mayChangeAudios) {
        if (error)
            *error = QStringLiteral("the user may not change the library");
        return false;
    }
    // Only the database row is deleted here, not the live library entry. An audit failure goes to
    // auditError and does not fail the removal.
    if (!LibraryStore(db).deleteAudioById(type, ref.id, error))
        return false;
    editor.trail.write(auditmodule::Library, QStringLiteral("audio.remove"),
                       {{QStringLiteral("server"), ref.server},
                        {QStringLiteral("genre"), ref.genre},
                        {QStringLiteral("id"), ref.id},
                        {QStringLiteral("audio"), described}},
                       auditError);
    return true;
}

SheetSaveResult AudioSheet::save(const SheetEdits& edits, LibraryDb& db, clsBiblio& live,
                                 const LibraryEditor& editor)
{
    SheetSaveResult r;
    if (!editor.mayChangeAudios) {
        r.notAllowed = true;
        r.dbError = QStringLiteral("the user may not change the library");
        return r;
    }
    // The id is always the first audit value, so a list longer than one means some field really
    // changed.
    AuditValues audited{{QStringLiteral("id"), m_ref.id}};
    const auto note = [&](const char* field, const QString& before, const QString& after) {
        if (before != after)
            audited += {{QLatin1String(field) + QStringLiteral(".before"), before},
                        {QLatin1String(field) + QStringLiteral(".after"), after}};
    };
    // An emptied title or artist keeps the stored one.
    const QString title = edits.title.isEmpty() ? m_title : edits.title;
    const QString artist = edits.artist.isEmpty() ? m_artist : edits.artist;
    MusicChanges changes;
    if (title != m_title)
        changes.Tema = title;
    if (artist != m_artist)
        changes.Artista = artist;
    if (edits.intro != m_intro)
        changes.Intro = edits.intro;
    if (edits.outro != m_outro)
        changes.Outro = edits.outro;
    // A play-over edit counts only when it is given and differs from the stored one; an empty
    // choice clears the play-over.
    if (edits.playOver && *edits.playOver != m_playOver) {
        // A play-over is one of the play-over genre's clips (or none): never a name that leaves
        // the clips' folder, nor one the genre does not have.
        const QString& chosen = *edits.playOver;
        const bool listed = std::any_of(m_playOvers.cbegin(), m_playOvers.cend(),
                                        [&chosen](const PlayOverEntry& p) { return p.file == chosen; });
        if (!chosen.isEmpty() && (!staysInFolder(chosen) || !listed)) {
            r.dbError =
                QStringLiteral("the play-over \"%1\" is none of the play-over genre's clips").arg(chosen);
            return r;
        }
        changes.Pisador = chosen;
    }
    // The album is not a database field, so an album change alone still triggers a tag write.
    const bool textsChanged = changes.Tema || changes.Artista || edits.album != m_album;

    // Only differing fields are sent; with none, the database is not touched.
    if (!changes.isEmpty()) {
        if (!LibraryStore(db).updateMusicFields(m_ref.id, changes, &r.dbError))
            return r; // nothing changed, the tag included
        r.rowWritten = true;
        // note records only fields whose before and after values differ, so an unchanged intro or
        // outro adds nothing.
        note("title", m_title, title);
        note("artist", m_artist, artist);
        note("intro", QString::number(m_intro), QString::number(edits.intro));
        note("outro", QString::number(m_outro), QString::number(edits.outro));
        if (changes.Pisador)
            note("playover", m_playOver, *changes.Pisador);
        // The live library is updated only if the audio is still there, while the sheet's own
        // copies are updated regardless.
        if (clsAudio* a = live.findAudio(m_ref.server, m_ref.genre, m_ref.id)) {
            a->Title = title;
            a->Artist = artist;
            a->Intro = edits.intro;
            a->Outro = edits.outro;
            if (changes.Pisador)
                a->PlayOver = *changes.Pisador;
        }
        m_title = title;
        m_artist = artist;
        m_intro = edits.intro;
        m_outro = edits.outro;
        if (changes.Pisador)
            m_playOver = *changes.Pisador;
    }
    // The file's own tag (for an MP3 its ID3v2.4 and ID3v1), whatever its name says it is.
    if (textsChanged) {
        QString why;
        // A missing file is reported as a tag failure even when the database row was already
        // written.
        if (!FileExists(m_filePath))
            why = QStringLiteral("no such file");
        else if (writeAudioTags(resolveCaseInsensitive(m_filePath), title, artist, edits.album, &why)) {
            r.tagWritten = true;
            note("album", m_album, edits.album);
            // The album is kept and audited only when the tag write succeeds, because the file tag
            // is the only place it is stored.
            m_album = edits.album;
        }
        if (!r.tagWritten) {
            r.tagError = m_filePath + QStringLiteral(": ") + why;
            SaveError failure = SaveError::notWritable(m_filePath, why);
            // The failure carries the library's stored file name rather than the full path.
            failure.path = m_fileInLibrary;
            r.tagFailure = failure;
        }
    }
    // An entry is written only when some field changed, so a tag failure alone writes no entry.
    if (audited.size() > 1)
        editor.trail.write(auditmodule::Library, QStringLiteral("audio.set"), audited, &r.auditError);
    return r;
}

bool AudioSheet::recordCover(const QString& coverPath, const StationFolder& station, LibraryDb& db,
                             clsBiblio& live, const LibraryEditor& editor, QString* error)
{
    if (!editor.mayChangeAudios) {
        if (error)
            *error = QStringLiteral("the user may not change the library");
        return false;
    }
    const QString before = m_cover;
    if (coverPath.isEmpty()) {
        // A cover taken away: also its file when it is the one the tag's artist and album name,
        // which the next opening would take up again.
        if (!LibraryStore(db).removeCover(m_ref.id, error))
            return false;
        // Comparing absolute paths matches different spellings of the same file; a cover file
        // stored anywhere else stays on disk.
        if (!m_cover.isEmpty() &&
            QFileInfo(m_cover).absoluteFilePath() == QFileInfo(m_candidate).absoluteFilePath())
            QFile::remove(m_cover);
        if (clsAudio* a = live.findAudio(m_ref.server, m_ref.genre, m_ref.id))
            a->Cover.clear();
        m_cover.clear();
        // An audit failure here is collected and then ignored, so the removal stands.
        QString auditError;
        editor.trail.write(auditmodule::Library, QStringLiteral("audio.cover.remove"),
                           {{QStringLiteral("id"), m_ref.id}, {QStringLiteral("before"), before}},
                           &auditError);
        return true;
    }
    // The new cover must lie under the cover folder, and the database stores its path relative to
    // that folder. For example, <cover folder>/Covers/a-b.jpg is stored as Covers/a-b.jpg, while
    // the live library and the sheet keep the full path.
    const QString imgs = QDir(station.coverFolder()).absolutePath() + QLatin1Char('/');
    const QString full = QFileInfo(coverPath).absoluteFilePath();
    if (!full.startsWith(imgs)) {
        if (error)
            *error = QStringLiteral("%1 is not in %2").arg(full, imgs);
        return false;
    }
    // The path is checked before any write, so a rejected path changes nothing.
    if (!LibraryStore(db).replaceCover(m_ref.id, full.mid(imgs.size()), error))
        return false;
    if (clsAudio* a = live.findAudio(m_ref.server, m_ref.genre, m_ref.id))
        a->Cover = full;
    m_cover = full;
    QString auditError;
    editor.trail.write(auditmodule::Library, QStringLiteral("audio.cover"),
                       {{QStringLiteral("id"), m_ref.id},
                        {QStringLiteral("before"), before},
                        {QStringLiteral("after"), full}},
                       &auditError);
    return true;
}

} // namespace kelvaro
