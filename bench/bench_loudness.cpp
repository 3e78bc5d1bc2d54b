// Loudness: measuring MP3s against decoding them alone (times real time per core, and the ratio,
// with what the integrated loudness and the true peak each add), and a simulated day of air with
// loudness on against off (processor time).
//   bench_loudness              both
//   bench_loudness --hours H    the simulated air for H hours (default 24)
//   bench_loudness --scan       the measuring alone
#include "BenchSounds.h"

#include "library/GenreCatalog.h"
#include "library/LoudnessScan.h"
#include "onair/Simulation.h"
#include "onair/audio/IntegratedLoudnessMeter.h"
#include "onair/audio/Loudness.h"
#include "onair/audio/SourceFile.h"
#include "onair/audio/TruePeakMeter.h"
#include "programming/ProgrammeFiles.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"
#include "storage/RecordCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <ebur128.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using namespace kelvaro;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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

constexpr int kSongs = 400;
constexpr int kSounds = 12;
const QDate kDay(2026, 3, 6);

int soundSeconds(int k)
{
    return 150 + (k * 37) % 121;
}

// A station of kSongs songs (hard links to kSounds files), two jingles and four spots, a break
// every 15 minutes; every audio measured.
bool makeStation(const QString& root)
{
    Station station(root);
    if (!station.initialise())
        return false;
    const QString music = root + QStringLiteral("/music");
    const QString radio = music + QStringLiteral("/radio");
    QDir().mkpath(music + QStringLiteral("/sounds"));
    QDir().mkpath(radio);
    ServerRecord srv{QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(), music, 0};
    QByteArray servers;
    slotfile::join({srv.toBytes()}, servers, nullptr);
    writeFileAtomically(station.folder().serversFile(), servers);
    clGeneros genres;
    const QString pop = genres.Agregar(QStringLiteral("Pop"), QString(), 0, 0, 0)->CodGenero;
    const QString ids = genres.Agregar(QStringLiteral("IDs"), QString(), 0, 2, 2)->CodGenero;
    const QString spots = genres.Agregar(QStringLiteral("Spots"), QString(), 0, 1, 1)->CodGenero;
    genres.Salvar(station.folder().catalogueFile(srv.Code));
    Settings s;
    LoadOps(s, station.folder().opsFile());
    s.MainServerCode = srv.Code;
    s.IdentGenre = ids;
    s.IdentEverySongs = 4;
    s.JinglesPerIdent = 1;
    s.CrossFadeSeconds = 3;
    SaveOps(s, station.folder().opsFile());

    std::vector<audio::LoudnessFigures> figures;
    for (int k = 0; k < kSounds; ++k) {
        const QString path = music + QStringLiteral("/sounds/s%1.mp3").arg(k);
        if (!bench::writeMusic(path, soundSeconds(k), {k % 2 ? 192 : 128, 0}, uint32_t(k + 1)))
            return false;
        figures.push_back(audio::measureLoudness(path).value_or(audio::LoudnessFigures{}));
    }
    for (int k = 0; k < 2; ++k)
        bench::writeMusic(radio + QStringLiteral("/id%1.mp3").arg(k), 5, {128, 0}, uint32_t(100 + k));
    for (int k = 0; k < 4; ++k)
        bench::writeMusic(radio + QStringLiteral("/spot%1.mp3").arg(k), 30, {128, 0}, uint32_t(200 + k));

    LibraryDb db(station.folder(), station.config());
    if (!db.open() || !db.beginTransaction())
        return false;
    const auto measured = [&](const QString& id, const audio::LoudnessFigures& f) {
        return db.storeLoudness(loudnessRowOf(srv.Code, id, f, QDateTime::currentDateTime()));
    };
    for (int i = 0; i < kSongs; ++i) {
        const int k = i % kSounds;
        const QString file = QStringLiteral("song-%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        const QByteArray target = QFile::encodeName(music + QStringLiteral("/sounds/s%1.mp3").arg(k));
        if (::link(target.constData(), QFile::encodeName(music + QLatin1Char('/') + file).constData()) != 0)
            return false;
        const QString id = QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0'));
        if (!db.insertMusic({id, QStringLiteral("Song %1").arg(i), QStringLiteral("Artist %1").arg(i % 80),
                             soundSeconds(k), pop, srv.Code, file, QStringLiteral("Joint Stereo"),
                             QStringLiteral("44100"), QStringLiteral("128")}) ||
            !measured(id, figures[size_t(k)]))
            return false;
    }
    for (int k = 0; k < 2; ++k) {
        const QString id = QStringLiteral("S-%1").arg(k, 8, 10, QLatin1Char('0'));
        if (!db.insertClip(GenreType::Jingle, {id, QStringLiteral("ID %1").arg(k), 5,
                                               QStringLiteral("id%1.mp3").arg(k), srv.Code, ids}) ||
            !measured(id, figures[size_t(k)]))
            return false;
    }
    for (int k = 0; k < 4; ++k) {
        const QString id = QStringLiteral("C-%1").arg(k, 8, 10, QLatin1Char('0'));
        if (!db.insertClip(GenreType::Commercial, {id, QStringLiteral("Spot %1").arg(k), 30,
                                                   QStringLiteral("spot%1.mp3").arg(k), srv.Code, spots}) ||
            !measured(id, figures[size_t(k + 2)]))
            return false;
    }
    if (!db.commit())
        return false;
    QList<PautaRec> blocks;
    for (int m = 0; m < 24 * 60; m += 15)
        blocks.append(
            {QStringLiteral("Spot %1&Spot %2&Spot %3&").arg(m % 4).arg((m + 1) % 4).arg((m + 2) % 4),
             QTime(0, 0).addSecs(m * 60).toString(QStringLiteral("HH:mm"))});
    for (const QDate& d : {kDay, kDay.addDays(1)})
        saveSchedule(station.folder().scheduleFile(dailyScheduleName(d)), blocks);
    return true;
}

// Processor seconds of hours of simulated air, loudness on or off; items aired.
std::pair<double, int> airDay(const QString& root, bool loudness, int hours)
{
    {
        QSettings conf(StationConfig::filePath(StationFolder(root)), QSettings::IniFormat);
        conf.setValue(QStringLiteral("onair/loudness"), loudness);
    }
    ManualClock clock(QDateTime(kDay, QTime(6, 0)));
    Station station(root, &clock);
    station.LoadAll();
    station.LanguageBase = 1000;
    const double before = processCpuSeconds();
    Simulation sim(station, clock, 1, QStringLiteral("bench"));
    if (!sim.start())
        return {0, 0};
    int items = 0;
    const auto count = [&items](const AsRunItem&) { ++items; };
    for (int h = 0; h < hours; ++h)
        sim.run(3600 * 1000, count);
    sim.finish(count);
    return {processCpuSeconds() - before, items};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int hours = args.size() > 2 && args[1] == QLatin1String("--hours") ? qMax(1, args[2].toInt()) : 24;
    QTemporaryDir temp;
    scanBenchmark(temp.path(), out);
    if (args.contains(QLatin1String("--scan")))
        return 0;

    const QString root = temp.filePath(QStringLiteral("station"));
    if (!makeStation(root)) {
        out << "cannot build the benchmark station" << Qt::endl;
        return 1;
    }
    // Off and on in turn, the first of each round changing places: the smaller of each.
    double off = 1e9, on = 1e9;
    int items = 0;
    for (int round = 0; round < 4; ++round) {
        for (const bool loudness : {round % 2 == 0, round % 2 != 0}) {
            const auto [cpu, aired] = airDay(root, loudness, hours);
            (loudness ? on : off) = std::min(loudness ? on : off, cpu);
            items = aired;
        }
    }
    out << hours << " h of simulated air (" << items << " items): loudness off "
        << QString::number(off, 'f', 2) << " s of processor time, on " << QString::number(on, 'f', 2)
        << " s: " << QString::number((on / off - 1) * 100, 'f', 2) << "% (target < 1%)" << Qt::endl;
    return 0;
}
