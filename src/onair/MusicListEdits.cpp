/*
 * Applies the operator's edits to the player's MusicList and uses its break builder, looking
 * audios up in the station's library by the row tags. Deleting and dragging go through mayEdit,
 * which refuses rows the player still uses. A move marks the row as placed and selects it. A drop
 * decides by the genre type of the tag: the builder adds a song row, and a jingle row is built
 * here.
 */
#include "MusicListEdits.h"

#include "MusicPlayout.h"

#include "base/Helpers.h"
#include "library/LibraryModel.h"
#include "station/Station.h"
#include "storage/GenreType.h"

namespace kelvaro {

bool MusicListEdits::mayEdit(int row) const
{
    return row >= 1 && row <= m_player.list().count() && !m_player.rowInUse(row);
}

bool MusicListEdits::removeRow(int row)
{
    if (!mayEdit(row))
        return false;
    m_player.list().remove(row);
    return true;
}

bool MusicListEdits::moveRow(int from, int onto)
{
    MusicList& list = m_player.list();
    if (!mayEdit(from) || onto == from || onto < 0 || onto > list.count())
        return false;
    // Put where the row it was dropped on stood (that row moves down), or last.
    const int to = onto == 0 ? list.count() : from < onto ? onto - 1 : onto;
    // From 2 onto 5 gives 4, since the removed row shifts the others up; from 4 onto 5, or the
    // last row onto 0, gives back from and changes nothing.
    if (to == from)
        return false;
    list.move(from, to);
    // A placed row survives rebuildComing when a new format is chosen.
    list.markPlaced(to);
    list.setSelected(to);
    return true;
}

MusicListEdits::Dropped MusicListEdits::dropAudio(const QString& tagText, const QString& text)
{
    const RowTag tag = RowTag::parse(tagText);
    if (!tag.namesAudio() || !m_station.Biblio)
        return Dropped::Refused;
    const clsAudio* audio = m_station.Biblio->findAudio(tag.server(), tag.genre(), tag.id());
    const std::optional<GenreType> type = genreTypeOfCode(tag.genre());
    // An unknown genre code is refused along with commercials and other audios; only music and
    // jingles pass.
    if (!audio || !type || *type == GenreType::Commercial || *type == GenreType::Other)
        return Dropped::Refused;

    MusicList& list = m_player.list();
    // With an empty list after is 0, so the row goes to position 1 on air from now.
    const int after = list.selected() > 0 ? list.selected() : list.count();
    // On air when the row it follows ends: that row's "Salida" plus its length.
    QDateTime clock = m_station.clock().now();
    if (after >= 1) {
        const MusicRow& r = list.row(after);
        const QTime salida = QTime::fromString(r.Salida, QStringLiteral("hh:mm"));
        if (salida.isValid())
            clock.setTime(salida);
        // A selected row leaving at "10:15" and lasting 200 s gives 10:18:20 today. An invalid
        // Salida keeps the current time as the base, and a tag without a length adds 0.
        clock = clock.addSecs(qMax(0, r.tag().seconds()));
    }
    if (*type == GenreType::Music) {
        m_player.builder().AddSongRow(*audio, clock, tag.genre(), tag.server(), false, after + 1);
        // The placed flag is set on position after + 1, where the song row was asked to go.
        list.markPlaced(after + 1);
        return Dropped::Song;
    }
    MusicRow row;
    row.kind = MusicRowKind::Jingle;
    row.Artista = text.isEmpty() ? audio->Title : text;
    row.Tema = QStringLiteral("Jingles");
    row.Salida = clock.toString(QStringLiteral("hh:mm"));
    // The tag is rebuilt with four fields, taking the length from the library and dropping any
    // extra fields of the dropped tag.
    row.RowTag = QStringList{tag.server(), tag.genre(), tag.id(), QString::number(audio->Seconds)}.join(
        QLatin1Char('^'));
    row.placed = true;
    // Inserting after the selected row leaves the selection where it was.
    list.insert(after + 1, row);
    return Dropped::Jingle;
}

const clsAudio* MusicListEdits::audioOf(int row) const
{
    const MusicList& list = m_player.list();
    if (row < 1 || row > list.count() || !m_station.Biblio)
        return nullptr;
    const RowTag tag = list.row(row).tag();
    if (!tag.namesAudio())
        return nullptr;
    return m_station.Biblio->findAudio(tag.server(), tag.genre(), tag.id());
}

bool MusicListEdits::hasMenu(int row) const
{
    const MusicList& list = m_player.list();
    // The time row is the only row without a context menu.
    return row >= 1 && row <= list.count() && !list.row(row).tag().isTime();
}

QString MusicListEdits::playOverName(int row) const
{
    const clsAudio* audio = audioOf(row);
    if (!audio || audio->PlayOver.trimmed().isEmpty())
        return QString();
    return m_player.builder().playOverName(audio->PlayOver);
}

std::optional<MusicListEdits::QuickInfo> MusicListEdits::quickInfo(int row) const
{
    const MusicList& list = m_player.list();
    if (row < 1 || row > list.count())
        return std::nullopt;
    const Texts& texts = m_station.texts();
    QuickInfo info;
    info.title = texts(TextId::QuickInfo);
    // A time row, or a row whose audio is not in the library, gets the title with empty text.
    if (list.row(row).tag().isTime())
        return info;
    const clsAudio* audio = audioOf(row);
    if (!audio)
        return info;
    const QString sep = QStringLiteral(": ");
    const QString playOver = playOverName(row);
    // Five lines: artist, title, length in minutes and seconds, the play-over clip or the no-audio
    // text, and the intro in seconds.
    info.text = texts(TextId::Artist) + sep + audio->Artist + QLatin1Char('\n') + texts(TextId::Title) + sep +
                audio->Title + QLatin1Char('\n') + texts(TextId::Length) + sep + MinSec(audio->Seconds) +
                QLatin1Char('\n') + texts(TextId::PlayOver) + sep +
                (playOver.isEmpty() ? texts(TextId::NoAudioAssigned) : playOver) + QLatin1Char('\n') +
                QStringLiteral("Intro: ") + QString::number(audio->Intro) + QStringLiteral(" s.");
    return info;
}

} // namespace kelvaro
