// The library on a PostgreSQL server over a local socket against the same on SQLite: loading
// 100,000 audios at start-up (LoadAll) and importing 10,000 (saved in one transaction as the
// importer saves a batch; the processor time of the import here and the server's tells where a
// change goes). The server is a throw-away one of the benchmark's own, writing
// through to the disk as a station's does.
#include "PostgresServer.h"
#include "TestStation.h"

#include "library/GenreCatalog.h"
#include "library/ImportBatch.h"
#include "library/LibraryStore.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"
#include "storage/RecordCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

#include <ctime>
#include <unistd.h>

using namespace kelvaro;

namespace {
constexpr int kAudios = 100000;
constexpr int kImported = 10000;
constexpr int kGenres = 50;

QString genreOf(int i)
{
    return QStringLiteral("M%1").arg(1 + i % kGenres, 5, 10, QLatin1Char('0'));
}

NewMusicRow row(int i)
{
    NewMusicRow r;
    r.Id = QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
    r.Tema = QStringLiteral("Song title number %1").arg(i);
    r.Artista = QStringLiteral("Artist %1").arg(i % 3000);
    r.Duracion = 120 + i % 300;
    r.Cod_Gen = genreOf(i);
    r.Server = QStringLiteral("Srv-01");
    r.Nom_Fisico = QStringLiteral("Artist %1 - Song title number %2.mp3").arg(i % 3000).arg(i);
    r.Canales = QStringLiteral("Joint Stereo");
    r.Freq = QStringLiteral("44100");
    r.BitRate = QStringLiteral("128");
    return r;
}

// The station's files and its library of kAudios songs, written in one transaction.
void makeLibrary(const test::TestStation& t)
{
    Station station(t.root());
    station.initialise();
    t.writeServers({ServerRecord{QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(),
                                 t.file(QStringLiteral("music")), 0}});
    clGeneros c;
    for (int g = 0; g < kGenres; ++g)
        c.Agregar(QStringLiteral("Genre %1").arg(g), QString(), 0, 0, 0);
    c.Salvar(station.folder().catalogueFile(QStringLiteral("Srv-01")));
    {
        QSqlDatabase db = t.openConnection(QStringLiteral("bench-make"));
        db.transaction();
        QSqlQuery ins(db), cover(db);
        ins.prepare(QStringLiteral(
            "INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, Nom_Fisico, "
            "Canales, Freq, BitRate, Intro, Outro, Pisador) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        cover.prepare(QStringLiteral("INSERT INTO Imgs (Id, NomFisico) VALUES (?, ?)"));
        for (int i = 0; i < kAudios; ++i) {
            const NewMusicRow r = row(i);
            for (const QVariant& v : QVariantList{r.Id, r.Tema, r.Artista, r.Duracion, r.Cod_Gen, r.Server,
                                                  r.Nom_Fisico, r.Canales, r.Freq, r.BitRate, i % 20, i % 10,
                                                  i % 7 ? QVariant(QMetaType(QMetaType::QString))
                                                        : QVariant(QStringLiteral("over.mp3"))})
                ins.addBindValue(v);
            ins.exec();
            if (i % 2 == 0) {
                cover.addBindValue(r.Id);
                cover.addBindValue(QStringLiteral("cover-%1.jpg").arg(i));
                cover.exec();
            }
        }
        db.commit();
        QSqlQuery analyse(db); // the planner's figures, as a running server has them
        analyse.exec(QStringLiteral("ANALYZE"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-make"));
}

// The best of three whole-library loads, in ns; audios loaded.
qint64 loadAll(const test::TestStation& t, int* audios)
{
    qint64 best = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        Station station(t.root());
        station.LoadAll();
        const qint64 ns = timer.nsecsElapsed();
        best = round == 0 ? ns : qMin(best, ns);
        int n = 0;
        for (const clsSrv& s : *station.Biblio)
            for (const clsGenre& g : s.GensInSrv)
                n += g.AudiosInGen.Count();
        *audios = n;
    }
    return best;
}

// Processor time of this process, in ns.
qint64 ownCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Processor time of the server's processes (the postmaster and its children), in ns.
qint64 serverCpu(pid_t server)
{
    const qint64 tick = 1000000000 / sysconf(_SC_CLK_TCK);
    qint64 total = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13 || (pid != server && fields[1].toInt() != server))
            continue;
        total += (fields[11].toLongLong() + fields[12].toLongLong()) * tick;
    }
    return total;
}

struct ImportFigures
{
    qint64 wall = -1, own = 0, server = 0; // ns: elapsed, this process's processor, the server's
};

// kImported new songs (numbered from first) saved in one transaction as the importer saves a
// batch. server: the PostgreSQL server's first process, or 0.
ImportFigures import(const test::TestStation& t, int first, pid_t server)
{
    const StationConfig config = t.config();
    LibraryDb db(StationFolder(t.root()), config);
    db.open();
    QList<ImportRow> rows;
    rows.reserve(kImported);
    for (int i = 0; i < kImported; ++i) {
        const NewMusicRow r = row(first + i);
        rows.append({GenreType::Music, r.Server, r.Cod_Gen, r.Id, r.Artista, r.Tema, r.Nom_Fisico, r.Canales,
                     r.Freq, r.BitRate, r.Duracion, ImportExtras{}});
    }
    ImportFigures f;
    const qint64 own = ownCpu();
    const qint64 serverBefore = server > 0 ? serverCpu(server) : 0;
    QElapsedTimer timer;
    timer.start();
    if (!saveImportRows(db, rows, {}))
        return f;
    f.wall = timer.nsecsElapsed();
    f.own = ownCpu() - own;
    f.server = server > 0 ? serverCpu(server) - serverBefore : 0;
    return f;
}

QString ratio(qint64 a, qint64 b)
{
    return QString::number(double(a) / double(b), 'f', 2);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    test::PostgresServer server(true);
    if (!server.ok()) {
        out << "bench_postgres: " << server.error() << "\n";
        return 1;
    }
    test::TestStation sqlite;
    test::TestStation postgres(server.newDatabase());
    makeLibrary(sqlite);
    makeLibrary(postgres);
    int onSqlite = 0, onPostgres = 0;
    const qint64 loadSqlite = loadAll(sqlite, &onSqlite);
    const qint64 loadPostgres = loadAll(postgres, &onPostgres);
    out << "LoadAll of " << onPostgres << " audios: PostgreSQL " << loadPostgres / 1000000 << " ms, SQLite "
        << loadSqlite / 1000000 << " ms; ratio " << ratio(loadPostgres, loadSqlite) << " (target <= 2.00)\n";
    out.flush();
    // The best of three imports each, alternating, every one of new songs.
    ImportFigures bestSqlite, bestPostgres;
    for (int round = 0; round < 3; ++round) {
        const int first = kAudios + round * kImported;
        const ImportFigures s = import(sqlite, first, 0);
        const ImportFigures p = import(postgres, first, server.pid());
        if (s.wall < 0 || p.wall < 0) {
            out << "bench_postgres: an import failed\n";
            return 1;
        }
        if (round == 0 || s.wall < bestSqlite.wall)
            bestSqlite = s;
        if (round == 0 || p.wall < bestPostgres.wall)
            bestPostgres = p;
    }
    out << "Import of " << kImported << " audios: PostgreSQL " << bestPostgres.wall / 1000000
        << " ms (processor: " << bestPostgres.own / 1000000 << " ms here, " << bestPostgres.server / 1000000
        << " ms the server's), SQLite " << bestSqlite.wall / 1000000 << " ms (processor "
        << bestSqlite.own / 1000000 << " ms); ratio " << ratio(bestPostgres.wall, bestSqlite.wall)
        << " (target <= 2.00)\n";
    return onSqlite == kAudios && onPostgres == kAudios ? 0 : 1;
}
