#pragma once
// Tells the service manager (SystemdNotifier) how the air goes: READY=1 once the first item is
// on air, STATUS= what is on air at every item, WATCHDOG=1 at half the watchdog's interval but only
// when the air's output has played frames since the last one (an output that stops, or a UI
// thread that hangs, stops the pets and the manager restarts the air; a timer alone would beat
// on), STOPPING=1 when the air ends. UI thread.

#include "AsRun.h"
#include "PartTimer.h"

#include <QObject>

#include <functional>

namespace kelvaro {

class AirRecord;
class SystemdNotifier;

class ServiceWatch : public QObject
{
    Q_OBJECT
public:
    // framesPlayed: the air output's count of frames played so far (any thread may move it).
    ServiceWatch(SystemdNotifier& notifier, std::function<quint64()> framesPlayed, QObject* parent = nullptr);

    // The air whose items are told (READY at the first, STATUS at each).
    void follow(AirRecord& record);
    // Ticks at half the watchdog's interval; runs only when the manager watches.
    PartTimer& watchdog() { return m_watchdog; }
    // The air is ending.
    void stopping();

    bool isReady() const { return m_ready; }
    int pets() const { return m_pets; }

private:
    void started(const AsRunItem& item);
    void check();

    SystemdNotifier& m_notifier;
    std::function<quint64()> m_framesPlayed;
    PartTimer m_watchdog;
    quint64 m_lastFrames = 0;
    bool m_ready = false;
    int m_pets = 0;
};

} // namespace kelvaro
