#pragma once
// Time and chance as the station sees them: the program reads the system clock, tests a clock
// they set, so hours of air time run in milliseconds; chance comes from a generator seeded by
// whoever builds it (tests with a fixed seed).

#include <QDateTime>
#include <QRandomGenerator>

namespace kelvaro {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    QTime time() const { return now().time(); }
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until told otherwise.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(const QDateTime& t) : m_now(t) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// Uniform numbers in [0, 1), from a seeded generator.
class RandomSource
{
public:
    explicit RandomSource(quint32 seed) : m_gen(seed) {}
    void reseed(quint32 seed) { m_gen.seed(seed); }
    double next() { return m_gen.generateDouble(); }

private:
    QRandomGenerator m_gen;
};

} // namespace kelvaro
