/*
 * Reports the air to the service manager through SystemdNotifier: READY=1 with the first item that
 * starts, and a one-line STATUS for each item. A WATCHDOG=1 pet goes out only when the
 * played-frame count has moved since the last check. STOPPING=1 goes out when told. The watchdog
 * timer ticks at half the watchdog period.
 */
#include "ServiceWatch.h"

#include "AirRecord.h"
#include "AirStatus.h"

#include "base/SystemdNotifier.h"

#include <algorithm>

namespace kelvaro {

namespace {
int watchdogTickMs(qint64 usec)
{
    // 30 000 000 µs gives 15000 ms. A period of 0 or less gives 1000 ms, though the timer is then
    // not started.
    return usec > 0 ? int(std::clamp<qint64>(usec / 2000, 1, 3600 * 1000)) : 1000;
}
} // namespace

ServiceWatch::ServiceWatch(SystemdNotifier& notifier, std::function<quint64()> framesPlayed, QObject* parent)
    : QObject(parent), m_notifier(notifier), m_framesPlayed(std::move(framesPlayed)),
      m_watchdog(QStringLiteral("serviceWatchdog"), watchdogTickMs(notifier.watchdogUsec()),
                 [this] { check(); })
{
    m_lastFrames = m_framesPlayed();
    if (m_notifier.isActive() && m_notifier.watchdogUsec() > 0)
        m_watchdog.start();
}

void ServiceWatch::follow(AirRecord& record)
{
    connect(&record, &AirRecord::itemStarted, this, &ServiceWatch::started);
}

void ServiceWatch::started(const AsRunItem& item)
{
    QByteArray states;
    if (!m_ready)
        states = "READY=1\n";
    m_ready = true;
    // One line: the status is a single field.
    QString status = QStringLiteral("on air: ") + AirStatus::itemText(item);
    status.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_notifier.notify(states + "STATUS=" + status.toUtf8());
}

void ServiceWatch::check()
{
    const quint64 frames = m_framesPlayed();
    if (frames == m_lastFrames)
        return; // the air has not moved since the last pet
    m_lastFrames = frames;
    if (m_notifier.notify(QByteArrayLiteral("WATCHDOG=1")))
        ++m_pets;
}

void ServiceWatch::stopping()
{
    m_watchdog.stop();
    m_notifier.notify(QByteArrayLiteral("STOPPING=1\nSTATUS=going off air"));
}

} // namespace kelvaro
