// kelvaroctl library verify over a library of 10,000 audios (MP3s made by lame, constant and
// variable rate, with and without an ID3v2 tag and picture) against reading their headers and
// Xing frames alone: both load the library from its database and look at every file on as many
// threads as there are cores; verify must decode nothing where an Info frame counts the frames.
#include "BenchSounds.h"

#include "audio/Mp3Source.h"
#include "library/GenreCatalog.h"
#include "library/LengthCheck.h"
#include "library/LibraryLoader.h"
#include "library/LibraryStore.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kelvaro;

namespace {

// The size of the test library; rows with i divisible by 100 store a wrong length, so exactly
// kAudios / 100 = 100 are expected to be reported wrong.
constexpr int kAudios = 10000;

// True only if the program starts, ends normally within 600000 ms (ten minutes) and exits with
// code 0. A program that is not installed never starts, so the wait fails.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every audio's file: opened, its first frame and Xing/Info frame read, closed.
qint64 readHeaders(const clsBiblio& library, int threads)
{
    // Each full path (server path, '/', the audio's relative path) is encoded once up front, so
    // the workers only index a vector and make no Qt calls.
    std::vector<QByteArray> paths;
    for (const clsSrv& s : library)
        for (const clsGenre& g : s.GensInSrv)
            for (const clsAudio& a : g.AudiosInGen)
                paths.push_back(QFile::encodeName(s.SrvPath + QLatin1Char('/') + a.Path));
    // A shared cursor: each worker claims the next index by atomic post-increment, so every path
    // is read exactly once and a faster thread simply claims more. A worker stops once its index
    // passes the end.
    std::atomic<size_t> next{0};
    // The frame counts summed over all threads. The total only proves that headers were read: main
    // fails when it is zero or less.
    std::atomic<qint64> frames{0};
    const auto work = [&] {
        for (size_t i = next++; i < paths.size(); i = next++) {
            // A file that cannot be opened is skipped and adds nothing to the count.
            const int fd = ::open(paths[i].constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            frames += audio::readMp3InfoFrame(fd).frames;
            ::close(fd);
        }
    };
    // Every thread is joined before frames is read, so the returned total is complete.
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // At least one thread, whatever idealThreadCount reports.
    const int threads = std::max(1, QThread::idealThreadCount());
    QTemporaryDir dir;
    const StationFolder station(dir.path());
    station.ensureExists();
    const QString music = dir.filePath(QStringLiteral("music"));
    QDir().mkpath(music);

    // A few songs encoded once; the library's 10,000 files are links to them.
    const QString wav = dir.filePath(QStringLiteral("song.wav"));
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    // One WAV and a one-frame 500x500 test-pattern picture made by ffmpeg serve every encoding. A
    // failure in either step is reported as ffmpeg missing.
    if (!bench::writeWav(wav, 20, 7) ||
        !run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=s=500x500"),
              QStringLiteral("-frames:v"), QStringLiteral("1"), cover})) {
        out << "bench_verify: ffmpeg is needed (scripts/install-deps.sh)\n";
        return 1;
    }
    // Constant rate at 128 and 320 kbps and variable rate at -V 2 and -V 5. Two of them carry the
    // picture as an ID3v2 tag and one carries a title tag.
    const QList<QStringList> encodings = {
        {QStringLiteral("-b"), QStringLiteral("128")},
        {QStringLiteral("-b"), QStringLiteral("320"), QStringLiteral("--ti"), cover},
        {QStringLiteral("-V"), QStringLiteral("2"), QStringLiteral("--tt"), QStringLiteral("Song")},
        {QStringLiteral("-V"), QStringLiteral("5"), QStringLiteral("--ti"), cover},
    };
    QStringList sources;
    for (int i = 0; i < encodings.size(); ++i) {
        sources.append(dir.filePath(QStringLiteral("song%1.mp3").arg(i)));
        // All four sources are encoded from the same WAV; any lame failure ends the benchmark with
        // 1.
        if (!run(QStringLiteral("lame"),
                 QStringList{QStringLiteral("--quiet")} + encodings[i] + QStringList{wav, sources.last()})) {
            out << "bench_verify: lame is needed (scripts/install-deps.sh)\n";
            return 1;
        }
    }
    // A single server in slot 1 whose path is the music folder. ServerCount is set by hand to
    // match.
    ServerTable servers;
    servers.at(1) = {QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(), music, 0};
    servers.ServerCount = 1;
    // One genre is saved to Srv-01's catalogue so the loader has a genre to put the audios in.
    clGeneros genres;
    genres.Agregar(QStringLiteral("Rock"), {}, 0, 0, 0);
    genres.Salvar(station.catalogueFile(QStringLiteral("Srv-01")));
    {
        // The database is scoped to this block, so it is closed before each load opens its own.
        LibraryDb db(station, StationConfig());
        if (!db.create() || !db.beginTransaction())
            return 1;
        QList<NewMusicRow> rows;
        for (int i = 0; i < kAudios; ++i) {
            // Names are zero-padded to five digits: i = 42 gives song00042.mp3.
            const QString name = QStringLiteral("song%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
            // Hard links to source i % 4, so 10,000 names share four encoded files. Any link
            // failure, for instance an existing name, ends the run with 1.
            if (::link(QFile::encodeName(sources[i % sources.size()]).constData(),
                       QFile::encodeName(music + QLatin1Char('/') + name).constData()) != 0)
                return 1;
            // One audio in a hundred stored with the old estimate.
            rows.append({QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0')).toUpper(),
                         QStringLiteral("Song"), QStringLiteral("Band"), i % 100 ? 20 : 35,
                         QStringLiteral("M00001"), QStringLiteral("Srv-01"), name,
                         QStringLiteral("Joint Stereo"), QStringLiteral("44100"), QStringLiteral("128")});
        }
        // All 10,000 rows are inserted inside the single transaction begun above and then
        // committed.
        if (!LibraryStore(db).insertMusicRows(rows) || !db.commit())
            return 1;
    }

    // Each load opens its own database and builds the whole library, so both timings below include
    // loading it. The result of open is not checked here.
    const auto load = [&] {
        LibraryDb db(station, StationConfig());
        db.open();
        return LibraryLoader(station, db).LoadAll(servers);
    };
    qint64 verify = 0, headers = 0;
    int wrong = 0;
    for (int round = 0; round < 3; ++round) { // the best of three: the machine is shared
        QElapsedTimer t;
        t.start();
        const std::unique_ptr<clsBiblio> a = load();
        // Verify's time covers both the load and checkLengths on the same number of threads as
        // readHeaders.
        const LengthCheckSummary summary = checkLengths(*a, QString(), threads);
        const qint64 v = t.nsecsElapsed();
        wrong = int(summary.wrong.size());
        // Verify must have checked every audio and left none unmeasured, or the run ends with 1.
        if (summary.checked != kAudios || !summary.unmeasured.isEmpty())
            return 1;
        t.restart();
        const std::unique_ptr<clsBiblio> b = load();
        // A total of zero frames means no header was read, so the comparison would mean nothing.
        if (readHeaders(*b, threads) <= 0)
            return 1;
        const qint64 h = t.nsecsElapsed();
        // Round 0 takes its times as they are; later rounds keep the smaller time.
        verify = round ? std::min(verify, v) : v;
        headers = round ? std::min(headers, h) : h;
    }
    // Exactly the 100 rows stored as 35 must be found wrong: i = 0, 100, …, 9900.
    if (wrong != kAudios / 100)
        return 1;
    // Nanoseconds are divided by 1,000,000 to print milliseconds. The ratio is verify's time over
    // the header reading's time.
    out << "library verify over " << kAudios << " audios on " << threads << " threads: " << verify / 1000000
        << " ms (" << wrong
        << " wrong lengths found); loading them and reading their headers and Xing frames "
        << headers / 1000000 << " ms; ratio " << QString::number(double(verify) / double(headers), 'f', 2)
        << " (target <= 1.20)\n";
    return 0;
}
