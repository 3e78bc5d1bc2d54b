// Loading the library at start-up against a bare QtSql read of the same rows.
//   bench_loadall            build a station of 100,000 music audios in 50 genres, time both, print the ratio
//   bench_loadall --make DIR build the station only
//   bench_loadall --load DIR load it once (run under /usr/bin/time -v for the peak memory)
#include "LoadAllStation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

using namespace kelvaro;

namespace {
using bench::kAudios;
using bench::makeStation;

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
