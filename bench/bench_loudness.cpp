// Loudness: measuring MP3s against decoding them alone (times real time per core, and the ratio,
// with what the integrated loudness and the true peak each add), and a simulated day of air with
// loudness on against off (processor time).
//   bench_loudness              both
//   bench_loudness --hours H    the simulated air for H hours (default 24)
//   bench_loudness --scan       the measuring alone
//   bench_loudness --make DIR   build the measured station only
//   bench_loudness --air DIR on|off H   H hours on a station made with --make, loudness on or off,
//                               nothing else (for instruction counts under callgrind)
#include "OnAirStation.h"

#include "audio/SourceFile.h"
#include "audio/loudness/IntegratedLoudnessMeter.h"
#include "audio/loudness/TruePeakMeter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <ebur128.h>

#include <time.h>

using namespace kelvaro;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

enum class Feed
{
    Nothing,
    Integrated, // the integrated loudness meter alone
    Ebur128,    // libebur128's integrated loudness alone, for comparison
    TruePeak,   // the true-peak meter alone
    TruePeakEveryBlock,
};

// Decodes the whole file as the meter reads it and feeds it to one part of the meter; the seconds
// of sound.
double decodeAndFeed(const QString& path, Feed feed)
{
    QString error;
    std::unique_ptr<audio::SourceFile> f = audio::SourceFile::open(path, &error);
    if (!f)
        return 0;
    const int channels = f->format().channels;
    ebur128_state* st = feed == Feed::Ebur128
                            ? ebur128_init(unsigned(channels), unsigned(f->format().rate), EBUR128_MODE_I)
                            : nullptr;
    audio::IntegratedLoudnessMeter integrated(f->format().rate, channels);
    audio::TruePeakMeter meter(f->format().rate, channels);
    meter.setBlockSkipping(feed != Feed::TruePeakEveryBlock);
    std::vector<float> buffer(8192 * size_t(channels));
    int64_t frames = 0;
    while (const size_t got = f->read(buffer.data(), 8192)) {
        if (st)
            ebur128_add_frames_float(st, buffer.data(), got);
        else if (feed == Feed::Integrated)
            integrated.add(buffer.data(), got);
        else if (feed != Feed::Nothing)
            meter.add(buffer.data(), got);
        frames += int64_t(got);
    }
    if (st)
        ebur128_destroy(&st);
    return double(frames) / f->format().rate;
}

double cpuOf(const QStringList& files, Feed feed)
{
    const double t = threadCpuSeconds();
    for (const QString& f : files)
        decodeAndFeed(f, feed);
    return threadCpuSeconds() - t;
}

void scanBenchmark(const QString& folder, QTextStream& out)
{
    QStringList files;
    const auto encodings = bench::libraryEncodings();
    for (size_t k = 0; k < encodings.size(); ++k) {
        const QString path = folder + QStringLiteral("/scan%1.mp3").arg(k);
        bench::writeMusic(path, 60, encodings[k], uint32_t(k + 1));
        files.append(path);
    }
    double seconds = 0;
    for (const QString& f : files)
        seconds += decodeAndFeed(f, Feed::Nothing);
    double decodeCpu = 1e9, measureCpu = 1e9, integratedCpu = 1e9, ebur128Cpu = 1e9, peakCpu = 1e9,
           everyBlockCpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        decodeCpu = std::min(decodeCpu, cpuOf(files, Feed::Nothing));
        integratedCpu = std::min(integratedCpu, cpuOf(files, Feed::Integrated));
        ebur128Cpu = std::min(ebur128Cpu, cpuOf(files, Feed::Ebur128));
        peakCpu = std::min(peakCpu, cpuOf(files, Feed::TruePeak));
        everyBlockCpu = std::min(everyBlockCpu, cpuOf(files, Feed::TruePeakEveryBlock));
        const double t = threadCpuSeconds();
        for (const QString& f : files)
            if (!audio::measureLoudness(f)) {
                out << "cannot measure " << f << Qt::endl;
                return;
            }
        measureCpu = std::min(measureCpu, threadCpuSeconds() - t);
    }
    out << "Loudness scan of " << files.size() << " MP3s (" << QString::number(seconds, 'f', 0)
        << " s of sound): " << QString::number(seconds / measureCpu, 'f', 0)
        << "x real time per core (target >= 100x); decoding alone "
        << QString::number(seconds / decodeCpu, 'f', 0) << "x; measuring / decoding "
        << QString::number(measureCpu / decodeCpu, 'f', 2) << " (target <= 1.30)" << Qt::endl;
    const auto added = [decodeCpu](double cpu) {
        return QString::number((cpu / decodeCpu - 1) * 100, 'f', 1) + QLatin1Char('%');
    };
    out << "  added to decoding: integrated loudness " << added(integratedCpu) << " (libebur128's "
        << added(ebur128Cpu) << "), true peak " << added(peakCpu) << " (every block interpolated "
        << added(everyBlockCpu) << ")" << Qt::endl;
}

const QDate kDay(2026, 3, 6);
const QString kLoudness = QStringLiteral("onair/loudness");

// 400 songs on 12 sounds, every audio measured.
bench::OnAirShape shape()
{
    bench::OnAirShape s;
    s.songs = 400;
    s.sounds = 12;
    s.artists = 80;
    s.genres = 1;
    s.measured = true;
    s.scheduleDays = {kDay, kDay.addDays(1)};
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int hours = args.size() > 2 && args[1] == QLatin1String("--hours") ? qMax(1, args[2].toInt()) : 24;
    if (args.size() > 2 && args[1] == QLatin1String("--make"))
        return bench::makeOnAirStation(args[2], shape()) ? 0 : 1;
    if (const std::optional<int> code = bench::airCommand(args, kDay, kLoudness, out))
        return *code;
    QTemporaryDir temp;
    scanBenchmark(temp.path(), out);
    if (args.contains(QLatin1String("--scan")))
        return 0;

    const QString root = temp.filePath(QStringLiteral("station"));
    if (!bench::makeOnAirStation(root, shape())) {
        out << "cannot build the benchmark station" << Qt::endl;
        return 1;
    }
    // Off and on in turn, the first of each round changing places: the smaller of each.
    double off = 1e9, on = 1e9;
    int items = 0;
    for (int round = 0; round < 4; ++round) {
        for (const bool loudness : {round % 2 == 0, round % 2 != 0}) {
            const bench::AirRun run = bench::runAir(root, kDay, kLoudness, loudness, hours);
            (loudness ? on : off) = std::min(loudness ? on : off, run.cpu);
            items = run.items;
        }
    }
    out << hours << " h of simulated air (" << items << " items): loudness off "
        << QString::number(off, 'f', 2) << " s of processor time, on " << QString::number(on, 'f', 2)
        << " s: " << QString::number((on / off - 1) * 100, 'f', 2) << "% (target < 1%)" << Qt::endl;
    return 0;
}
