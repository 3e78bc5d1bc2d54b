/*
 * Applies the separation rule over an artist clock held by reference. isRecent() only reads it,
 * while take() and recordPlayed() write it. choose() draws at random and falls back to
 * leastRecent() after kDrawsBeforeRelaxing draws have failed.
 */
#include "ArtistSeparation.h"

#include "station/Clock.h"

namespace kelvaro {

bool ArtistSeparation::isRecent(const QString& artist, const QDateTime& at) const
{
    // The clock is keyed in lower case, so spellings that differ only by case share one time.
    const auto it = m_clock.constFind(artist.toLower());
    if (it == m_clock.constEnd() || !it->isValid())
        return false;
    // qAbs makes a time after at count too: with a 60-minute separation and a last time of 10:30,
    // a song at 10:00 is 30 minutes away and so recent.
    return qAbs(it->msecsTo(at)) < qint64(m_separationMinutes) * 60 * 1000;
}

bool ArtistSeparation::take(const QString& artist, const QDateTime& at)
{
    if (isRecent(artist, at))
        return false;
    recordPlayed(artist, at);
    return true;
}

void ArtistSeparation::recordPlayed(const QString& artist, const QDateTime& at)
{
    const auto it = m_clock.find(artist.toLower());
    // Only artists already on the clock are updated; an unknown artist is never added, so it stays
    // never recent.
    if (it != m_clock.end())
        *it = at;
}

ArtistSeparation::Choice ArtistSeparation::choose(int count, const std::function<Candidate(int)>& candidate,
                                                  const QDateTime& at, RandomSource& random)
{
    Choice choice;
    if (count <= 0)
        return choice;
    for (int draw = 0; draw < kDrawsBeforeRelaxing; ++draw) {
        // With count 5 and next() at 0.99 this gives index 4; the qMin keeps the index at count -
        // 1 even if next() returned 1.
        const int index = qMin(count, 1 + int(random.next() * count)) - 1;
        const Candidate c = candidate(index);
        if (!c.playable)
            continue;
        if (take(c.artist, at)) {
            choice.index = index;
            return choice;
        }
        // Unplayable candidates were skipped above, so they never set refused, and neither does a
        // refused play-over pair.
        choice.refused = choice.refused || c.refusalCounts;
    }
    // relaxed is set even when leastRecent() finds nothing and index is -1.
    choice = {leastRecent(count, candidate, random), true, false}; // the song stands for its refusals
    if (choice.index >= 0)
        recordPlayed(candidate(choice.index).artist, at);
    return choice;
}

int ArtistSeparation::leastRecent(int count, const std::function<Candidate(int)>& candidate,
                                  RandomSource& random) const
{
    // An invalid time (never played) is older than any.
    const auto compare = [](const QDateTime& a, const QDateTime& b) {
        if (a.isValid() != b.isValid())
            return a.isValid() ? 1 : -1;
        return !a.isValid() || a == b ? 0 : (a < b ? -1 : 1);
    };
    int best = -1;
    QDateTime bestTime;
    int ties = 0;
    for (int i = 0; i < count; ++i) {
        const Candidate c = candidate(i);
        if (!c.playable)
            continue;
        const QDateTime t = m_clock.value(c.artist.toLower());
        const int order = best >= 0 ? compare(t, bestTime) : -1;
        if (order < 0) {
            best = i;
            bestTime = t;
            ties = 1;
        } else if (order == 0 && random.next() * ++ties < 1.0) {
            best = i; // one of the equally old ones, each as likely
        }
    }
    return best;
}

} // namespace kelvaro
