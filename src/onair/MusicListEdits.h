#pragma once
// What the operator does to the music list of the music window, without its widgets: deleting
// and dragging the coming rows and dropping audios in from other windows' lists, in automatic and
// manual operation alike (the row on air is the air's), the quick information of a row and the
// play-over clip the context menu names.
// Works on the player's list and its break builder. UI thread.

#include <QString>

#include <optional>

namespace kelvaro {

class MusicPlayout;
class Station;
struct clsAudio;

class MusicListEdits
{
public:
    MusicListEdits(Station& station, MusicPlayout& player) : m_station(station), m_player(player) {}

    // Whether the row may be deleted or dragged: a row of the list that is not on air (nor fading
    // out, nor the time being said).
    bool mayEdit(int row) const;
    // The Delete key and "Eliminar de la Pauta": removes the row.
    bool removeRow(int row);
    // A row dragged onto another row takes that row's place; dragged below the last row (onto 0)
    // it goes to the end. Onto itself nothing changes. The row on air stays where it is.
    bool moveRow(int from, int onto);

    enum class Dropped
    {
        Song,    // a song row after the selected row
        Jingle,  // a jingle row after the selected row
        Refused, // a commercial, another audio, or a tag that names no audio
    };
    // An audio dropped from another window's list: tag "server^genre^Id" (more fields are
    // ignored), text the source row's text. It goes after the selected row (at the end when none
    // is selected), on air at that row's "Salida" plus its length.
    Dropped dropAudio(const QString& tag, const QString& text);

    // The quick information of a row (the balloon over the list): a title, and for an audio its
    // artist, title, length, play-over clip and intro; nothing for the time row but the title.
    struct QuickInfo
    {
        QString title;
        QString text;
    };
    std::optional<QuickInfo> quickInfo(int row) const;
    // Whether the row has a context menu (every row but the time row).
    bool hasMenu(int row) const;
    // The name of the play-over clip of the row's audio; empty when it has none.
    QString playOverName(int row) const;

private:
    const clsAudio* audioOf(int row) const;

    Station& m_station;
    MusicPlayout& m_player;
};

} // namespace kelvaro
