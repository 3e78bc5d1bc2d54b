// The break builder on a large library: BuildBreak(60) (median of many breaks, the clock moving
// on an hour between them), and LoadMusik against a bare QtSql read of the same rows.
//   bench_breakbuilder    builds a station of 100,000 songs (files present) in 50 genres
#include "library/GenreCatalog.h"
#include "onair/BreakBuilder.h"
#include "onair/MusicList.h"
#include "station/Station.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kelvaro;

namespace {
constexpr int kAudios = 100000;
constexpr int kGenres = 50;
// Artists cycle with i % kArtists, so main expects ArtistClock to hold exactly this many entries
// after LoadMusik.
constexpr int kArtists = 3000;

// Same layout as the load-all station, plus an empty file on disk for each song, the main server
// code in the ops file, no covers and no play-overs.
void makeStation(const QString& root)
{
    Station station(root);
    station.initialise();
    const QString music = root + QStringLiteral("/music");
    QDir().mkpath(music);
    ServerRecord srv{QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(), music, 0};
    QByteArray file;
    slotfile::join({srv.toBytes()}, file, nullptr);
    writeFileAtomically(station.folder().serversFile(), file);
    clGeneros c;
    for (int g = 0; g < kGenres; ++g)
        c.Agregar(QStringLiteral("Genre %1").arg(g), QString(), 0, 0, 0);
    c.Salvar(station.folder().catalogueFile(QStringLiteral("Srv-01")));
    // The ops file is loaded before it is saved, so that only MainServerCode differs from what it
    // held.
    Settings s;
    LoadOps(s, station.folder().opsFile());
    s.MainServerCode = QStringLiteral("Srv-01");
    SaveOps(s, station.folder().opsFile());

    QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-make"));
    sql.setDatabaseName(station.folder().dataFile(station.config().database.name));
    sql.open();
    sql.transaction();
    QSqlQuery ins(sql);
    ins.prepare(QStringLiteral(
        "INSERT INTO Musik (Id, Tema, Artista, Duracion, Cod_Gen, Server, Nom_Fisico, Canales, "
        "Freq, BitRate, Intro, Outro, Pisador) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < kAudios; ++i) {
        const QString name = QStringLiteral("Artist %1 - Song title number %2.mp3").arg(i % kArtists).arg(i);
        ins.addBindValue(QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0')).toUpper());
        ins.addBindValue(QStringLiteral("Song title number %1").arg(i));
        ins.addBindValue(QStringLiteral("Artist %1").arg(i % kArtists));
        // Durations cycle from 150 to 299 seconds.
        ins.addBindValue(150 + i % 150);
        ins.addBindValue(QStringLiteral("M%1").arg(1 + i % kGenres, 5, 10, QLatin1Char('0')));
        ins.addBindValue(QStringLiteral("Srv-01"));
        ins.addBindValue(name);
        ins.addBindValue(QStringLiteral("Joint Stereo"));
        ins.addBindValue(QStringLiteral("44100"));
        ins.addBindValue(QStringLiteral("128"));
        ins.addBindValue(i % 20);
        ins.addBindValue(0);
        ins.addBindValue(QVariant(QMetaType(QMetaType::QString)));
        ins.exec();
        // O_CREAT makes an empty file if the name is absent, and the descriptor is closed at once;
        // a failed open is ignored.
        const int fd =
            ::open(QFile::encodeName(music + QLatin1Char('/') + name).constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    // The handles are dropped before removeDatabase so that the named connection is no longer in
    // use.
    sql.commit();
    ins = QSqlQuery();
    sql.close();
    sql = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-make"));
}

// The statement LoadMusik runs, every value read into a string, nothing else.
qint64 bareRead(const Station& station)
{
    // The timer starts before the connection is added and opened, so the yardstick includes setup
    // as well as the read.
    QElapsedTimer t;
    t.start();
    qint64 chars = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-bare"));
        db.setDatabaseName(station.folder().dataFile(station.config().database.name));
        db.open();
        QStringList alternatives;
        for (int g = 0; g < kGenres; ++g)
            alternatives << QStringLiteral("Cod_Gen = ?");
        QSqlQuery q(db);
        // Forward-only stops QSqlQuery from caching the rows it has already passed for backward
        // scrolling.
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT Artista, Nom_Fisico FROM Musik WHERE (%1) AND Server = ?")
                      .arg(alternatives.join(QStringLiteral(" OR "))));
        // Bind order must match the placeholders: the 50 genre codes first, then the server.
        for (int g = 0; g < kGenres; ++g)
            q.addBindValue(QStringLiteral("M%1").arg(1 + g, 5, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("Srv-01"));
        q.exec();
        while (q.next())
            chars += q.value(0).toString().size() + q.value(1).toString().size();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-bare"));
    // The sum is never reported; the conversions to string are the work being measured.
    Q_UNUSED(chars);
    return t.nsecsElapsed();
}

// Sorts a copy and takes index size/2, the upper middle for even sizes: five samples give the
// third smallest, 300 give index 150. The vector must not be empty.
double median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return double(v[v.size() / 2]);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    makeStation(dir.path());

    // The clock stays at 06:00 except where the break loop advances it.
    ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(6, 0)));
    Station station(dir.path(), &clock);
    station.LoadAll();
    RandomSource random(1);
    MusicList list;
    BreakBuilder builder(station, list, random);
    builder.start();

    std::vector<qint64> loads, bares;
    // Each round runs the bare read just before LoadMusik, so both see a similar cache; five
    // samples of each feed the medians.
    for (int round = 0; round < 5; ++round) {
        bares.push_back(bareRead(station));
        QElapsedTimer t;
        t.start();
        builder.LoadMusik();
        loads.push_back(t.nsecsElapsed());
    }
    // ArtistClock is read after the last LoadMusik; with 3000 artists cycling, a correct load
    // yields exactly kArtists.
    const int artists = int(builder.state().ArtistClock.size());

    std::vector<qint64> breaks;
    int rows = 0;
    for (int i = 0; i < 300; ++i) {
        // The list is cleared before each break, so list.count() adds only that break's rows to
        // the total.
        list.clear();
        QElapsedTimer t;
        t.start();
        builder.BuildBreak(60);
        breaks.push_back(t.nsecsElapsed());
        rows += list.count();
        // The clock moves on an hour outside the timed span, so every break is built at a new
        // hour.
        clock.advanceMs(60 * 60 * 1000);
    }
    const double breakMs = median(breaks) / 1e6;
    const double ratio = median(loads) / median(bares);
    // rows / 300 is an integer average per break.
    out << "BuildBreak(60) on " << kAudios << " songs: median " << QString::number(breakMs, 'f', 2) << " ms, "
        << rows / 300 << " rows a break (target < 5 ms)\n";
    out << "LoadMusik: " << artists << " artists in " << QString::number(median(loads) / 1e6, 'f', 1)
        << " ms; bare QtSql read " << QString::number(median(bares) / 1e6, 'f', 1) << " ms; ratio "
        << QString::number(ratio, 'f', 2) << " (target <= 1.50)\n";
    // The exit code is 0 only when the artist count, the break time and the load ratio all meet
    // their targets.
    return artists == kArtists && breakMs < 5.0 && ratio <= 1.5 ? 0 : 1;
}
