/*
 * Wires an OnAirSession to the hand-pumped null engine and to a SimulatedTimers driven by the
 * ManualClock, whose engine step runs the AirMeter for each stretch of simulated time; run() and
 * finish() drain the as-run log into the sink.
 */
#include "Simulation.h"

#include "audio/AudioSystem.h"
#include "station/Station.h"

namespace kelvaro {

namespace {
// The players' own ticks are 100 ms at the finest: the engine runs at most that long between them.
constexpr qint64 kMaxStepMs = 100;
} // namespace

Simulation::Simulation(Station& station, ManualClock& clock, quint32 seed, const QString& userId)
    : m_clock(clock), m_random(seed),
      m_runtime(std::make_unique<OnAirRuntime>(
          station, std::make_unique<audio::AudioSystem>(audio::AudioSystem::Kind::NullManual))),
      m_session(std::make_unique<OnAirSession>(*m_runtime, m_random, userId)),
      m_meter(std::make_unique<AirMeter>(m_runtime->audio().engine(m_runtime->airDevice))),
      m_timers(std::make_unique<SimulatedTimers>(
          clock, [this](qint64 ms) { m_meter->runMs(ms, m_session->isOnAir()); }))
{
    // Every session timer ticks in simulated time instead of on Qt timers.
    for (PartTimer* t : m_session->timers())
        m_timers->add(t);
}

Simulation::~Simulation() = default;

bool Simulation::start()
{
    return m_session->start();
}

void Simulation::run(qint64 ms, const Sink& sink)
{
    // Steps are at most 100 ms, so the meter and engine run between timer ticks.
    m_timers->advance(ms, kMaxStepMs);
    for (const AsRunItem& item : m_session->asRun().takeFinished())
        sink(item);
}

bool Simulation::finish(const Sink& sink)
{
    // The figures are frozen before stop(), so the stop ramp does not count toward them.
    if (!m_finished) {
        m_final = summary();
        m_finished = true;
    }
    m_session->stop();
    // At most 50 steps of 100 ms, which gives up to 5 s of simulated air for the session to
    // finish.
    for (int i = 0; i < 50 && !m_session->isFinished(); ++i)
        m_timers->advance(kMaxStepMs, kMaxStepMs);
    const bool written = m_session->close();
    for (const AsRunItem& item : m_session->asRun().takeAll(m_clock.now()))
        sink(item);
    return written;
}

AsRunLog::Summary Simulation::summary() const
{
    if (m_finished)
        return m_final;
    AsRunLog::Summary s = m_session->summary();
    s.deadAirMs = m_meter->deadAirMs();
    s.longestGapMs = m_meter->longestGapMs();
    return s;
}

} // namespace kelvaro
