#pragma once
// Builds the music breaks: the coming rows of the music list for so many minutes of songs, drawn
// genre after genre from the programme in force (a format's rotation chosen by the weekly
// programme or the hour block in force, or every music genre at random), keeping an artist from
// coming back within RepeatAfterMinutes, with station identification every so many songs, the
// spoken time every so many minutes and a play-over marker before songs that have one. Draws are
// uniform over what is drawn from, and only songs whose files are there are drawn. A break is
// always filled while any song can be played: a slot no artist can fill in time takes the least
// recently played candidate (a relaxed draw, counted and logged); a format none of whose songs
// can be played gives way to random programming, and a main server without playable music to
// every playable music genre of the station (said once each). Chance from the RandomSource, time
// from the station's clock. UI thread.

#include "ArtistSeparation.h"
#include "MusicList.h"

#include "base/PathResolver.h"
#include "programming/ProgrammeFiles.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelvaro {

class ActivityLog;
class PlayHistory;
class RandomSource;
class Station;
struct clsAudio;
struct clsSrv;

// A record of the Jingles (or Otros) table: the station identifications, the play-over clips.
struct ClipRecord
{
    QString Id;
    QString Nombre;
    QString Descripcion;
    int Duracion = 0;
    QString NomFisico;
};

// The builder's working state, under the station's own names.
struct BreakState
{
    QStringList GenreList;   // genre names drawn from, rotation order (repeats allowed)
    int RotationIndex = -1;  // the last position of GenreList used; -1: start again at the first
    int ProgrammingMode = 0; // in force now: 0 random, 1 weekly programme, 2 hour blocks
    int FormatIndex = 0;     // position (from 1) of the format in force in the format file; 0 none
    int BlockRecheck = 0;    // 2: the hour blocks are looked at before every break
    std::optional<HourBlock> CurrentBlock; // the hour block in force
    bool TimeRowsAllowed = true;
    int TimeTally = 0; // seconds of song since the last time row (carried from break to break)
    // Lower-case artist -> when last scheduled or started; an invalid time: not yet ("-").
    QHash<QString, QDateTime> ArtistClock;
    QList<ClipRecord> JingleList;   // the identification genre's jingles
    QList<ClipRecord> PlayOverList; // the play-over genre's clips
};

class BreakBuilder : public QObject
{
    Q_OBJECT
public:
    // No break holds more songs than this, whatever their lengths say.
    static constexpr int kMaxSongsPerBreak = 400;

    BreakBuilder(Station& station, MusicList& list, RandomSource& random, QObject* parent = nullptr);
    ~BreakBuilder() override;

    // The play history whose pending lines each break writes to the activity log first (when
    // AuditMusic is 1), and the user they are written for.
    void setMusicLog(PlayHistory* history, const QString& userId);

    const BreakState& state() const { return m_state; }

    // As the music window opens: the programme type, the jingle and play-over lists, the genres
    // of the programme in force, the artists.
    void start();

    // Appends rows until the songs add up to minutes x 60 - 2 seconds. False when nothing could
    // be drawn at all (no music genre with songs): notice() then carries text 181.
    bool BuildBreak(int minutes);
    // Sets GenreList (and the format label) for the programme in force.
    void FillVGens();
    // Makes the named format's rotation the GenreList; false when there is no such format.
    bool SetEstilo(const QString& name);
    // The operator's choices: a format, or random programming. They hold until the hour block
    // (or, under the weekly programme, the day) changes.
    bool chooseFormat(const QString& name);
    void SetRandom();
    // Rebuilds ArtistClock from the artists of the genres in force whose files exist; an artist
    // kept keeps when it was last played.
    void LoadMusik();
    // The position in the genre code array (highest index u) of the next genre.
    int NextGenreIndex(int u);
    // The codes of the main server's genres named in genreList (names without a genre dropped
    // from it); empty when none is there.
    QStringList GenreCodesOf(QStringList& genreList) const;
    // A song row at position (appended when 0 or less) going on air at clock, which then moves on
    // by the song's length. False (nothing added) when checkRepeat and the artist is recent.
    bool AddSongRow(const clsAudio& audio, QDateTime& clock, const QString& genre, const QString& server,
                    bool checkRepeat, int position);
    // The play-over marker (3 s) and its song, both indented.
    bool AddPlayOverPair(const clsAudio& audio, QDateTime& clock, const QString& server, const QString& genre,
                         bool checkRepeat);
    // Whether the artist was scheduled or played less than RepeatAfterMinutes from at; when not,
    // at becomes its time. An artist not in ArtistClock is never recent (ArtistSeparation::take).
    bool IsRecentArtist(const QString& artist, const QDateTime& at);
    // The Jingles (or, for a genre of other audios, Otros) rows of the genre; false when they
    // cannot be read (list then unchanged).
    bool LoadJingleList(const QString& genre, QList<ClipRecord>& list);
    // Why the library database could not be read the last time the builder read it; empty when
    // it answered. The air goes on from the library in memory meanwhile.
    QString databaseProblem() const { return m_databaseProblem; }

