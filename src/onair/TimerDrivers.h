#pragma once
// What makes PartTimers tick. QtTimerDriver follows each timer with a QTimer (wall-clock time:
// the program, `kelvaroctl onair`). SimulatedTimers runs them against a ManualClock: advance()
// moves the clock forward, firing every running timer when it is due, in time order, and lets the
// caller run the audio engine for the same stretch of time in between (tests, `kelvaroctl
// simulate`: hours of air in seconds). UI thread.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace kelvaro {

class ManualClock;
class PartTimer;

class QtTimerDriver : public QObject
{
    Q_OBJECT
public:
    explicit QtTimerDriver(QObject* parent = nullptr) : QObject(parent) {}
    void add(PartTimer* timer);

private:
    QHash<PartTimer*, QTimer*> m_timers;
};

class SimulatedTimers
{
public:
    // engineStep(ms) runs the audio for ms milliseconds of air (e.g. AudioEngine::advance).
    explicit SimulatedTimers(ManualClock& clock, std::function<void(qint64 ms)> engineStep = {});
    ~SimulatedTimers();

    void add(PartTimer* timer);
    // Moves the clock forward by ms, firing due timers on the way; the engine runs between ticks in
    // steps of at most maxStepMs.
    void advance(qint64 ms, qint64 maxStepMs = 10);
    qint64 elapsedMs() const { return m_elapsed; }

private:
    struct Entry
    {
        QPointer<PartTimer> timer;
        qint64 due = -1; // elapsed ms of the next tick; -1 when not running
    };
    void follow(Entry& e);

    ManualClock& m_clock;
    std::function<void(qint64)> m_engineStep;
    QList<std::shared_ptr<Entry>> m_entries;
    qint64 m_elapsed = 0;
};

} // namespace kelvaro
