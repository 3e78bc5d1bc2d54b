#pragma once
// A small on-air station for the players' tests: one main server over <test folder>/music with
// its genres, songs, jingles and play-over clips, each with a real short sound file (a quiet
// sine) unless told otherwise, the programme files and the settings. load() builds the Station
// (and its on-air runtime on the hand-pumped null output) as the program would at start-up; the
// library rows are written then.

#include "TestStation.h"

#include "library/LibraryStore.h"
#include "programming/ProgrammeFiles.h"

#include <QMap>
#include <QStringList>

namespace kelvaro::test {

class MusicStation
{
public:
    static inline const QString kServer = QStringLiteral("Srv-01");

    explicit MusicStation(const TestStation& t);

    QString folder() const { return m_folder; }
    // Adds a genre to the main server's catalogue; its code.
    QString addGenre(const QString& name, GenreType type);

    struct Song
    {
        Song(const QString& genre, const QString& artist, const QString& title = QString(), int seconds = 10,
             int intro = 0, const QString& playOver = QString(), bool withFile = true)
            : genre(genre), artist(artist), title(title), seconds(seconds), intro(intro), playOver(playOver),
              withFile(withFile)
        {
        }
        QString genre;
        QString artist;
        QString title;
        int seconds;
        int intro;
        QString playOver; // file name of its play-over clip
        bool withFile;    // false: the library names a file that is not there
    };
    // Its id ("M-0000000N"); the file is <folder>/<id>.wav.
    QString addSong(const Song& song);
    // A jingle (or, for a genre of other audios, an effect) of seconds; its id. The file lies in
    // radio/ (radio/Xsound/) as <name>.wav.
    QString addClip(const QString& genre, const QString& name, double seconds, bool withFile = true);
    // Writes the file of a library row as something that is no sound at all.
    void corruptFile(const QString& fileName) const;

    // The station's settings, written with load().
    Settings settings;
    QList<FmtRec> formats;
    QList<HourBlock> blocks;
    QStringList weekly; // seven entries, Monday first; empty: no file
    // Spoken-time clips of seconds each under radio/Time_es (Spanish), every hour and minute.
    void addSpanishTimeClips(double seconds);

    // Writes the settings and programme files, then loads the station as at start-up.
    std::unique_ptr<OnAirStation> load(const Clock* clock);

private:
    void writeCatalogue() const;
    void writeRows();

    struct PendingSong
    {
        NewMusicRow row;
        int intro = 0;
        QString playOver;
    };
    struct PendingClip
    {
        GenreType type;
        ClipRow row;
    };
    QList<PendingSong> m_music;
    QList<PendingClip> m_clips;

    const TestStation& m_test;
    QString m_folder;
    QList<QPair<QString, int>> m_genres;
    int m_next = 0;
};

} // namespace kelvaro::test
