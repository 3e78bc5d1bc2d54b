// A day of air in simulated time on a station of 2,000 songs with a commercial break every 15
// minutes: how many times faster than real time, whether resident memory stays flat from the
// first hour to the last, and how close to len - CrossFadeSeconds each song hands over to the next.
// Then what the silence watchdog adds: the same hours with it off and on (its quiet meter runs only
// while it is on), and the meter alone on its worst block, a whole hour of silence, against the
// day's processor time.
//   bench_onair              build the station in a temporary folder and run the day
//   bench_onair --make DIR   build the station only (for the real-time run of kelvaroctl onair)
//   bench_onair --hours H    a shorter (or longer) run, for profiling
//   bench_onair --air DIR on|off H   H hours on a station made with --make, the watchdog on or
//                            off, nothing else (for instruction counts under callgrind)
#include "OnAirStation.h"

#include "audio/realtime/QuietMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>

using namespace kelvaro;

namespace {
constexpr int kCrossFade = 3;
const QDate kDay(2026, 3, 6);
const QString kWatchdog = QStringLiteral("onair/silenceWatchdog");

bench::OnAirShape shape()
{
    bench::OnAirShape s;
    s.auditMusic = true;
    s.scheduleDays = {kDay, kDay.addDays(1), QDate::currentDate()}; // today: for the real-time run
    return s;
}

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    QTemporaryDir temp;
    const int hours = args.size() > 2 && args[1] == QLatin1String("--hours") ? qMax(2, args[2].toInt()) : 24;
    if (args.size() > 2 && args[1] == QLatin1String("--make"))
        return bench::makeOnAirStation(args[2], shape(), &out) ? 0 : 1;
    if (const std::optional<int> code = bench::airCommand(args, kDay, kWatchdog, out))
        return *code;
    if (!bench::makeOnAirStation(temp.path(), shape(), &out)) {
        out << "cannot build the benchmark station" << Qt::endl;
        return 1;
    }

    QHash<QString, int> seconds; // a song's file -> its length
    for (int i = 0; i < shape().songs; ++i)
        seconds.insert(bench::songFile(i), bench::soundSeconds(i % shape().sounds));
    const QDateTime from(kDay, QTime(6, 0));
    ManualClock clock(from);
    Station station(temp.path(), &clock);
    station.LoadAll();
    station.LanguageBase = 1000;
    Simulation sim(station, clock, 1, QStringLiteral("bench"));
    if (!sim.start()) {
        out << "the station did not start: " << sim.problems().join(QStringLiteral("; ")) << Qt::endl;
        return 1;
    }

    // Every song that hands over straight to the next, against len - 3 s.
    AsRunItem previous;
    qint64 worstMs = 0;
    int handovers = 0;
    const auto handover = [&](const AsRunItem& item) {
        if (item.kind == AsRunItem::Kind::Song && previous.kind == AsRunItem::Kind::Song &&
            previous.start.isValid()) {
            const int len = seconds.value(QFileInfo(previous.file).fileName(), -1);
            if (len > 0) {
                worstMs =
                    qMax(worstMs, qAbs(previous.start.msecsTo(item.start) - qint64(len - kCrossFade) * 1000));
                ++handovers;
            }
        }
        previous = item;
    };
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = bench::processCpuSeconds();
    sim.run(3600 * 1000, handover);
    const double afterHour = residentMB();
    for (int h = 1; h < hours; ++h)
        sim.run(3600 * 1000, handover);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    const double afterAll = residentMB();
    const double simulated = hours * 3600.0;
    const AsRunLog::Summary s = sim.summary();
    sim.finish([](const AsRunItem&) {});

    out << hours << " h of air on " << shape().songs
        << " songs, a break every 15 min: " << QString::number(elapsed, 'f', 1) << " s, "
        << QString::number(simulated / elapsed, 'f', 0) << "x real time (target >= 1000x); "
        << QString::number(simulated / cpu, 'f', 0) << "x per second of processor time" << Qt::endl;
    out << "Resident memory after 1 h " << QString::number(afterHour, 'f', 1) << " MB, after " << hours
        << " h " << QString::number(afterAll, 'f', 1)
        << " MB: " << QString::number((afterAll / afterHour - 1) * 100, 'f', 1) << "% (target within 10%)"
        << Qt::endl;
    out << "Crossfade start against len - " << kCrossFade << " s: at most " << worstMs << " ms off over "
        << handovers << " song changes (target <= 100 ms)" << Qt::endl;
    out << "The air: " << s.songs << " songs, " << s.jingles << " jingles, " << s.commercials
        << " commercials (" << s.missedCommercials << " missed), dead air " << s.deadAirMs << " ms (longest "
        << s.longestGapMs << " ms), " << s.repeatViolations << " repeats, " << s.relaxedDraws
        << " relaxed draws" << Qt::endl;

    // The watchdog off and on in turns, so that the machine's other load falls on both alike.
    double off = 0, on = 0;
    for (int round = 0; round < 2; ++round) {
        off += bench::runAir(temp.path(), kDay, kWatchdog, false, 3).cpu;
        on += bench::runAir(temp.path(), kDay, kWatchdog, true, 3).cpu;
    }
    // The quiet meter on a silent block scans every sample (a loud one stops at its last loud
    // sample): an hour of silence, against an hour of the day's processor time.
    audio::QuietMeter meter;
    meter.watch(true);
    std::vector<float> block(2 * 512, 0.0f);
    QElapsedTimer meterTime;
    meterTime.start();
    constexpr int kBlocks = 44100 * 3600 / 512; // an hour of air
    for (int b = 0; b < kBlocks; ++b) {
        block[size_t(b % 512) * 2] = 1e-9f; // never loud, never the same block
        meter.count(block.data(), 512);
    }
    const double meterHour = double(meterTime.nsecsElapsed()) / 1e9;
    out << "Silence watchdog: 12 h of air " << QString::number(off, 'f', 2) << " s of processor off, "
        << QString::number(on, 'f', 2) << " s on: " << QString::number((on / off - 1) * 100, 'f', 2)
        << "% (target < 1%); its quiet meter on an hour of silence "
        << QString::number(meterHour * hours / cpu * 100, 'f', 2) << "% of an hour of the day" << Qt::endl;
    return 0;
}
