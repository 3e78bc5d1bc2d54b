#pragma once
// One item as it went on air (a song, a clip, the spoken time, a commercial): what the as-run log
// of `kelvaroctl onair` and `simulate` prints. The players say when an item starts and when it
// has left the air; the end stays invalid until then.

#include <QDateTime>
#include <QString>

namespace kelvaro {

struct AsRunItem
{
    enum class Kind
    {
        Song,
        Jingle,
        PlayOver,
        Time,
        Commercial
    };
    Kind kind = Kind::Song;
    QDateTime start;
    QDateTime end;
    QString artist;
    QString title;
    QString server;
    QString genre;
    QString id;
    QString file;
    QString block; // commercials: the block's "HH:MM"

    // "song", "jingle", "playover", "time", "commercial"
    static QString kindName(Kind kind);
};

} // namespace kelvaro
