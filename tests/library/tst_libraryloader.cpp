/*
 * Checks how the station's library of servers, genres and audios is filled from the server list,
 * each server's genre catalogue and the library database. Each test builds a TestStation, writes
 * servers, catalogues and rows through LibraryStore, then calls LoadAll and inspects the resulting
 * clsBiblio. A ReadDamage passed to LoadAll collects one note per row or column it could not use,
 * while the rows after a bad one still load. Loading one genre with LibraryLoader::LoadGenreAudios
 * is compared against the bulk load and against reloading. Some cases behave differently on SQLite
 * and PostgreSQL and branch or skip on onPostgres().
 */
#include "TestStation.h"

#include "library/LibraryLoader.h"
#include "library/LibraryStore.h"
#include "storage/LibraryDb.h"

#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {

// The Name is derived from the code, e.g. "Srv-01" gives "Srv-01 name", so no test needs to spell
// it out.
ServerRecord server(const QString& code, const QString& path)
{
    ServerRecord r;
    r.Code = code;
    r.Name = code + QStringLiteral(" name");
    r.Path = path;
    return r;
}

// Two servers whose catalogues both hold M00001; Srv-01 also has a jingle genre S00002.
void buildStation(const TestStation& t)
{
    t.writeServers({server(QStringLiteral("Srv-01"), QStringLiteral("/music/one")),
                    server(QStringLiteral("Srv-02"), QStringLiteral("/music/two"))});
    // Catalogue entries are name and type. Codes follow record order and type, as
    // catalogueCodesFollowRecordOrder checks: Rock at position 1 with type 0 becomes M00001, and
    // IDs at position 2 with type 2 becomes S00002.
    t.writeCatalogue(QStringLiteral("Srv-01"), {{QStringLiteral("Rock"), 0}, {QStringLiteral("IDs"), 2}});
    t.writeCatalogue(QStringLiteral("Srv-02"), {{QStringLiteral("Jazz"), 0}});
    // This is the same database that LoadAll reads later, so every row inserted here is what the
    // loader sees.
    LibraryDb db(StationFolder(t.root()), t.config());
    QVERIFY(db.create());
    // All three music rows share genre M00001: two are on Srv-01 and one on Srv-02. The same genre
    // code therefore has to produce separate audio lists per server.
    QVERIFY(LibraryStore(db).insertMusic(
        kelvaro::test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"),
                                QStringLiteral("Srv-01"), QStringLiteral("Queen"))));
    QVERIFY(LibraryStore(db).insertMusic(
        kelvaro::test::musicRow(QStringLiteral("M-00000002"), QStringLiteral("M00001"),
                                QStringLiteral("Srv-01"), QStringLiteral("Muse"))));
    QVERIFY(LibraryStore(db).insertMusic(
        kelvaro::test::musicRow(QStringLiteral("M-00000003"), QStringLiteral("M00001"),
                                QStringLiteral("Srv-02"), QStringLiteral("Miles Davis"))));
    // Only M-00000002 gets a cover, so M-00000001 must come back with an empty Cover.
    QVERIFY(LibraryStore(db).insertCover(QStringLiteral("M-00000002"), QStringLiteral("muse.jpg")));
    // Sets title, artist, intro 12, outro 8 and play-over hey.mp3 for the Queen row;
    // loadsEveryServerGenreAndAudio asserts each of these values.
    QVERIFY(LibraryStore(db).updateMusicProperties(
        QStringLiteral("M-00000001"), QStringLiteral("Bohemian Rhapsody"), QStringLiteral("Queen"), 12, 8,
        QStringLiteral("hey.mp3")));
    // The jingle goes into the clip store for GenreType::Jingle under Srv-01 and genre S00002, not
    // into Musik, which lets droppedColumnIsNamedOnce show that it loads independently.
    QVERIFY(LibraryStore(db).insertClip(
        GenreType::Jingle, {QStringLiteral("S-00000001"), QStringLiteral("Station ID"), 5,
                            QStringLiteral("id.mp3"), QStringLiteral("Srv-01"), QStringLiteral("S00002")}));
}

} // namespace

class TestLibraryLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsEveryServerGenreAndAudio()
    {
        TestStation t;
        buildStation(t);
        auto station = t.station();
        station->LoadAll();
        clsBiblio& b = *station->Biblio;
        QCOMPARE(b.CountServer(), 2);
        QCOMPARE(b.Item(QStringLiteral("Srv-01"))->SrvPath, QStringLiteral("/music/one"));

        const clsAudios& one =
            b.Item(QStringLiteral("Srv-01"))->GensInSrv.Item(QStringLiteral("M00001"))->AudiosInGen;
        const clsAudios& two =
            b.Item(QStringLiteral("Srv-02"))->GensInSrv.Item(QStringLiteral("M00001"))->AudiosInGen;
        QCOMPARE(one.Count(), 2);
        QCOMPARE(two.Count(), 1);
        // Item takes a 1-based position as well as an id string; the single Srv-02 audio is at
        // position 1.
        QCOMPARE(two.Item(1)->Artist, QStringLiteral("Miles Davis"));

        const clsAudio* queen = one.Item(QStringLiteral("M-00000001"));
        QCOMPARE(queen->Title, QStringLiteral("Bohemian Rhapsody"));
        QCOMPARE(queen->Intro, 12);
        QCOMPARE(queen->Outro, 8);
        QCOMPARE(queen->PlayOver, QStringLiteral("hey.mp3"));
        // Seconds and Channels are not set by buildStation, so these values come from the
        // fixture's musicRow defaults read back through the loader.
        QCOMPARE(queen->Seconds, 180);
        QCOMPARE(queen->Channels, QStringLiteral("Joint Stereo"));
        // Path keeps the stored file name as it is, without the server folder prepended.
        QCOMPARE(queen->Path, QStringLiteral("M-00000001.mp3"));
        QVERIFY(queen->Cover.isEmpty());

        const clsAudio* muse = one.Item(QStringLiteral("M-00000002"));
        QVERIFY(muse->PlayOver.isEmpty()); // Null play-over
        // A stored cover name is resolved against the station root's Imgs folder: "muse.jpg"
        // becomes root + "/Imgs/muse.jpg".
        QCOMPARE(muse->Cover, t.root() + QStringLiteral("/Imgs/muse.jpg"));

        const clsAudios& ids =
            b.Item(QStringLiteral("Srv-01"))->GensInSrv.Item(QStringLiteral("S00002"))->AudiosInGen;
        QCOMPARE(ids.Count(), 1);
        // For clips, the clip's title lands in Artist, and its file and length land in Path and
        // Seconds.
        QCOMPARE(ids.Item(1)->Artist, QStringLiteral("Station ID"));
        QCOMPARE(ids.Item(1)->Path, QStringLiteral("id.mp3"));
        QCOMPARE(ids.Item(1)->Seconds, 5);
    }

    // A bad row costs only itself: it is named, the rows after it load.
    void badRowIsPassedOverAndNamed_data()
    {
        // Each row gives the SQL that damages M-00000001, a phrase the damage note's problem must
        // contain, and whether the case only applies on SQLite.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("sqliteOnly");
        QTest::newRow("Null artist") << "UPDATE Musik SET Artista = NULL WHERE Id = 'M-00000001'"
                                     << "its Artista is Null" << false;
        QTest::newRow("Null file") << "UPDATE Musik SET Nom_Fisico = NULL WHERE Id = 'M-00000001'"
                                   << "its Nom_Fisico is Null" << false;
        // SQLite stores the text 'three' in the integer column, but PostgreSQL refuses it, so this
        // row is skipped there.
        QTest::newRow("text for a length") << "UPDATE Musik SET Duracion = 'three' WHERE Id = 'M-00000001'"
                                           << "its Duracion is Null or no number" << true;
        // A file name that climbs out of the server's folder is treated like any other bad value:
        // the row is passed over and named.
        QTest::newRow("file outside the folder")
            << "UPDATE Musik SET Nom_Fisico = '../../etc/passwd' WHERE Id = 'M-00000001'"
            << "leaves the server's folder" << false;
    }
    void badRowIsPassedOverAndNamed()
    {
        QFETCH(QString, statement);
        QFETCH(QString, named);
        QFETCH(bool, sqliteOnly);
        TestStation t;
        if (sqliteOnly && t.onPostgres())
            QSKIP("PostgreSQL keeps a whole-number column whole");
        buildStation(t);
        // The damage is applied after buildStation and before the station is created, so the
        // loader meets it on its first read.
        QVERIFY(t.sql({statement}));
        auto station = t.station();
        ReadDamage damage;
        station->LoadAll(nullptr, &damage);
        const clsAudios& one = station->Biblio->Item(QStringLiteral("Srv-01"))
                                   ->GensInSrv.Item(QStringLiteral("M00001"))
                                   ->AudiosInGen;
        // Of the two Srv-01 M00001 rows, only the damaged one is dropped: the count falls from 2
        // to 1 and position 1 holds the following row.
        QCOMPARE(one.Count(), 1);
        QCOMPARE(one.Item(1)->Id, QStringLiteral("M-00000002")); // the row after the bad one
        QCOMPARE(damage.notes().size(), 1);
        const DamageNote& note = damage.notes().first();
        // The note locates the fault by table and by the row's Id, and anyPassedOver reports that
        // something was dropped.
        QVERIFY2(note.source.startsWith(QStringLiteral("table Musik")), qPrintable(note.source));
        QCOMPARE(note.place, QStringLiteral("row M-00000001"));
        QVERIFY2(note.problem.contains(named), qPrintable(note.problem));
        QVERIFY(damage.anyPassedOver());
    }

    // A missing column would make every Musik row unusable, yet exactly one note is expected, so
    // the loader reports the column once rather than once per row.
    void droppedColumnIsNamedOnce()
    {
        TestStation t;
        buildStation(t);
        QVERIFY(t.sql({QStringLiteral("ALTER TABLE Musik DROP COLUMN Canales")}));
        auto station = t.station();
        ReadDamage damage;
        station->LoadAll(nullptr, &damage);
        QCOMPARE(damage.notes().size(), 1);
        QVERIFY2(damage.notes().first().problem.contains(QStringLiteral("column Canales is missing")),
                 qPrintable(damage.notes().first().toString()));
        // The jingles' table is whole: they load.
        QCOMPARE(station->Biblio->Item(QStringLiteral("Srv-01"))
                     ->GensInSrv.Item(QStringLiteral("S00002"))
                     ->AudiosInGen.Count(),
                 1);
    }

    // A server path without a leading slash is joined to the station root: "music/one" becomes
    // root + "/music/one".
    void relativeServerFolderIsTheStationsOwn()
    {
        TestStation t;
        buildStation(t);
        t.writeServers({server(QStringLiteral("Srv-01"), QStringLiteral("music/one"))});
        auto station = t.station();
        station->LoadAll();
        QCOMPARE(station->Biblio->Item(QStringLiteral("Srv-01"))->SrvPath,
                 t.root() + QStringLiteral("/music/one"));
    }

    // Checks that LoadAll and LoadGenreAudios, called one genre at a time, produce the same audios
    // in the same order with the same Cover and Freq values.
    void bulkLoadMatchesLoadingGenreByGenre()
    {
        TestStation t;
        buildStation(t);
        {
            LibraryDb db(StationFolder(t.root()), t.config());
            QVERIFY(db.create());
            // For i from 10 to 39, the id is M-000000i, an odd i goes to Srv-01 and an even i to
            // Srv-02, and i divisible by 3 goes to M00003, otherwise M00001. For example, 33 is
            // odd and divisible by 3, so it lands in Srv-01 M00003.
            for (int i = 10; i < 40; ++i) // interleave the genres of both servers
                QVERIFY(LibraryStore(db).insertMusic(
                    kelvaro::test::musicRow(QStringLiteral("M-000000%1").arg(i),
                                            i % 3 ? QStringLiteral("M00001") : QStringLiteral("M00003"),
                                            i % 2 ? QStringLiteral("Srv-01") : QStringLiteral("Srv-02"),
                                            QStringLiteral("A%1").arg(i % 4))));
            // Row 25 (Srv-01, M00001) gets a Null Freq and should be passed over. Row 13 gets a
            // cover row with a Null file and row 17 gets x.png, which covers both cover cases.
            QVERIFY(t.sql({QStringLiteral("UPDATE Musik SET Freq = NULL WHERE Id = 'M-00000025'"),
                           QStringLiteral("INSERT INTO Imgs VALUES ('M-00000013', NULL)"),
                           QStringLiteral("INSERT INTO Imgs VALUES ('M-00000017', 'x.png')")}));
        }
        // Adding Pop at position 3 gives Srv-01 a genre M00003 for the rows above. Srv-02's
        // catalogue holds only Jazz (M00001), so its M00003 rows have no genre to land in.
        t.writeCatalogue(
            QStringLiteral("Srv-01"),
            {{QStringLiteral("Rock"), 0}, {QStringLiteral("IDs"), 2}, {QStringLiteral("Pop"), 0}});
        auto station = t.station();
        station->LoadAll();
        const clsBiblio& bulk = *station->Biblio;

        StationFolder folder(t.root());
        LibraryDb db(folder, t.config());
        QVERIFY(db.create());
        // The loader uses its own database object, so the per-genre path reads independently of
        // the station's bulk load.
        LibraryLoader loader(folder, db);
        clsBiblio single;
        int audios = 0;
        // For each server and genre of the bulk result, `single` is rebuilt with just that server
        // and genre, one genre is loaded, and the two lists are compared position by position,
        // starting at 1.
        for (const clsSrv& srv : bulk) {
            single.AddServer(srv.SrvName, srv.SrvPath);
            for (const clsGenre& g : srv.GensInSrv) {
                single.Item(srv.SrvName)->GensInSrv.AddGen(g.GenName);
                loader.LoadGenreAudios(single, g.GenName, srv.SrvName);
                const clsAudios& a = g.AudiosInGen;
                const clsAudios& b = single.Item(srv.SrvName)->GensInSrv.Item(g.GenName)->AudiosInGen;
                QCOMPARE(a.Count(), b.Count());
                for (int i = 1; i <= a.Count(); ++i) {
                    QCOMPARE(a.Item(i)->Id, b.Item(i)->Id);
                    QCOMPARE(a.Item(i)->Artist, b.Item(i)->Artist);
                    QCOMPARE(a.Item(i)->Cover, b.Item(i)->Cover);
                    QCOMPARE(a.Item(i)->Freq, b.Item(i)->Freq);
                    ++audios;
                }
            }
        }
        // Srv-01 M00001 passes over M-00000025 (Null Freq) and loads what follows; M00003 of
        // Srv-01 loads whole.
        const clsAudios& rock =
            bulk.Item(QStringLiteral("Srv-01"))->GensInSrv.Item(QStringLiteral("M00001"))->AudiosInGen;
        QVERIFY(!rock.Item(QStringLiteral("M-00000025")));
        // Row 37 is the highest odd i not divisible by 3, so it must be the last Srv-01 M00001
        // audio, which shows the rows after the skipped row 25 still load.
        QCOMPARE(rock.Item(rock.Count())->Id, QStringLiteral("M-00000037"));
        QCOMPARE(
            bulk.findAudio(QStringLiteral("Srv-01"), QStringLiteral("M00003"), QStringLiteral("M-00000033"))
                ->Seconds,
            180);
        QCOMPARE(
            bulk.findAudio(QStringLiteral("Srv-01"), QStringLiteral("M00001"), QStringLiteral("M-00000017"))
                ->Cover,
            t.root() + QStringLiteral("/Imgs/x.png"));
        QVERIFY(
            bulk.findAudio(QStringLiteral("Srv-01"), QStringLiteral("M00001"), QStringLiteral("M-00000013"))
                ->Cover.isEmpty());
        // This keeps the comparison from passing trivially when both sides turn out empty.
        QVERIFY(audios > 20);
    }

    void unreadableDatabaseLeavesGenresEmpty()
    {
        TestStation t;
        buildStation(t);
        // PostgreSQL is pointed at a database name the server lacks; SQLite gets its database file
        // overwritten with 8192 bytes of 'x'.
        if (t.onPostgres()) { // a library the server does not have
            StationConfig c = t.config();
            c.database.name = QStringLiteral("no_such_library");
            QVERIFY(c.writeDatabase(StationFolder(t.root())));
        } else {
            t.writeFile(QStringLiteral("data/kelvaro.db"), QByteArray(8192, 'x'));
        }
        auto station = t.station();
        station->LoadAll();
        // Servers and genres come from the files rather than the database, so both servers and
        // both Srv-01 genres remain, each with zero audios.
        QCOMPARE(station->Biblio->CountServer(), 2);
        const clsGenres& g = station->Biblio->Item(QStringLiteral("Srv-01"))->GensInSrv;
        QCOMPARE(g.CountGens(), 2);
        for (const clsGenre& genre : g)
            QCOMPARE(genre.AudiosInGen.Count(), 0);
    }

    void serverWithoutCatalogueHasNoGenres()
    {
        // buildStation is not called, so Srv-05 has no catalogue file.
        TestStation t;
        t.writeServers({server(QStringLiteral("Srv-05"), QStringLiteral("/x"))});
        auto station = t.station();
        station->LoadAll();
        QCOMPARE(station->Biblio->CountServer(), 1);
        QCOMPARE(station->Biblio->Item(QStringLiteral("Srv-05"))->GensInSrv.CountGens(), 0);
    }

    void reloadingOneGenreReplacesItsAudios()
    {
        TestStation t;
        buildStation(t);
        auto station = t.station();
        station->LoadAll();
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // The new row is added after LoadAll, so only the genre reload below can pick it up.
        QVERIFY(LibraryStore(db).insertMusic(
            kelvaro::test::musicRow(QStringLiteral("M-00000009"), QStringLiteral("M00001"),
                                    QStringLiteral("Srv-01"), QStringLiteral("Blur"))));
        LibraryLoader loader(station->folder(), db);
        // The genre already held 2 audios; after the reload it holds 3, not 5, because the reload
        // replaces the list instead of appending to it.
        QVERIFY(loader.LoadGenreAudios(*station->Biblio, QStringLiteral("M00001"), QStringLiteral("Srv-01")));
        QCOMPARE(station->Biblio->Item(QStringLiteral("Srv-01"))
                     ->GensInSrv.Item(QStringLiteral("M00001"))
                     ->AudiosInGen.Count(),
                 3);
        // Missing server or genre: passed over.
        QVERIFY(loader.LoadGenreAudios(*station->Biblio, QStringLiteral("M00001"), QStringLiteral("Srv-09")));
        // An unknown genre, like the unknown server above, still returns true.
        QVERIFY(loader.LoadGenreAudios(*station->Biblio, QStringLiteral("M00042"), QStringLiteral("Srv-01")));
    }
};

QTEST_GUILESS_MAIN(TestLibraryLoader)
#include "tst_libraryloader.moc"