    // The song started on air: the artist's time becomes at.
    void recordPlayed(const QString& artist, const QDateTime& at);
    // The play-over clip's name for a song's PlayOver file (the file name when not listed).
    QString playOverName(const QString& playOverFile) const;

    // lbFmtInfo.
    QString formatLabel() const { return m_formatLabel; }
    // Songs taken by the relaxed draw since the start.
    int relaxedDraws() const { return m_relaxedDraws; }
    // The genre the identification jingles come from now.
    QString jingleGenre() const { return m_jingleGenre; }

Q_SIGNALS:
    void formatLabelChanged(const QString& label);
    // Text 181 as the window shows it, without waiting for an answer.
    void notice(const QString& title, const QString& text);
    // The library database could not be read (problem), or answers again (empty): said once
    // each way, not at every read.
    void databaseProblemChanged(const QString& problem);

private:
    void databaseRead(bool ok, const QString& error);
    QDateTime now() const;
    int programType() const;
    // Looks at the hour blocks (or the day) before a break: a change applies its programme.
    void followProgramme();
    void applyRandom();
    void setFormatLabel(const QString& label);
    clsSrv* mainServer() const;
    // A genre songs are drawn from: its server and its code.
    struct Source
    {
        clsSrv* server;
        QString code;
    };
    // The genres of codes (of the main server) that have a song whose file is there.
    QList<Source> playable(const QStringList& codes);
    // Every music genre of the station with a song whose file is there, the main server's first.
    QList<Source> anyPlayableMusic();
    bool fileThere(const clsSrv& server, const clsAudio& audio);
    // Says once (for each cause) why the music comes from other genres than the programme's.
    void fallingBack(const QString& cause, const QString& why);
    // Counts a draw towards the identification; adds the jingles when they are due.
    void countIdentification(QDateTime& clock, const QString& server);
    void addJingles(QDateTime& clock, const QString& server);
    void addTimeRow(QDateTime& clock);
    // The separation rule over ArtistClock, with the station's RepeatAfterMinutes.
    ArtistSeparation separation();
    void useJingleSettings(const QString& genre, int every, int count);
    void failed();

    Station& m_station;
    MusicList& m_list;
    RandomSource& m_random;
    PlayHistory* m_history = nullptr;
    QString m_userId;
    BreakState m_state;
    QString m_formatLabel;
    int m_programType = 0; // MusicProgramType when started
    QDate m_programmeDay;  // the day the weekly programme was read for
    bool m_blockLooked = false;
    QString m_jingleGenre;
    int m_identEvery = 0;
    int m_jinglesPerIdent = 0;
    int m_untilIdent = 0; // songs to go before the next identification
    bool m_songSinceIdent = false;
    int m_relaxedDraws = 0;
    QString m_databaseProblem;
    QHash<QString, std::shared_ptr<FolderFiles>> m_files; // each server's folder, looked at once a break
    QSet<QString> m_fallbacksSaid;
};

} // namespace kelvaro
