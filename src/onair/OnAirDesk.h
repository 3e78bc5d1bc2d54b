#pragma once
// The players of the on-air windows. The music window (frmAire2) and the commercial window
// (frmAire1) open their player here; whichever opens first, the desk hands the commercial player
// the music player for the break's hand-over, makes the timers of both tick on one driver, keeps
// what they put on air (AirRecord: the as-run file of the day, the journal, the now-playing
// file; a commercial player opened again leaves the breaks it shows aired today), and lets the
// mixer, the cue and the top bar reach the players. The players outlive their windows: a window
// closed at logout leaves its player on air, and the next user's window takes it over. The
// OnAirRuntime owns it. UI thread.

#include "AirLock.h"
#include "AirRecord.h"
#include "CommercialPlayout.h"
#include "MusicPlayout.h"
#include "QuickPlay.h"
#include "TimerDrivers.h"

#include "station/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kelvaro {

class OnAirRuntime;
class QuickPlay;

class OnAirDesk : public QObject
{
    Q_OBJECT
public:
    explicit OnAirDesk(OnAirRuntime& onAir, QObject* parent = nullptr);
    ~OnAirDesk() override;

    // Where the timers of the players opened from now on go (tests: SimulatedTimers). Without
    // one, a QtTimerDriver of the desk's own.
    void setTimerDriver(std::function<void(PartTimer*)> add) { m_addTimer = std::move(add); }

    // One air per station: the players play only while this process holds the station's air
    // (AirLock), taken as the first of them opens and let go once both have closed. Nothing when
    // the air is this process's (or the lock file cannot be had: the air goes on, said once);
    // who holds it when another process does: the on-air windows then only watch.
    std::optional<AirHolder> holdAir();
    bool holdsAir() const { return m_lock.isHeld(); }

    // The music player, made and opened the first time (its openState() says how that went).
    // userId: whose activity log it writes.
    MusicPlayout& openMusic(const QString& userId);
    // The commercial player, made and started the first time; nullptr (error set) when there is
    // no output to play on.
    CommercialPlayout* openCommercials(const QString& userId, QString* error = nullptr);
    MusicPlayout* music() const { return m_music.get(); }
    CommercialPlayout* commercials() const { return m_commercials.get(); }

    // QuickPlay's slots once the QuickPlay window has made them (nullptr before), for the web server.
    QuickPlay* quickPlayIfMade() const { return m_quickPlay.get(); }

    // Closes the player and lets it go; false (the player kept) while it is on air.
    bool closeMusic();
    bool closeCommercials();

    // The user logged in now: the players' activity-log lines go to them from now on.
    void setUserId(const QString& userId);

    // Whether something sounds on air now (a song, a clip, the time, a commercial): the top bar's
    // lamp. And whether the music player's dead-air alarm is up.
    bool somethingOnAir() const;
    bool deadAirAlarm() const;
    // Whether a player is on air (Aire1OnAir or Aire2OnAir), sounding or not.
    bool playersOnAir() const;
    // Takes the station off the air (quitting, a signal): both players stop, what plays is cut
    // and logged as cut; done follows once nothing plays (at most a few seconds later), with
    // whether every log line could be written.
    void endAir(std::function<void(bool written)> done);

    AirRecord& record() { return m_record; }
    // The output the players took when the first of them opened: the one the options chose, by
    // name (else by number); a named output that is not there leaves the air on the default one,
    // and its name here for the windows to say so (once: takeMissingAirOutput()).
    QString takeMissingAirOutput() { return std::exchange(m_missingAir, QString()); }
    // QuickPlay's slots, kept from the first use of the window to the end of the program.
    QuickPlay& quickPlay();

Q_SIGNALS:
    // A player came or went.
    void playersChanged();
    // What is on air changed, or the dead-air alarm.
    void airChanged();

private:
    void drive(const QList<PartTimer*>& timers);
    // Before the first player opens: the air's output as the station chose it.
    void chooseAirDevice();
    // The air has ended (or the wait for it has): the players close, the logs are written.
    void finishEnd(bool quiet);
    // The station's stream, when it has one, from the first player on; a refusal said once.
    void startStream();
    // Both players have closed: the air is let go.
    void releaseAirWhenClosed();

    OnAirRuntime& m_onAir;
    AirLock m_lock;
    RandomSource m_random{0};
    QtTimerDriver m_driver;
    std::function<void(PartTimer*)> m_addTimer;
    AirRecord m_record;  // what the players put on air, kept as it starts and leaves the air
    PartTimer m_endWait; // while the air ends
    std::function<void(bool)> m_ended;
    int m_endTicks = 0;
    bool m_recordDriven = false;
    std::unique_ptr<MusicPlayout> m_music;
    std::unique_ptr<CommercialPlayout> m_commercials;
    std::unique_ptr<QuickPlay> m_quickPlay;
    bool m_streamRefused = false;
    QString m_missingAir;
};

} // namespace kelvaro
