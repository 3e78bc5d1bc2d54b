// Importing a collection: 1,000 mixed files (MP3 with covers, VBR MP3, FLAC, Ogg Vorbis, Opus,
// AAC/M4A, WAV; made here by lame, flac, oggenc, opusenc and ffmpeg) read with their length,
// tags, loudness, silence and cover and saved in batches, on every core, against decoding the
// same files once on as many threads; and the MP3s alone, in seconds of sound per second of one
// core. "--files N" and "--seconds S" make a smaller run.
#include "BenchSounds.h"

#include "audio/SourceFile.h"
#include "library/GenreCatalog.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/ImportPipeline.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace kelvaro;

namespace {

// Waits up to 600,000 ms. The result is true only for a normal exit with code 0, so a program that
// cannot start, crashes or times out counts as failure.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// name may hold two dot-separated parts, as in "vbr.mp3": the first part names the files and the
// last part is their extension. share is this kind's percentage of the collection. An empty tool
// means the WAV is used as it is.
struct Kind
{
    QString name;
    int share; // of 100
    QString tool;
    QStringList args;
};

// Decodes every file once, threads side by side: the yardstick.
double decodeAll(const QStringList& paths, int threads)
{
    // Each thread claims the next index with next++, so every path is decoded by exactly one
    // thread. The frame total is accumulated but not returned; the result is wall seconds,
    // including thread start and join.
    std::atomic<int> next{0};
    std::atomic<qint64> frames{0};
    const auto work = [&] {
        std::vector<float> buffer(8192 * 8);
        for (int i = next++; i < paths.size(); i = next++) {
            std::unique_ptr<audio::SourceFile> f = audio::SourceFile::open(paths[i], nullptr);
            // A file that fails to open is skipped rather than stopping the run.
            if (!f)
                continue;
            // The chunk is in frames: 65,536 floats split by channel count, so a stereo file reads
            // 32,768 frames per call until read returns 0.
            const size_t chunk = buffer.size() / size_t(f->format().channels);
            for (size_t got; (got = f->read(buffer.data(), chunk)) > 0;)
                frames += qint64(got);
        }
    };
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread& th : pool)
        th.join();
    return double(t.nsecsElapsed()) / 1e9;
}

