// Loading the library at start-up against a bare QtSql read of the same rows.
//   bench_loadall            build a station of 100,000 music audios in 50 genres, time both, print the ratio
//   bench_loadall --make DIR build the station only
//   bench_loadall --load DIR load it once (run under /usr/bin/time -v for the peak memory)
#include "library/GenreCatalog.h"
#include "station/Station.h"
#include "storage/RecordCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

using namespace kelvaro;

namespace {
constexpr int kAudios = 100000;
constexpr int kGenres = 50;

void makeStation(const QString& root)
{
    Station station(root);
    station.initialise();
    ServerRecord srv{QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(),
                     root + QStringLiteral("/music"), 0};
    QByteArray file;
    slotfile::join({srv.toBytes()}, file, nullptr);
    writeFileAtomically(station.folder().serversFile(), file);
    clGeneros c;
    for (int g = 0; g < kGenres; ++g)
        c.Agregar(QStringLiteral("Genre %1").arg(g), QString(), 0, 0, 0);
    c.Salvar(station.folder().catalogueFile(QStringLiteral("Srv-01")));

    // The rows go in through a connection of the benchmark's own, in one transaction.
    QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-make"));
    sql.setDatabaseName(station.folder().dataFile(station.config().database.name));
    sql.open();
    sql.transaction();
    QSqlQuery ins(sql), cover(sql);
    ins.prepare(QStringLiteral(
        "INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, Nom_Fisico, Canales, "
        "Freq, BitRate, Intro, Outro, Pisador) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    cover.prepare(QStringLiteral("INSERT INTO Imgs (Id, NomFisico) VALUES (?, ?)"));
    static const char* modes[] = {"Stereo", "Joint Stereo", "Mono"};
    for (int i = 0; i < kAudios; ++i) {
        const QString id = QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
        ins.addBindValue(id);
        ins.addBindValue(QStringLiteral("Song title number %1").arg(i));
        ins.addBindValue(QStringLiteral("Artist %1").arg(i % 3000));
        ins.addBindValue(120 + i % 300);
        ins.addBindValue(QStringLiteral("M%1").arg(1 + i % kGenres, 5, 10, QLatin1Char('0')));
        ins.addBindValue(QStringLiteral("Srv-01"));
        ins.addBindValue(QStringLiteral("Artist %1 - Song title number %2.mp3").arg(i % 3000).arg(i));
        ins.addBindValue(QLatin1String(modes[i % 3]));
        ins.addBindValue(QStringLiteral("44100"));
        ins.addBindValue(QStringLiteral("128"));
        ins.addBindValue(i % 20);
        ins.addBindValue(i % 10);
        ins.addBindValue(i % 7 ? QVariant(QMetaType(QMetaType::QString))
                               : QVariant(QStringLiteral("over.mp3")));
        ins.exec();
        if (i % 2 == 0) {
            cover.addBindValue(id);
            cover.addBindValue(QStringLiteral("cover-%1.jpg").arg(i));
            cover.exec();
        }
    }
    sql.commit();
    ins = QSqlQuery();
    cover = QSqlQuery();
    sql.close();
    sql = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-make"));
}

qint64 loadOnce(const QString& root, int* audios)
{
    QElapsedTimer t;
    t.start();
    Station station(root);
    station.LoadAll();
    const qint64 ms = t.nsecsElapsed();
    int n = 0;
    for (const clsSrv& s : *station.Biblio)
        for (const clsGenre& g : s.GensInSrv)
            n += g.AudiosInGen.Count();
    *audios = n;
    return ms;
}

// Every music row and every cover row read into strings, nothing else.
qint64 bareRead(const QString& root)
{
    QElapsedTimer t;
    t.start();
    Station station(root);
    qint64 chars = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-bare"));
        db.setDatabaseName(station.folder().dataFile(station.config().database.name));
        db.open();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT * FROM Musik"));
        while (q.next())
            for (int c = 0; c < 13; ++c)
                chars += q.value(c).toString().size();
        q.exec(QStringLiteral("SELECT * FROM Imgs"));
        while (q.next())
            chars += q.value(0).toString().size() + q.value(1).toString().size();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-bare"));
    Q_UNUSED(chars);
    return t.nsecsElapsed();
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--make")) {
        makeStation(args[2]);
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--load")) {
        int n = 0;
        const qint64 ns = loadOnce(args[2], &n);
        out << "loaded " << n << " audios in " << ns / 1000000 << " ms; peak RSS " << peakKb() / 1024
            << " MB\n";
        return n == kAudios ? 0 : 1;
    }
    QTemporaryDir dir;
    makeStation(dir.path());
    int n = 0;
    qint64 best = 0, bare = 0;
    for (int round = 0; round < 3; ++round) {
        const qint64 b = bareRead(dir.path());
        const qint64 l = loadOnce(dir.path(), &n);
        bare = round == 0 ? b : qMin(bare, b);
        best = round == 0 ? l : qMin(best, l);
    }
    out << "LoadAll: " << n << " audios in " << best / 1000000 << " ms; bare QtSql read " << bare / 1000000
        << " ms; ratio " << QString::number(double(best) / double(bare), 'f', 2) << " (target <= 2.00)\n";
    return n == kAudios ? 0 : 1;
}
