#pragma once
// What the commercial player needs of the music player at break time. The commercial side asks
// the music to fade out and goes on when told it has (never waiting in a loop); after the break it
// hands the air back. The music player implements it; tests may stand in for it. UI thread.

#include <functional>
#include <optional>

namespace kelvaro {

class MusicHandOver
{
public:
    virtual ~MusicHandOver() = default;

    // Whether music is on air (Aire2OnAir): a break then fades it out first and resumes it after.
    virtual bool musicOnAir() const = 0;
    // Lowers the music's volume by 5 every 500 ms; at 0 the song on air is ended and the
    // end-of-song check stops. faded is called once that has happened (at once when no music is
    // on air). atItemEnd: no ramp; the item on air plays to its end, nothing starts after it, and
    // faded is called then.
    virtual void fadeOutForBreak(std::function<void()> faded, bool atItemEnd = false) = 0;
    // Seconds until the item on air ends when left to play (nothing when none plays or that is
    // not known): a break may wait for it.
    virtual std::optional<double> itemEndsIn() const { return std::nullopt; }
    // After the break: the faded song's row leaves the top of the list, row 1 plays, the
    // end-of-song check runs again.
    virtual void resumeAfterBreak() = 0;
};

} // namespace kelvaro
