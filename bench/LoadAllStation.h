/*
 * Builds a complete station under root for the load benchmarks: it initialises the folder, writes
 * a servers file with one server and a catalogue of 50 genres, then fills the Musik and Imgs
 * tables straight through QtSql rather than through the library's own store. Every row is inserted
 * with the same two prepared statements inside a single transaction, which is committed once at
 * the end.
 */
#pragma once
// The station bench_loadall loads (and bench_library rebuilds): 100,000 music audios in 50 genres
// of one server, half of them with a cover, a seventh with a play-over.
#include "library/GenreCatalog.h"
#include "station/Station.h"
#include "storage/RecordCodec.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace kelvaro::bench {

// Row count; each loop index i also derives the row's id, artist, genre and the other cycling
// values below.
constexpr int kAudios = 100000;
constexpr int kGenres = 50;

inline void makeStation(const QString& root)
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
        // The index is written as eight zero-padded hex digits and upper-cased, so i = 255 gives
        // "M-000000FF".
        const QString id = QStringLiteral("M-%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
        ins.addBindValue(id);
        ins.addBindValue(QStringLiteral("Song title number %1").arg(i));
        ins.addBindValue(QStringLiteral("Artist %1").arg(i % 3000));
        ins.addBindValue(120 + i % 300);
        // Genre codes cycle from M00001 to M00050, one per genre index plus one; i = 49 gives
        // "M00050".
        ins.addBindValue(QStringLiteral("M%1").arg(1 + i % kGenres, 5, 10, QLatin1Char('0')));
        ins.addBindValue(QStringLiteral("Srv-01"));
        ins.addBindValue(QStringLiteral("Artist %1 - Song title number %2.mp3").arg(i % 3000).arg(i));
        ins.addBindValue(QLatin1String(modes[i % 3]));
        ins.addBindValue(QStringLiteral("44100"));
        ins.addBindValue(QStringLiteral("128"));
        ins.addBindValue(i % 20);
        ins.addBindValue(i % 10);
        // A null string QVariant binds SQL NULL; only multiples of 7 get "over.mp3", which is
        // 14,286 of the 100,000 rows.
        ins.addBindValue(i % 7 ? QVariant(QMetaType(QMetaType::QString))
                               : QVariant(QStringLiteral("over.mp3")));
        ins.exec();
        // Only even rows get a cover row, which makes 50,000 Imgs rows keyed by the same id.
        if (i % 2 == 0) {
            cover.addBindValue(id);
            cover.addBindValue(QStringLiteral("cover-%1.jpg").arg(i));
            cover.exec();
        }
    }
    sql.commit();
    // The queries and the database handle are released before removeDatabase, since Qt warns
    // about, and cuts off, a connection still in use.
    ins = QSqlQuery();
    cover = QSqlQuery();
    sql.close();
    sql = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-make"));
}

} // namespace kelvaro::bench
