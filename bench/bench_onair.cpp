// A day of air in simulated time on a station of 2,000 songs with a commercial break every 15
// minutes: how many times faster than real time, whether resident memory stays flat from the
// first hour to the last, and how close to len - CrossFadeSeconds each song hands over to the next.
// Then what the silence watchdog adds: the same hours with it off and on (its quiet meter runs only
// while it is on), and the meter alone on its worst block, a whole hour of silence, against the
// day's processor time.
//   bench_onair              build the station in a temporary folder and run the day
//   bench_onair --make DIR   build the station only (for the real-time run of kelvaroctl onair)
//   bench_onair --hours H    a shorter (or longer) run, for profiling
#include "BenchSounds.h"

#include "library/GenreCatalog.h"
#include "onair/Simulation.h"
#include "onair/audio/QuietMeter.h"
#include "programming/ProgrammeFiles.h"
#include "station/Station.h"
#include "storage/RecordCodec.h"
#include "storage/StationConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

using namespace kelvaro;

namespace {
constexpr int kSongs = 2000;
constexpr int kDistinctSounds = 24; // the songs' files are hard links to these
constexpr int kArtists = 400;
constexpr int kGenres = 8;
constexpr int kCrossFade = 3;
const QDate kDay(2026, 3, 6);

int soundSeconds(int k)
{
    return 150 + (k * 37) % 121; // 150 .. 270 s, whole seconds
}

bool makeStation(const QString& root, QTextStream& out)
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
    QStringList musicGenres;
    for (int g = 0; g < kGenres; ++g)
        musicGenres << genres.Agregar(QStringLiteral("Genre %1").arg(g), QString(), 0, 0, 0)->CodGenero;
    const QString ids = genres.Agregar(QStringLiteral("IDs"), QString(), 0, 2, 2)->CodGenero;
    const QString spots = genres.Agregar(QStringLiteral("Spots"), QString(), 0, 1, 1)->CodGenero;
    genres.Salvar(station.folder().catalogueFile(srv.Code));

    Settings s;
    LoadOps(s, station.folder().opsFile());
    s.MainServerCode = srv.Code;
    s.IdentGenre = ids;
    s.IdentEverySongs = 4;
    s.JinglesPerIdent = 1;
    s.CrossFadeSeconds = kCrossFade;
    s.AuditMusic = 1;
    SaveOps(s, station.folder().opsFile());

    out << "writing " << kDistinctSounds << " songs, jingles and spots as MP3..." << Qt::endl;
    const auto encodings = bench::libraryEncodings();
    for (int k = 0; k < kDistinctSounds; ++k)
        if (!bench::writeMusic(music + QStringLiteral("/sounds/s%1.mp3").arg(k), soundSeconds(k),
                               {k % 2 ? 192 : 128, 0}, uint32_t(k + 1)))
            return false;
    for (int k = 0; k < 2; ++k)
        bench::writeMusic(radio + QStringLiteral("/id%1.mp3").arg(k), 5, {128, 0}, uint32_t(100 + k));
    for (int k = 0; k < 4; ++k)
        bench::writeMusic(radio + QStringLiteral("/spot%1.mp3").arg(k), 30, {128, 0}, uint32_t(200 + k));

    QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-make"));
    sql.setDatabaseName(station.folder().dataFile(station.config().database.name));
    sql.open();
    sql.transaction();
    QSqlQuery ins(sql);
    ins.prepare(QStringLiteral("INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, Nom_Fisico, "
                               "Canales, Freq, BitRate, Intro, Outro) VALUES (?,?,?,?,?,?,?,?,?,?,0,0)"));
    for (int i = 0; i < kSongs; ++i) {
        const int k = i % kDistinctSounds;
        const QString file = QStringLiteral("song-%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        const QByteArray target = QFile::encodeName(music + QStringLiteral("/sounds/s%1.mp3").arg(k));
        if (::link(target.constData(), QFile::encodeName(music + QLatin1Char('/') + file).constData()) != 0)
            return false;
        for (const QVariant& v :
             {QVariant(QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0'))),
              QVariant(QStringLiteral("Song %1").arg(i)),
              QVariant(QStringLiteral("Artist %1").arg(i % kArtists)), QVariant(soundSeconds(k)),
              QVariant(musicGenres[i % kGenres]), QVariant(srv.Code), QVariant(file),
              QVariant(QStringLiteral("Joint Stereo")), QVariant(QStringLiteral("44100")),
              QVariant(QStringLiteral("128"))})
            ins.addBindValue(v);
        ins.exec();
    }
    QSqlQuery clip(sql);
    clip.prepare(
        QStringLiteral("INSERT INTO %1 (Id, Nombre, Descripcion, Duracion, NomFisico, Server, CodGenero) "
                       "VALUES (?,?,'Nada',?,?,?,?)")
            .arg(QStringLiteral("Jingles")));
    for (int k = 0; k < 2; ++k) {
        for (const QVariant& v :
             {QVariant(QStringLiteral("S-%1").arg(k, 8, 10, QLatin1Char('0'))),
              QVariant(QStringLiteral("ID %1").arg(k)), QVariant(5),
              QVariant(QStringLiteral("id%1.mp3").arg(k)), QVariant(srv.Code), QVariant(ids)})
            clip.addBindValue(v);
        clip.exec();
    }
    QSqlQuery spot(sql);
    spot.prepare(
        QStringLiteral("INSERT INTO Comercial (Id, Nombre, Descripcion, Duracion, NomFisico, Server, "
                       "CodGenero) VALUES (?,?,'Nada',?,?,?,?)"));
    for (int k = 0; k < 4; ++k) {
        for (const QVariant& v :
             {QVariant(QStringLiteral("C-%1").arg(k, 8, 10, QLatin1Char('0'))),
              QVariant(QStringLiteral("Spot %1").arg(k)), QVariant(30),
              QVariant(QStringLiteral("spot%1.mp3").arg(k)), QVariant(srv.Code), QVariant(spots)})
            spot.addBindValue(v);
        spot.exec();
    }
    sql.commit();
    sql.close();
    sql = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-make"));

    // A break every quarter of an hour, three spots each, on the two days a run may cross, and
    // on today (for the real-time run).
    QList<PautaRec> blocks;
    for (int m = 0; m < 24 * 60; m += 15)
        blocks.append(
            {QStringLiteral("Spot %1&Spot %2&Spot %3&").arg(m % 4).arg((m + 1) % 4).arg((m + 2) % 4),
             QTime(0, 0).addSecs(m * 60).toString(QStringLiteral("HH:mm"))});
    for (const QDate& d : {kDay, kDay.addDays(1), QDate::currentDate()})
        saveSchedule(station.folder().scheduleFile(dailyScheduleName(d)), blocks);
    return true;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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

// Processor seconds for hours of air from 06:00 with the watchdog on or off.
double airCpu(const QString& root, bool watchdog, int hours)
{
    {
        QSettings conf(StationConfig::filePath(StationFolder(root)), QSettings::IniFormat);
        conf.setValue(QStringLiteral("onair/silenceWatchdog"), watchdog);
    }
    ManualClock clock(QDateTime(kDay, QTime(6, 0)));
    Station station(root, &clock);
    station.LoadAll();
    station.LanguageBase = 1000;
    Simulation sim(station, clock, 1, QStringLiteral("bench"));
    if (!sim.start())
        return -1;
    const double before = cpuSeconds();
    for (int h = 0; h < hours; ++h)
        sim.run(3600 * 1000, [](const AsRunItem&) {});
    const double cpu = cpuSeconds() - before;
    sim.finish([](const AsRunItem&) {});
    return cpu;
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
        return makeStation(args[2], out) ? 0 : 1;
    if (!makeStation(temp.path(), out)) {
        out << "cannot build the benchmark station" << Qt::endl;
        return 1;
    }

    QHash<QString, int> seconds; // a song's file -> its length
    for (int i = 0; i < kSongs; ++i)
        seconds.insert(QStringLiteral("song-%1.mp3").arg(i, 4, 10, QLatin1Char('0')),
                       soundSeconds(i % kDistinctSounds));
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
    const double cpuBefore = cpuSeconds();
    sim.run(3600 * 1000, handover);
    const double afterHour = residentMB();
    for (int h = 1; h < hours; ++h)
        sim.run(3600 * 1000, handover);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const double afterAll = residentMB();
    const double simulated = hours * 3600.0;
    const AsRunLog::Summary s = sim.summary();
    sim.finish([](const AsRunItem&) {});

    out << hours << " h of air on " << kSongs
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
        off += airCpu(temp.path(), false, 3);
        on += airCpu(temp.path(), true, 3);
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
