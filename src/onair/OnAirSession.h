#pragma once
// The station on air without windows: the music player and the commercial player over one
// OnAirRuntime (one engine for both, on the runtime's air device), the commercial player fading
// the music out and handing it back at break time, both players' timers for one driver, and
// what went on air as one as-run log. `kelvaroctl onair` runs it on the wall clock with
// QtTimerDriver, `kelvaroctl simulate` and tests on a ManualClock with SimulatedTimers and the
// hand-pumped engine. UI thread.

#include "AirRecord.h"
#include "AsRun.h"
#include "CommercialPlayout.h"
#include "MusicPlayout.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace kelvaro {

class OnAirRuntime;
class RandomSource;

class OnAirSession : public QObject
{
    Q_OBJECT
public:
    // userId: whose activity log the players write to.
    OnAirSession(OnAirRuntime& onAir, RandomSource& random, const QString& userId, QObject* parent = nullptr);
    ~OnAirSession() override;

    // Writes every item that leaves the air to the station's as-run file of its day (AsRunFile),
    // keeps the on-air journal, and has start() write what a run that died left on air and take
    // the breaks that file shows aired today (before a restart) as aired. Off unless turned on: a
    // simulation's air is not the station's.
    void keepAsRunFile(bool on);

    // Opens both players: the music builds its first break and puts row 1 on air, the commercial
    // player loads the day's schedule. Each goes on without the other: false (problems() says
    // why) only when neither can start.
    bool start();
    // Why a player could not start, as the operator would read it.
    const QStringList& problems() const { return m_problems; }

    QList<PartTimer*> timers();
    MusicPlayout& music() { return *m_music; }
    CommercialPlayout& commercials() { return *m_commercials; }
    AsRunLog& asRun() { return m_record.log(); }
    AirRecord& record() { return m_record; }

    // Between start() and stop(): the station is meant to be heard.
    bool isOnAir() const { return m_started && !m_stopping; }
    // Ends the air: the music's Stop ramp (a second), the commercial player's Stop. Finished once
    // nothing plays any more.
    void stop();
    bool isFinished() const;
    // Closes both players (the music log still pending is written) and writes the commercial
    // lines still pending. False when refused (still on air: stop() first) or when some log line
    // (activity or as-run) could not be written.
    bool close();

    // The as-run figures: items counted in the log, missed commercials, relaxed draws. Dead air
    // is the meter's and is left at 0.
    AsRunLog::Summary summary() const;

Q_SIGNALS:
    void itemStarted(const kelvaro::AsRunItem& item);
    void itemEnded(const kelvaro::AsRunItem& item);
    // A message a window would show (the music's notices, a commercial not aired, a failure).
    void notice(const QString& text);

private:
    OnAirRuntime& m_onAir;
    AirRecord m_record; // ahead of the players, which it follows
    std::unique_ptr<MusicPlayout> m_music;
    std::unique_ptr<CommercialPlayout> m_commercials;
    QStringList m_problems;
    bool m_started = false;
    bool m_stopping = false;
};

} // namespace kelvaro
