/*
 * Keeps a part timer's interval, its running flag and its tick action, and signals each change so
 * that a driver can follow it; intervalToEnd picks how long to wait for a sound's end.
 */
#include "PartTimer.h"

#include <cmath>
#include <utility>

namespace kelvaro {

int intervalToEnd(double seconds, int tickMs, int minMs)
{
    const double ms = std::ceil(seconds * 1000.0);
    // With tickMs 50: 1 s gives 1000 ms, so 50; 0.0301 s gives 31; 0.0005 s gives 1, raised to
    // minMs 2.
    if (!(ms < tickMs)) // NaN included
        return tickMs;
    return ms < minMs ? minMs : int(ms);
}

PartTimer::PartTimer(const QString& name, int intervalMs, std::function<void()> onTick, QObject* parent)
    : QObject(parent), m_name(name), m_interval(qMax(1, intervalMs)), m_onTick(std::move(onTick))
{
}

void PartTimer::setInterval(int ms)
{
    ms = qMax(1, ms);
    if (ms == m_interval)
        return;
    m_interval = ms;
    Q_EMIT intervalChanged(ms);
}

void PartTimer::start()
{
    // A start while running restarts the count, as QTimer::start does.
    m_active = true;
    Q_EMIT activeChanged(true);
}

void PartTimer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    Q_EMIT activeChanged(false);
}

void PartTimer::fire()
{
    if (m_onTick)
        m_onTick();
}

} // namespace kelvaro
