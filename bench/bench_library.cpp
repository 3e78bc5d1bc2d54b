// The library windows' work against its yardsticks: importing 10,000 small MP3s (read, saved and
// put into the library in memory) against reading their headers with cMpeg_Id3v1Tag alone, the
// longest stall of the UI thread and the growth of the memory while the importer reads and saves,
// the longest stall while bench_loadall's station is loaded afresh and put in place; and the
// browser's list of a genre of 100,000 audios against a bare QtSql read of the rows, its file
// checks, its search and the growth of the memory.
#include "LoadAllStation.h"

#include "library/AudioListModel.h"
#include "library/GenreCatalog.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/ImportJobs.h"
#include "library/LibraryLoader.h"
#include "library/LibraryStore.h"
#include "library/Mp3Reader.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

using namespace kelvaro;

namespace {

QByteArray mp3(int n)
{
    QByteArray b(10, '\0');
    b += QByteArray::fromHex("fffb9044"); // MPEG 1 layer III, 128 kbit/s, 44100 Hz
    b += QByteArray(1500, '\0');
    QByteArray tag = "TAG" + QByteArray("Title ").append(QByteArray::number(n)).leftJustified(30, ' ') +
                     QByteArray("Artist ").append(QByteArray::number(n % 300)).leftJustified(30, ' ') +
                     QByteArray(30, ' ') + "2001" + QByteArray(28, ' ') + QByteArray(2, '\0') + char(17);
    return b + tag;
}

// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// The processor time this process (every thread) has used so far, in ns: on a machine shared with
// other work it says what the wall-clock figures cannot.
qint64 cpuNs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
            u.ru_stime.tv_usec) *
           1000;
}

// The most resident memory seen by longestStall's ticks.
qint64 g_peakResident = 0;

