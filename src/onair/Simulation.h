#pragma once
// A station on air in simulated time: the OnAirSession on the hand-pumped engine, its timers
// ticking against the station's ManualClock with the engine run in between, the real files
// decoded, dead air measured at the air bus. `kelvaroctl simulate` and tests run a day of air in
// seconds with it. UI thread.

#include "AirMeter.h"
#include "AsRun.h"
#include "OnAirRuntime.h"
#include "OnAirSession.h"
#include "TimerDrivers.h"

#include "station/Clock.h"

#include <functional>
#include <memory>

namespace kelvaro {

class Station;

class Simulation
{
public:
    using Sink = std::function<void(const AsRunItem&)>;

    // station must read its time from clock; it is used as loaded (settings, servers, library,
    // language). userId: whose activity log is written.
    Simulation(Station& station, ManualClock& clock, quint32 seed, const QString& userId);
    ~Simulation();

    // Opens the players; false when neither can start. problems() says what could not.
    bool start();
    QStringList problems() const { return m_session->problems(); }

    // Runs ms of air; the items that have left the air go to sink, in the order they started.
    void run(qint64 ms, const Sink& sink);
    // Ends the air (the music's Stop ramp), closes the players and hands what is left to sink.
    // False when some activity-log line could not be written.
    bool finish(const Sink& sink);

    // The figures of the air from start() to now (or to finish()).
    AsRunLog::Summary summary() const;

    OnAirSession& session() { return *m_session; }
    OnAirRuntime& runtime() { return *m_runtime; }
    const AirMeter& meter() const { return *m_meter; }

private:
    ManualClock& m_clock;
    RandomSource m_random;
    std::unique_ptr<OnAirRuntime> m_runtime;
    std::unique_ptr<OnAirSession> m_session;
    std::unique_ptr<AirMeter> m_meter;
    std::unique_ptr<SimulatedTimers> m_timers;
    bool m_finished = false;
    AsRunLog::Summary m_final;
};

} // namespace kelvaro
