/*
 * Two ways to make PartTimers fire: QtTimerDriver mirrors each one's interval and active state
 * onto a precise QTimer, while SimulatedTimers keeps a due time per timer and, in advance(), steps
 * elapsed time to the next due tick, at most maxStepMs at a time, running the engine step and the
 * ManualClock for each stretch before firing.
 */
#include "TimerDrivers.h"

#include "PartTimer.h"
#include "station/Clock.h"

#include <limits>
#include <utility>

namespace kelvaro {

void QtTimerDriver::add(PartTimer* timer)
{
    // Null timers and timers already added are ignored, so each timer gets one QTimer.
    if (!timer || m_timers.contains(timer))
        return;
    auto* qt = new QTimer(this);
    qt->setTimerType(Qt::PreciseTimer);
    qt->setInterval(timer->interval());
    m_timers.insert(timer, qt);
    connect(qt, &QTimer::timeout, timer, &PartTimer::fire);
    connect(timer, &PartTimer::intervalChanged, qt, [qt](int ms) { qt->setInterval(ms); });
    connect(timer, &PartTimer::activeChanged, qt, [qt](bool active) {
        if (active)
            qt->start();
        else
            qt->stop();
    });
    connect(timer, &QObject::destroyed, this, [this, timer, qt] {
        m_timers.remove(timer);
        qt->deleteLater();
    });
    if (timer->isActive())
        qt->start();
}

SimulatedTimers::SimulatedTimers(ManualClock& clock, std::function<void(qint64)> engineStep)
    : m_clock(clock), m_engineStep(std::move(engineStep))
{
}

SimulatedTimers::~SimulatedTimers() = default;

void SimulatedTimers::add(PartTimer* timer)
{
    auto e = std::make_shared<Entry>();
    e->timer = timer;
    std::weak_ptr<Entry> weak = e;
    // The lambdas hold the entry weakly: once the entries are dropped they do nothing.
    QObject::connect(timer, &PartTimer::activeChanged, timer, [this, weak](bool) {
        if (auto entry = weak.lock())
            follow(*entry);
    });
    QObject::connect(timer, &PartTimer::intervalChanged, timer, [this, weak](int) {
        // An interval change re-times only a running timer, counting from now.
        if (auto entry = weak.lock(); entry && entry->due >= 0)
            follow(*entry);
    });
    m_entries.append(e);
    follow(*e);
}

void SimulatedTimers::follow(Entry& e)
{
    e.due = (e.timer && e.timer->isActive()) ? m_elapsed + e.timer->interval() : -1;
}

void SimulatedTimers::advance(qint64 ms, qint64 maxStepMs)
{
    const qint64 end = m_elapsed + ms;
    maxStepMs = qMax<qint64>(1, maxStepMs);
    while (m_elapsed < end) {
        qint64 next = std::numeric_limits<qint64>::max();
        for (const auto& e : std::as_const(m_entries))
            if (e->due >= 0 && e->due < next)
                next = e->due;
        // E.g. elapsed 0, a tick due at 250, ms 1000, maxStepMs 100: the clock moves to 100, then
        // 200, then 250, where the tick fires.
        const qint64 target = qMin(qMin(next, end), m_elapsed + maxStepMs);
        if (target > m_elapsed) {
            const qint64 step = target - m_elapsed;
            if (m_engineStep)
                m_engineStep(step);
            m_clock.advanceMs(step);
            m_elapsed = target;
        }
        // Fire what is due now, in the order the timers were added; a tick may start, stop or
        // re-time any timer (its own included).
        const auto entries = m_entries; // a tick may add timers
        for (const auto& e : entries) {
            if (e->due >= 0 && e->due <= m_elapsed && e->timer) {
                // The next due time is set before fire(), so a tick that stops or re-times its own
                // timer overrides it through follow().
                e->due = m_elapsed + e->timer->interval();
                e->timer->fire();
            }
        }
    }
}

} // namespace kelvaro