// Runs work on the event loop while a 5 ms timer measures the longest gap between its ticks (and
// another notes the resident memory every 10 ms). A finer tick wakes the UI thread so often that
// it slows the work it measures.
template <typename Start, typename Done> qint64 longestStall(Start start, Done done)
{
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = qMax(longest, since.restart()); });
    QTimer memory;
    memory.setInterval(10);
    QObject::connect(&memory, &QTimer::timeout,
                     [&] { g_peakResident = qMax(g_peakResident, residentBytes()); });
    memory.start();
    since.start();
    tick.start();
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the ticks wake it
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const StationFolder station(dir.path());
    station.ensureExists();
    const QString music = dir.filePath(QStringLiteral("music"));
    QDir().mkpath(music);
    ServerTable servers;
    servers.at(1) = {QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(), music, 0};
    servers.ServerCount = 1;
    clGeneros genres;
    genres.Agregar(QStringLiteral("Rock"), {}, 0, 0, 0);
    genres.Agregar(QStringLiteral("Big"), {}, 0, 0, 0);
    genres.Salvar(station.catalogueFile(QStringLiteral("Srv-01")));
    {
        LibraryDb db(station, StationConfig());
        if (!db.create())
            return 1;
    }

    constexpr int kFiles = 10000;
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        names.append(QStringLiteral("song%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        QFile f(music + QLatin1Char('/') + names.last());
        f.open(QIODevice::WriteOnly);
        f.write(mp3(i));
    }

    // Reading the headers alone.
    QElapsedTimer t;
    t.start();
    const qint64 headersCpuFrom = cpuNs();
    qint64 sum = 0;
    for (const QString& n : std::as_const(names)) {
        cMpeg_Id3v1Tag tag;
        tag.setArchivoMp3(music + QLatin1Char('/') + n);
        sum += tag.Segun2();
    }
    const qint64 headers = t.nsecsElapsed();
    const qint64 headersCpu = cpuNs() - headersCpuFrom;

    // The importer: read on its worker, gathered, saved in one transaction and put into the
    // library in memory.
    std::unique_ptr<clsBiblio> live;
    {
        LibraryDb db(station, StationConfig());
        db.open();
        live = LibraryLoader(station, db).LoadAll(servers);
    }
    const qint64 residentBefore = residentBytes();
    g_peakResident = residentBefore;
    ImportReader reader;
    ImportBatch batch(servers, station);
    bool readDone = false;
    QObject::connect(&reader, &ImportReader::read, [&](const QList<ImportedFile>& files) {
        for (const ImportedFile& f : files)
            batch.add(QStringLiteral("Srv-01"), QStringLiteral("M00001"), f, live.get());
    });
    QObject::connect(&reader, &ImportReader::finished, [&] { readDone = true; });
    t.restart();
    const qint64 importCpuFrom = cpuNs();
    const qint64 readStall =
        longestStall([&] { reader.start(music, names, ImportReadOptions{}); }, [&] { return readDone; });
    const qint64 readTime = t.nsecsElapsed();
    ImportSaver saver(station, StationConfig());
    bool saved = false, added = false;
    QObject::connect(&saver, &ImportSaver::done, [&] {
        saved = true;
        ImportSaver::Result r = saver.takeResult();
        added = r.saved && r.audios.addTo(*live);
        batch.rebuild();
    });
    // The benchmark imports as someone who may change audios; its audit line goes with the rest.
    const LibraryEditor editor{
        AuditTrail{station, AuditActor{QStringLiteral("bench"), {}}, QDateTime::currentDateTime()}, true,
        false};
    const qint64 saveStall = longestStall([&] { saver.start(batch.rows(), editor); }, [&] { return saved; });
    const qint64 import = t.nsecsElapsed();
    const qint64 importCpu = cpuNs() - importCpuFrom;
    const qint64 growth = g_peakResident - residentBefore;
    if (!added ||
        live->Item(QStringLiteral("Srv-01"))->GensInSrv.Item(QStringLiteral("M00001"))->AudiosInGen.Count() !=
            kFiles)
        return 1;
    out << "Import of " << kFiles << " MP3s: " << import / 1000000 << " ms; headers alone "
        << headers / 1000000 << " ms; ratio " << QString::number(double(import) / double(headers), 'f', 2)
        << " (target <= 1.50; reading " << readTime / 1000000 << " ms)\n";
    out << "Processor time, every thread: import " << importCpu / 1000000 << " ms, headers alone "
        << headersCpu / 1000000 << " ms; ratio "
        << QString::number(double(importCpu) / double(headersCpu), 'f', 2) << "\n";
    out << "Longest UI stall while reading: " << readStall << " ms, while saving and adding: " << saveStall
        << " ms (target < 50)\n";
    out << "Memory growth during the import: " << growth / (1024 * 1024) << " MB (target < 30)\n";
    out.flush();

    // bench_loadall's station loaded afresh on a worker and put in place of the library shown.
    {
        QTemporaryDir big;
        bench::makeStation(big.path());
        Station loaded(big.path());
        loaded.LoadAll();
        LibraryReloader reloader(loaded.folder(), loaded.config());
        bool swapped = false;
        QObject::connect(&reloader, &LibraryReloader::done, [&] {
            if (std::unique_ptr<clsBiblio> fresh = reloader.takeLibrary()) {
                releaseInBackground(std::move(loaded.Biblio));
                loaded.Biblio = std::move(fresh);
                swapped = true;
            }
        });
        t.restart();
        const qint64 rebuildStall =
            longestStall([&] { reloader.start(loaded.servers); }, [&] { return !reloader.running(); });
        out << "Longest UI stall while " << bench::kAudios
            << " audios are loaded afresh and put in place: " << rebuildStall << " ms in " << t.elapsed()
            << " ms (target < 50)" << (swapped ? "" : " ?") << "\n";
        out.flush();
    }

    // A genre of 100,000 audios.
    constexpr int kRows = 100000;
    {
        LibraryDb db(station, StationConfig());
        db.open();
        db.beginTransaction();
        for (int i = 0; i < kRows; ++i)
            LibraryStore(db).insertMusic(
                {QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0')), QStringLiteral("Title %1").arg(i),
                 QStringLiteral("Artist %1").arg(i % 5000), 200, QStringLiteral("M00002"),
                 QStringLiteral("Srv-01"), names[i % kFiles], QStringLiteral("Joint Stereo"),
                 QStringLiteral("44100"), QStringLiteral("128")});
        db.commit();
    }
    qint64 bare = 0;
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        sql.setDatabaseName(station.dataFile(QStringLiteral("kelvaro.db")));
        sql.open();
        t.restart();
        QSqlQuery q(sql);
        q.setForwardOnly(true);
        q.exec(QStringLiteral(
            "SELECT Id, Tema, Artista, Duracion, Nom_Fisico FROM Musik WHERE Cod_Gen = 'M00002'"));
        int rows = 0;
        while (q.next())
            rows += q.value(0).toString().size() > 0;
        bare = t.nsecsElapsed();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    std::unique_ptr<clsBiblio> library;
    {
        LibraryDb db(station, StationConfig());
        db.open();
        library = LibraryLoader(station, db).LoadAll(servers);
    }
    const qint64 residentBrowsing = residentBytes();
    AudioListModel model(library);
    bool checked = false;
    QObject::connect(&model, &AudioListModel::checksDone, [&] { checked = true; });
    t.restart();
    model.show(QStringLiteral("Srv-01"), music, QStringLiteral("M00002"), GenreType::Music);
    for (int r = 0; r < 40; ++r)
        sum += model.index(r, 0).data().toString().size(); // the rows a view shows first
    const qint64 shown = t.nsecsElapsed();
    while (!checked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the checks report wakes it
    const qint64 checks = t.nsecsElapsed();
    t.restart();
    const int found = model.find(QStringLiteral("zzz"));
    const qint64 search = t.nsecsElapsed();
    const qint64 browsingGrowth = residentBytes() - residentBrowsing;
    out << "Browser, " << kRows << " audios: list " << shown / 1000 << " us; bare QtSql read " << bare / 1000
        << " us; ratio " << QString::number(double(shown) / double(bare), 'f', 2) << " (target <= 1.00)\n";
    out << "File checks: " << checks / 1000000 << " ms, ratio "
        << QString::number(double(checks) / double(bare), 'f', 2) << " (target <= 3.00); search "
        << search / 1000000 << " ms (target < 50)" << (found < 0 ? "" : "?") << "\n";
    out << "Memory growth while browsing: " << browsingGrowth / (1024 * 1024) << " MB (target < 20)\n";
    return sum > 0 ? 0 : 1;
}