// Imports names of folder into genre M00001 the way kelvaroctl import does: read on every core,
// saved every 200 files in one transaction each. Seconds of wall time; imported counts the audios.
double importAll(const StationFolder& station, const ServerTable& servers, const QString& folder,
                 const QStringList& names, int* imported)
{
    // The timer covers opening the database as well as reading and saving.
    QElapsedTimer t;
    t.start();
    LibraryDb db(station, StationConfig());
    if (!db.open())
        return -1;
    ImportReadOptions options;
    options.coverFolder = station.coverFolder();
    ImportPipeline pipeline(names, [&](const QString& name, const std::function<bool()>& cancelled) {
        // Each read gets its own copy of the options, so setting its cancel callback never touches
        // the shared options from several pipeline threads.
        ImportReadOptions own = options;
        own.cancelled = cancelled;
        return readImportFile(folder, name, own);
    });
    ImportBatch batch(servers, station);
    // Saves the batch's rows, skipping an empty batch, and counts them into imported. It returns
    // false only when saving fails.
    const auto save = [&] {
        QList<ImportRow> rows = batch.rows();
        if (!rows.isEmpty() && !saveImportRows(db, rows, {}))
            return false;
        *imported += int(rows.size());
        batch.rebuild();
        return true;
    };
    ImportedFile f;
    // Runs until the pipeline reports anything but Ready. Files whose read failed are not added,
    // so imported ends short of names.size() and main reports failure.
    while (pipeline.next(&f) == ImportPipeline::Wait::Ready) {
        if (f.ok())
            batch.add(QStringLiteral("Srv-01"), QStringLiteral("M00001"), f, nullptr);
        // The batch is flushed once it reaches 200 files, and once more after the loop for the
        // remainder.
        if (batch.count() >= 200 && !save())
            return -1;
    }
    if (!save())
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    int files = 1000;
    double seconds = 30;
    // i > 0 skips the program name at index 0, and the option is honoured only when a value
    // follows it.
    if (const qsizetype i = args.indexOf(QStringLiteral("--files")); i > 0 && i + 1 < args.size())
        files = args[i + 1].toInt();
    if (const qsizetype i = args.indexOf(QStringLiteral("--seconds")); i > 0 && i + 1 < args.size())
        seconds = args[i + 1].toDouble();
    // idealThreadCount can report 0 or -1 when unknown, so at least one thread is used.
    const int threads = std::max(1, QThread::idealThreadCount());

    QTemporaryDir dir;
    const StationFolder station(dir.path());
    station.ensureExists();
    const QString music = dir.filePath(QStringLiteral("music"));
    const QString sources = dir.filePath(QStringLiteral("sources"));
    QDir().mkpath(music);
    QDir().mkpath(sources);

    // A few distinct songs per format, encoded once; the collection is made of copies of them.
    const QString cover = sources + QStringLiteral("/cover.jpg");
    // A single 500x500 test frame serves as the MP3 cover, and this first call also checks that
    // ffmpeg is present.
    if (!run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=s=500x500"),
              QStringLiteral("-frames:v"), QStringLiteral("1"), cover})) {
        out << "bench_import: ffmpeg is needed (scripts/install-deps.sh)\n";
        return 1;
    }
    // Shares total 100. With 1,000 files they give 350, 200, 150, 100, 100, 50 and 50. With
    // --files 7 integer division gives 2, 1, 1 and then four zeros, only 4 files.
    const QList<Kind> kinds = {
        {QStringLiteral("mp3"),
         35,
         QStringLiteral("lame"),
         {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), QStringLiteral("--ti"),
          cover, QStringLiteral("--tt"), QStringLiteral("Song"), QStringLiteral("--ta"),
          QStringLiteral("Band"), QStringLiteral("--tl"), QStringLiteral("Album")}},
        {QStringLiteral("vbr.mp3"),
         20,
         QStringLiteral("lame"),
         {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("2"), QStringLiteral("--tt"),
          QStringLiteral("Song"), QStringLiteral("--ta"), QStringLiteral("Band")}},
        {QStringLiteral("flac"),
         15,
         QStringLiteral("flac"),
         {QStringLiteral("-s"), QStringLiteral("--tag=ARTIST=Band")}},
        {QStringLiteral("ogg"),
         10,
         QStringLiteral("oggenc"),
         {QStringLiteral("-Q"), QStringLiteral("-a"), QStringLiteral("Band")}},
        {QStringLiteral("m4a"), 10, QStringLiteral("ffmpeg"), {}},
        {QStringLiteral("wav"), 5, QString(), {}},
        {QStringLiteral("opus"), 5, QStringLiteral("opusenc"), {QStringLiteral("--quiet")}},
    };
    constexpr int kVariants = 3;
    QStringList names, paths, mp3Names;
    double audioSeconds = 0, mp3Seconds = 0;
    for (const Kind& k : kinds) {
        QStringList made;
        for (int v = 0; v < kVariants; ++v) {
            const QString wav = sources + QStringLiteral("/%1-%2.wav").arg(k.name).arg(v);
            // Each variant gets its own seed, v * 31 + share; the mp3 kind with v = 1 gets 66.
            if (!bench::writeWav(wav, seconds, uint32_t(v * 31 + k.share)))
                return 1;
            // The "vbr.mp3" kind with v = 2 becomes "vbr-2.mp3". The "wav" kind with v = 0 becomes
            // "wav-0.wav", the same path as the source, so nothing is copied.
            const QString target = sources + QStringLiteral("/%1-%2.%3")
                                                 .arg(k.name.section(QLatin1Char('.'), 0, 0))
                                                 .arg(v)
                                                 .arg(k.name.section(QLatin1Char('.'), -1));
            bool ok = true;
            // Argument order differs per tool: lame and opusenc take input then output; ffmpeg
            // ignores args and encodes AAC from -i; flac and oggenc take -o target before the
            // input.
            if (k.tool.isEmpty())
                ok = target == wav || QFile::copy(wav, target);
            else if (k.tool == QLatin1String("lame") || k.tool == QLatin1String("opusenc"))
                ok = run(k.tool, k.args + QStringList{wav, target});
            else if (k.tool == QLatin1String("ffmpeg"))
                ok = run(k.tool, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                                  wav, QStringLiteral("-c:a"), QStringLiteral("aac"), target});
            else
                ok = run(k.tool, k.args + QStringList{QStringLiteral("-o"), target, wav});
            if (!ok) {
                out << "bench_import: " << k.tool << " failed\n";
                return 1;
            }
            made.append(target);
        }
        const int count = files * k.share / 100;
        for (int i = 0; i < count; ++i) {
            // Copies cycle through the three variants and keep the encoded file's extension; the
            // vbr.mp3 kind with i = 7 gives "vbr-0007.mp3".
            const QString src = made[i % kVariants];
            const QString name = QStringLiteral("%1-%2.%3")
                                     .arg(k.name.section(QLatin1Char('.'), 0, 0))
                                     .arg(i, 4, 10, QLatin1Char('0'))
                                     .arg(src.section(QLatin1Char('.'), -1));
            if (!QFile::copy(src, music + QLatin1Char('/') + name))
                return 1;
            names.append(name);
            paths.append(music + QLatin1Char('/') + name);
            // Every file is counted as the requested seconds long.
            audioSeconds += seconds;
            // The VBR files end in .mp3 too, so the MP3-only run includes them.
            if (name.endsWith(QLatin1String(".mp3"))) {
                mp3Names.append(name);
                mp3Seconds += seconds;
            }
        }
    }

    ServerTable servers;
    servers.at(1) = {QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(), music, 0};
    servers.ServerCount = 1;
    clGeneros genres;
    genres.Agregar(QStringLiteral("Rock"), {}, 0, 0, 0);
    genres.Salvar(station.catalogueFile(QStringLiteral("Srv-01")));
    {
        // The scope destroys the handle used to create the database before the timed import opens
        // its own.
        LibraryDb db(station, StationConfig());
        if (!db.create())
            return 1;
    }

    // The first pass is discarded, so the measured decode and the import both start with the files
    // already in the page cache.
    decodeAll(paths, threads); // the files into the page cache, for both runs alike
    const double decode = decodeAll(paths, threads);
    int imported = 0;
    const double import = importAll(station, servers, music, names, &imported);
    if (import < 0 || imported != names.size()) {
        out << "bench_import: " << imported << " of " << names.size() << " files imported\n";
        return 1;
    }
    // Hours are truncated: 1,000 files of 30 s is 30,000 s, printed as 8 h.
    out << "Import of " << names.size() << " mixed files (" << int(audioSeconds / 3600) << " h of sound) on "
        << threads << " threads: " << QString::number(import, 'f', 2) << " s; decoding them once "
        << QString::number(decode, 'f', 2) << " s; ratio " << QString::number(import / decode, 'f', 2)
        << " (target <= 1.30)\n";

    // The MP3s alone, in a station of their own.
    QTemporaryDir mp3Dir;
    // A second empty station keeps the MP3 rows out of the library that already holds them. It
    // reuses the same server table, music folder and genre catalogue.
    const StationFolder mp3Station(mp3Dir.path());
    mp3Station.ensureExists();
    genres.Salvar(mp3Station.catalogueFile(QStringLiteral("Srv-01")));
    {
        LibraryDb db(mp3Station, StationConfig());
        if (!db.create())
            return 1;
    }
    imported = 0;
    const double mp3 = importAll(mp3Station, servers, music, mp3Names, &imported);
    // Seconds of sound divided by wall seconds times threads. For example, 550 MP3s of 30 s is
    // 16,500 s; imported in 5 s on 8 threads, that gives 412x.
    const double perCore = mp3Seconds / (mp3 * threads);
    out << "Import of " << mp3Names.size() << " MP3s: " << QString::number(perCore, 'f', 0)
        << "x real time per core (target >= 300x)\n";
    return 0;
}
