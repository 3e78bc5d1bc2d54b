#pragma once
// The station the on-air benchmarks air (bench_onair, bench_loudness): songs that are hard links
// to a few MP3s of 150 to 270 s, two station IDs of 5 s, four spots of 30 s, a break of three
// spots every quarter of an hour; and hours of its air in simulated time with one setting of
// kelvaro.conf on or off, in processor seconds.
#include "BenchSounds.h"

#include "audio/loudness/Loudness.h"
#include "library/GenreCatalog.h"
#include "library/LibraryStore.h"
#include "library/LoudnessScan.h"
#include "library/LoudnessStore.h"
#include "onair/Simulation.h"
#include "programming/ProgrammeFiles.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"
#include "storage/RecordCodec.h"
#include "storage/StationConfig.h"

#include <QDir>
#include <QList>
#include <QSettings>
#include <QTextStream>

#include <optional>

#include <sys/resource.h>
#include <unistd.h>

namespace kelvaro::bench {

struct OnAirShape
{
    int songs = 2000;
    int sounds = 24; // the distinct files the songs are links to
    int artists = 400;
    int genres = 8;
    bool auditMusic = false;   // the music audit written as songs air
    bool measured = false;     // every audio's loudness in the library
    QList<QDate> scheduleDays; // the days that have the breaks
};

inline int soundSeconds(int k)
{
    return 150 + (k * 37) % 121; // whole seconds
}

inline QString songFile(int i)
{
    return QStringLiteral("song-%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
}

inline bool makeOnAirStation(const QString& root, const OnAirShape& shape, QTextStream* out = nullptr)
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
    for (int g = 0; g < shape.genres; ++g)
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
    s.CrossFadeSeconds = 3;
    s.AuditMusic = shape.auditMusic ? 1 : 0;
    SaveOps(s, station.folder().opsFile());

    if (out)
        *out << "writing " << shape.sounds << " songs, jingles and spots as MP3..." << Qt::endl;
    std::vector<audio::LoudnessFigures> figures;
    for (int k = 0; k < shape.sounds; ++k) {
        const QString path = music + QStringLiteral("/sounds/s%1.mp3").arg(k);
        if (!writeMusic(path, soundSeconds(k), {k % 2 ? 192 : 128, 0}, uint32_t(k + 1)))
            return false;
        if (shape.measured)
            figures.push_back(audio::measureLoudness(path).value_or(audio::LoudnessFigures{}));
    }
    for (int k = 0; k < 2; ++k)
        writeMusic(radio + QStringLiteral("/id%1.mp3").arg(k), 5, {128, 0}, uint32_t(100 + k));
    for (int k = 0; k < 4; ++k)
        writeMusic(radio + QStringLiteral("/spot%1.mp3").arg(k), 30, {128, 0}, uint32_t(200 + k));

    LibraryDb db(station.folder(), station.config());
    if (!db.open() || !db.beginTransaction())
        return false;
    // An audio's figures are those of one of the sounds (the jingles' and spots' too).
    const auto measured = [&](const QString& id, int k) {
        return !shape.measured || LoudnessStore(db).storeLoudness(loudnessRowOf(
                                      srv.Code, id, figures[size_t(k)], QDateTime::currentDateTime()));
    };
    for (int i = 0; i < shape.songs; ++i) {
        const int k = i % shape.sounds;
        const QByteArray target = QFile::encodeName(music + QStringLiteral("/sounds/s%1.mp3").arg(k));
        if (::link(target.constData(),
                   QFile::encodeName(music + QLatin1Char('/') + songFile(i)).constData()) != 0)
            return false;
        const QString id = QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0'));
        if (!LibraryStore(db).insertMusic(
                {id, QStringLiteral("Song %1").arg(i), QStringLiteral("Artist %1").arg(i % shape.artists),
                 soundSeconds(k), musicGenres[i % shape.genres], srv.Code, songFile(i),
                 QStringLiteral("Joint Stereo"), QStringLiteral("44100"), QStringLiteral("128")}) ||
            !measured(id, k))
            return false;
    }
    for (int k = 0; k < 2; ++k) {
        const QString id = QStringLiteral("S-%1").arg(k, 8, 10, QLatin1Char('0'));
        if (!LibraryStore(db).insertClip(
                GenreType::Jingle,
                {id, QStringLiteral("ID %1").arg(k), 5, QStringLiteral("id%1.mp3").arg(k), srv.Code, ids}) ||
            !measured(id, k))
            return false;
    }
    for (int k = 0; k < 4; ++k) {
        const QString id = QStringLiteral("C-%1").arg(k, 8, 10, QLatin1Char('0'));
        if (!LibraryStore(db).insertClip(GenreType::Commercial,
                                         {id, QStringLiteral("Spot %1").arg(k), 30,
                                          QStringLiteral("spot%1.mp3").arg(k), srv.Code, spots}) ||
            !measured(id, k + 2))
            return false;
    }
    if (!db.commit())
        return false;

    QList<PautaRec> blocks;
    for (int m = 0; m < 24 * 60; m += 15)
        blocks.append(
            {QStringLiteral("Spot %1&Spot %2&Spot %3&").arg(m % 4).arg((m + 1) % 4).arg((m + 2) % 4),
             QTime(0, 0).addSecs(m * 60).toString(QStringLiteral("HH:mm"))});
    for (const QDate& d : shape.scheduleDays)
        saveSchedule(station.folder().scheduleFile(dailyScheduleName(d)), blocks);
    return true;
}

inline double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct AirRun
{
    double cpu = -1; // processor seconds, from the start to the finish; -1: it did not start
    int items = 0;   // items aired
};

// Hours of air from 06:00 of day with the boolean setting key of kelvaro.conf (say
// "onair/loudness") set to on.
inline AirRun runAir(const QString& root, const QDate& day, const QString& key, bool on, double hours)
{
    {
        QSettings conf(StationConfig::filePath(StationFolder(root)), QSettings::IniFormat);
        conf.setValue(key, on);
    }
    ManualClock clock(QDateTime(day, QTime(6, 0)));
    Station station(root, &clock);
    station.LoadAll();
    station.LanguageBase = 1000;
    AirRun run;
    const double before = processCpuSeconds();
    Simulation sim(station, clock, 1, QStringLiteral("bench"));
    if (!sim.start())
        return run;
    const auto count = [&run](const AsRunItem&) { ++run.items; };
    constexpr qint64 kHour = 3600 * 1000;
    const qint64 total = qint64(hours * double(kHour));
    for (qint64 done = 0; done < total; done += kHour)
        sim.run(std::min(kHour, total - done), count);
    sim.finish(count);
    run.cpu = processCpuSeconds() - before;
    return run;
}

// "--air DIR on|off H": H hours (0.25: a quarter) on the station in DIR with key on or off, nothing else (for
// instruction counts under callgrind). The exit code, or nothing when args are not that.
inline std::optional<int> airCommand(const QStringList& args, const QDate& day, const QString& key,
                                     QTextStream& out)
{
    if (args.size() <= 4 || args[1] != QLatin1String("--air"))
        return std::nullopt;
    const AirRun run = runAir(args[2], day, key, args[3] == QLatin1String("on"), args[4].toDouble());
    out << key << ' ' << args[3] << ": " << run.items << " items, " << QString::number(run.cpu, 'f', 2)
        << " s of processor" << Qt::endl;
    return run.cpu < 0 ? 1 : 0;
}

} // namespace kelvaro::bench
