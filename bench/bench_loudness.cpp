// Loudness: measuring MP3s against decoding them alone (times real time per core, and the ratio),
// and a simulated day of air with loudness on against off (processor time).
//   bench_loudness              both
//   bench_loudness --hours H    the simulated air for H hours (default 24)
//   bench_loudness --make DIR   build the measured station only
//   bench_loudness --air DIR on|off H   H hours on a station made with --make, loudness on or off,
//                               nothing else (for instruction counts under callgrind)
#include "OnAirStation.h"

#include "onair/audio/SourceFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <time.h>

using namespace kelvaro;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Decodes the whole file as the meter reads it, and nothing else; the seconds of sound.
double decodeOnly(const QString& path)
{
    QString error;
    std::unique_ptr<audio::SourceFile> f = audio::SourceFile::open(path, &error);
    if (!f)
        return 0;
    std::vector<float> buffer(8192 * size_t(f->format().channels));
    int64_t frames = 0;
    while (const size_t got = f->read(buffer.data(), 8192))
        frames += int64_t(got);
    return double(frames) / f->format().rate;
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
    double decodeCpu = 1e9, measureCpu = 1e9, seconds = 0;
    for (int round = 0; round < 3; ++round) {
        double t = threadCpuSeconds();
        double s = 0;
        for (const QString& f : files)
            s += decodeOnly(f);
        decodeCpu = std::min(decodeCpu, threadCpuSeconds() - t);
        t = threadCpuSeconds();
        for (const QString& f : files)
            if (!audio::measureLoudness(f)) {
                out << "cannot measure " << f << Qt::endl;
                return;
            }
        measureCpu = std::min(measureCpu, threadCpuSeconds() - t);
        seconds = s;
    }
    out << "Loudness scan of " << files.size() << " MP3s (" << QString::number(seconds, 'f', 0)
        << " s of sound): " << QString::number(seconds / measureCpu, 'f', 0)
        << "x real time per core (target >= 100x); decoding alone "
        << QString::number(seconds / decodeCpu, 'f', 0) << "x; measuring / decoding "
        << QString::number(measureCpu / decodeCpu, 'f', 2) << " (target <= 1.30)" << Qt::endl;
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
