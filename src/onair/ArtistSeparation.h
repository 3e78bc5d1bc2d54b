#pragma once
// The artist-separation rule of the music breaks and its relaxing: an artist does not come back
// within the separation (RepeatAfterMinutes) of when it was last scheduled or played, before or
// after; a slot whose draws find no free artist takes the candidate whose artist was played
// longest ago (never played counts as longest, ties broken by chance): a relaxed draw. Works on
// the builder's artist clock (lower-case artist -> when last scheduled or played; an invalid time:
// not yet), which it reads and writes; an artist not on the clock is not a station artist and is
// never recent. A view made for the call, over the clock it is given. UI thread.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

namespace kelvaro {

class RandomSource;

class ArtistSeparation
{
public:
    // Above this many draws refused in a row for one slot, the rule is relaxed.
    static constexpr int kDrawsBeforeRelaxing = 48;

    ArtistSeparation(QHash<QString, QDateTime>& clock, int separationMinutes)
        : m_clock(clock), m_separationMinutes(separationMinutes)
    {
    }

    // Whether the artist was scheduled or played less than the separation from at.
    bool isRecent(const QString& artist, const QDateTime& at) const;
    // A song of the artist at at: false when the artist is recent; else true, and at becomes the
    // artist's time.
    bool take(const QString& artist, const QDateTime& at);
    // The artist's song went on air (or was scheduled by a relaxed draw): its time becomes at.
    void recordPlayed(const QString& artist, const QDateTime& at);

    // What a slot may take, by position in the genre: its artist, whether its file is there, and
    // whether a refusal of it counts as a draw (a play-over pair's does not).
    struct Candidate
    {
        QString artist;
        bool playable = true;
        bool refusalCounts = true;
    };
    struct Choice
    {
        int index = -1;       // the candidate taken; -1 when none can play
        bool relaxed = false; // taken by the relaxed draw
        bool refused = false; // a draw that counts was refused before the song was found
    };
    // The song of a slot at at, among count candidates (candidate gives each by index): up to
    // kDrawsBeforeRelaxing draws, each as likely, of which the first that can play and whose
    // artist is free is taken (its artist's time becomes at); else the relaxed draw (its artist's
    // time becomes at too).
    Choice choose(int count, const std::function<Candidate(int)>& candidate, const QDateTime& at,
                  RandomSource& random);
    // The relaxed draw alone: the playable candidate whose artist was played longest ago; -1 when
    // none can play.
    int leastRecent(int count, const std::function<Candidate(int)>& candidate, RandomSource& random) const;

private:
    QHash<QString, QDateTime>& m_clock;
    int m_separationMinutes;
};

} // namespace kelvaro
