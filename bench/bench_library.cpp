// The library windows' work against its yardsticks: importing 10,000 small MP3s (read and saved)
// against reading their headers with cMpeg_Id3v1Tag alone, the longest stall of the UI thread
// while the importer reads and saves; and the browser's list of a genre of 100,000 audios against
// a bare QtSql read of the rows, its file checks and its search.
#include "library/AudioListModel.h"
#include "library/GenreCatalog.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/ImportJobs.h"
#include "library/LibraryLoader.h"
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

// Runs work on the event loop while a 1 ms timer measures the longest gap between its ticks.
template <typename Start, typename Done> qint64 longestStall(Start start, Done done)
{
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = qMax(longest, since.restart()); });
    since.start();
    tick.start();
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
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
    qint64 sum = 0;
    for (const QString& n : std::as_const(names)) {
        cMpeg_Id3v1Tag tag;
        tag.setArchivoMp3(music + QLatin1Char('/') + n);
        sum += tag.Segun2();
    }
    const qint64 headers = t.nsecsElapsed();

    // The importer: read on its worker, gathered, saved in one transaction (and the library rebuilt).
    ImportReader reader;
    ImportBatch batch(servers, station);
    bool readDone = false;
    QObject::connect(&reader, &ImportReader::read, [&](const QList<ImportedFile>& files) {
        for (const ImportedFile& f : files)
            batch.add(QStringLiteral("Srv-01"), QStringLiteral("M00001"), f, nullptr);
    });
    QObject::connect(&reader, &ImportReader::finished, [&] { readDone = true; });
    t.restart();
    const qint64 readStall =
        longestStall([&] { reader.start(music, names, true); }, [&] { return readDone; });
    const qint64 readTime = t.nsecsElapsed();
    ImportSaver saver(station, StationConfig());
    bool saved = false;
    QObject::connect(&saver, &ImportSaver::done, [&] { saved = true; });
    const qint64 saveStall = longestStall([&] { saver.start(batch.rows(), servers); }, [&] { return saved; });
    const qint64 import = t.nsecsElapsed();
    if (!saver.result().saved || batch.count() != kFiles)
        return 1;
    out << "Import of " << kFiles << " MP3s: " << import / 1000000 << " ms; headers alone "
        << headers / 1000000 << " ms; ratio " << QString::number(double(import) / double(headers), 'f', 2)
        << " (target <= 1.50; reading " << readTime / 1000000 << " ms)\n";
    out << "Longest UI stall while reading: " << readStall
        << " ms, while saving and rebuilding: " << saveStall << " ms (target < 50)\n";

    // A genre of 100,000 audios.
    constexpr int kRows = 100000;
    {
        LibraryDb db(station, StationConfig());
        db.open();
        db.beginTransaction();
        for (int i = 0; i < kRows; ++i)
            db.insertMusic({QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0')),
                            QStringLiteral("Title %1").arg(i), QStringLiteral("Artist %1").arg(i % 5000), 200,
                            QStringLiteral("M00002"), QStringLiteral("Srv-01"), names[i % kFiles],
                            QStringLiteral("Joint Stereo"), QStringLiteral("44100"), QStringLiteral("128")});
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
    AudioListModel model(library);
    bool checked = false;
    QObject::connect(&model, &AudioListModel::checksDone, [&] { checked = true; });
    t.restart();
    model.show(QStringLiteral("Srv-01"), music, QStringLiteral("M00002"), GenreType::Music);
    for (int r = 0; r < 40; ++r)
        sum += model.index(r, 0).data().toString().size(); // the rows a view shows first
    const qint64 shown = t.nsecsElapsed();
    while (!checked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 checks = t.nsecsElapsed();
    t.restart();
    const int found = model.find(QStringLiteral("zzz"));
    const qint64 search = t.nsecsElapsed();
    out << "Browser, " << kRows << " audios: list " << shown / 1000 << " us; bare QtSql read " << bare / 1000
        << " us; ratio " << QString::number(double(shown) / double(bare), 'f', 2) << " (target <= 1.00)\n";
    out << "File checks: " << checks / 1000000 << " ms, ratio "
        << QString::number(double(checks) / double(bare), 'f', 2) << " (target <= 3.00); search "
        << search / 1000000 << " ms (target < 50)" << (found < 0 ? "" : "?") << "\n";
    return sum > 0 ? 0 : 1;
}
