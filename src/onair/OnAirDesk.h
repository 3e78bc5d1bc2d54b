#pragma once
// The players of the on-air windows. The music window (frmAire2) and the commercial window
// (frmAire1) open their player here and close it when they go; whichever opens first, the desk
// hands the commercial player the music player for the break's hand-over, makes the timers of
// both tick on one driver, writes what they put on air to the as-run file of the day (a
// commercial player opened again leaves the breaks it shows aired today), and lets the mixer and the cue reach the players. The OnAirRuntime
// owns it. UI thread.

#include "AsRunFile.h"
#include "CommercialPlayout.h"
#include "MusicPlayout.h"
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

    // The music player, made and opened the first time (its openState() says how that went).
    // userId: whose activity log it writes.
    MusicPlayout& openMusic(const QString& userId);
    // The commercial player, made and started the first time; nullptr (error set) when there is
    // no output to play on.
    CommercialPlayout* openCommercials(const QString& userId, QString* error = nullptr);
    MusicPlayout* music() const { return m_music.get(); }
    CommercialPlayout* commercials() const { return m_commercials.get(); }

    // The QuickPlay of the open QuickPlay window (nullptr when it is closed), for the web server.
    void setQuickPlay(QuickPlay* quickPlay);
    QuickPlay* quickPlay() const { return m_quickPlay; }

    // Closes the player and lets it go; false (the player kept) while it is on air.
    bool closeMusic();
    bool closeCommercials();

Q_SIGNALS:
    // A player came or went.
    void playersChanged();

private:
    void drive(const QList<PartTimer*>& timers);
    // The station's stream, when it has one, from the first player on; a refusal said once.
    void startStream();

    OnAirRuntime& m_onAir;
    RandomSource m_random{0};
    QtTimerDriver m_driver;
    std::function<void(PartTimer*)> m_addTimer;
    AsRunFile m_asRunFile; // what the players put on air, kept as it leaves the air
    std::unique_ptr<MusicPlayout> m_music;
    std::unique_ptr<CommercialPlayout> m_commercials;
    bool m_streamRefused = false;
    QuickPlay* m_quickPlay = nullptr;
};

} // namespace kelvaro
