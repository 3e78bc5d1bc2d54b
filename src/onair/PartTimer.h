#pragma once
// A timer of an on-air part (the music player's TmPlayer, tmChek, …; the commercial player's
// tmCheck, …) as plain state: its interval, whether it runs, and what a tick does. The part starts
// and stops it as its logic says; a driver makes it tick: QtTimerDriver against the wall clock in
// the program and in `kelvaroctl onair`, SimulatedTimers against a ManualClock in tests and in
// `kelvaroctl simulate`. Tests may also call fire() directly. UI thread.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kelvaro {

// The interval for a timer that waits for a sound to end `seconds` from now: tickMs while the end
// is further off than a tick, otherwise the time to the end (rounded up, so the tick lands on it or
// just after), never under minMs, so that a wait whose end is late (an output that reports its
// position a block at a time) looks again soon without spinning.
int intervalToEnd(double seconds, int tickMs, int minMs = 2);

class PartTimer : public QObject
{
    Q_OBJECT
public:
    PartTimer(const QString& name, int intervalMs, std::function<void()> onTick, QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    int interval() const { return m_interval; }
    // A new interval restarts a running timer's count from now, as QTimer's does.
    void setInterval(int ms);
    bool isActive() const { return m_active; }
    void start();
    void stop();
    // Runs one tick, whether the timer runs or not.
    void fire();

Q_SIGNALS:
    void activeChanged(bool active);
    void intervalChanged(int ms);

private:
    QString m_name;
    int m_interval;
    bool m_active = false;
    std::function<void()> m_onTick;
};

} // namespace kelvaro
