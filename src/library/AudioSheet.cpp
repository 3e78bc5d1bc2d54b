#include "AudioSheet.h"

#include "AudioPaths.h"
#include "GenreCatalog.h"
#include "Id3Writer.h"

#include "base/Helpers.h"
#include "storage/LibraryDb.h"
#include "base/PathResolver.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kelvaro {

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
    s.m_filePath = audioFilePath(srv->SrvPath, GenreType::Music, a->Path);

    clGeneros catalogue;
    catalogue.CargarGeneros(station.catalogueFile(ref.server));
    const clEstrucGenero* entry = catalogue.Item(ref.genre);
    s.m_category = QStringLiteral("Categoria Musical: ") + (entry ? entry->sNombre : QString());

    cls_IdTag reader;
    reader.setMp3File(s.m_filePath);
    s.m_album = reader.Album();
    s.m_tag = reader.reader().tag;
    s.m_mpeg = QStringLiteral("Duracion: %1 seg. \nMpeg: %2 %3\nBitRate: %4\nFrecuencia: %5\n")
                   .arg(reader.Segun2())
                   .arg(reader.Version(), reader.Layer())
                   .arg(reader.BitRate())
                   .arg(reader.Frequency());
    s.m_candidate = coverFileFor(station, reader.Artist(), reader.Album());
    // A cover saved earlier for the tag's artist and album is shown, though not yet the audio's.
    if (s.m_cover.isEmpty() && FileExists(s.m_candidate))
        s.m_cover = s.m_candidate;
    if (!s.m_cover.isEmpty() && !FileExists(s.m_cover))
        s.m_cover.clear();

    const QString poGenre = playOverGenre.trimmed();
    const clEstrucGenero* po = poGenre.isEmpty() ? nullptr : catalogue.Item(poGenre);
    const auto poType = po ? po->type() : std::nullopt;
    if (db && db->isOpen() && poType && *poType != GenreType::Music) {
        const GenreType table = *poType == GenreType::Jingle ? GenreType::Jingle : GenreType::Other;
        if (const auto rows = db->selectPlayOverClips(table, poGenre))
            for (const StoredClip& c : *rows)
                s.m_playOvers.append({c.Nombre.value_or(QString()), c.NomFisico.value_or(QString())});
    }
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

SheetSaveResult AudioSheet::save(const SheetEdits& edits, LibraryDb& db, clsBiblio& live)
{
    SheetSaveResult r;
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
    const bool textsChanged = changes.Tema || changes.Artista || edits.album != m_album;

    if (!changes.isEmpty()) {
        if (!db.updateMusicFields(m_ref.id, changes, &r.dbError))
            return r; // nothing changed, the tag included
        r.rowWritten = true;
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
    if (textsChanged && m_filePath.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) {
        if (!FileExists(m_filePath))
            r.tagError = QStringLiteral("%1: no such file").arg(m_filePath);
        else if (writeId3v1Tag(m_filePath, title, artist, edits.album, m_tag, &r.tagError)) {
            r.tagWritten = true;
            m_album = edits.album;
        } else
            r.tagError = m_filePath + QStringLiteral(": ") + r.tagError;
    }
    return r;
}

bool AudioSheet::recordCover(const QString& coverPath, const StationFolder& station, LibraryDb& db,
                             clsBiblio& live, QString* error)
{
    const QString imgs = QDir(station.coverFolder()).absolutePath() + QLatin1Char('/');
    const QString full = QFileInfo(coverPath).absoluteFilePath();
    if (!full.startsWith(imgs)) {
        if (error)
            *error = QStringLiteral("%1 is not in %2").arg(full, imgs);
        return false;
    }
    if (!db.replaceCover(m_ref.id, full.mid(imgs.size()), error))
        return false;
    if (clsAudio* a = live.findAudio(m_ref.server, m_ref.genre, m_ref.id))
        a->Cover = full;
    m_cover = full;
    return true;
}

} // namespace kelvaro
