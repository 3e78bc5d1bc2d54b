/*
 * Exercises LibraryDb and the stores built on it (UserStore, LibraryStore, LoudnessStore,
 * TagStore, WeatherStore) against a TestStation, which runs on an SQLite file or on PostgreSQL as
 * t.onPostgres() reports. Each slot makes a fresh station, calls create() or open() on a
 * LibraryDb, then wraps that one object in short-lived store values for every statement. Reads
 * return std::optional lists: empty on failure with the error text filled, and an empty list when
 * nothing matched. The music() and ids() helpers build rows and reduce read results to comparable
 * id lists.
 */
#include "PostgresServer.h"
#include "TestStation.h"

#include "library/LibraryStore.h"
#include "library/LoudnessStore.h"
#include "library/TagStore.h"
#include "storage/LibraryDb.h"
#include "storage/LibrarySchema.h"
#include "storage/PasswordHash.h"
#include "users/UserStore.h"
#include "weather/WeatherStore.h"

#include <QSqlQuery>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
// Starts from test::musicRow with artist "Artist", then pads the title so trimming can be checked.
// For id "M-1" the title goes in as " Title M-1 " and is read back as "Title M-1".
NewMusicRow music(const QString& id, const QString& genre, const QString& server)
{
    NewMusicRow r = kelvaro::test::musicRow(id, genre, server, QStringLiteral("Artist"));
    r.Tema = QStringLiteral(" Title ") + id; // blanks around: trimmed on insert
    return r;
}
// The ids of a read's rows, sorted; "failed" when the read failed.
template <class Row> QStringList ids(const std::optional<QList<Row>>& rows)
{
    // A failed read maps to the single entry "failed", so a comparison against expected ids fails
    // visibly instead of looking like an empty result. A null id shows as "null", and the sort
    // makes comparisons independent of the order rows come back in.
    if (!rows)
        return {QStringLiteral("failed")};
    QStringList out;
    for (const Row& r : *rows)
        out.append(r.Id.value_or(QStringLiteral("null")));
    out.sort();
    return out;
}
} // namespace

class TestLibraryDb : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // On SQLite create() makes data/kelvaro.db; on PostgreSQL no such file may appear. Table names
    // are matched without regard to case, so the check holds whatever case the backend reports.
    void schemaAndSeedOnCreate()
    {
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QString error;
        QVERIFY2(db.create(&error), qPrintable(error));
        QCOMPARE(QFile::exists(t.file(QStringLiteral("data/kelvaro.db"))), !t.onPostgres());
        const QStringList tables = t.databaseTables();
        for (const char* name : {"Musik", "Comercial", "Jingles", "Otros", "Imgs", "Usrs",
                                 "tblWeatherCountry", "tblWeatherCity"})
            QVERIFY2(tables.contains(QLatin1String(name), Qt::CaseInsensitive), name);

        // create() seeds exactly one user, "user", with Todas set. The stored hash must not hold
        // the password as plain text, and the lookup trims the blanks around the given id.
        const QList<UserRow> users = UserStore(db).selectAllUsers().value();
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].Id, QStringLiteral("user"));
        QVERIFY(users[0].Todas);
        QVERIFY(!users[0].PassHash.contains(QLatin1String("40917263"))); // stored hashed
        QVERIFY(UserStore(db).findUserByCredentials(QStringLiteral("  user "), QStringLiteral("40917263")));
        QVERIFY(!UserStore(db).findUserByCredentials(QStringLiteral("user"), QStringLiteral("wrong")));

        // Weather data is seeded too. Each city row has three fields, and the first is at most 9
        // characters long.
        QVERIFY(!WeatherStore(db).weatherCountries().value().isEmpty());
        const QList<QStringList> cities = WeatherStore(db).weatherCities().value();
        QVERIFY(!cities.isEmpty());
        QCOMPARE(cities[0].size(), 3);
        QVERIFY(cities[0][0].size() <= 9);
    }

    void reopeningKeepsData()
    {
        // The inner scope destroys the first LibraryDb before the second opens the same station,
        // so the count of 2 (the seeded user plus "ana") can only come from stored data.
        TestStation t;
        {
            LibraryDb db(StationFolder(t.root()), t.config());
            QVERIFY(db.create());
            QVERIFY(
                UserStore(db).insertUser(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("DJ")));
        }
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        QCOMPARE(UserStore(db).selectAllUsers().value().size(), 2);
    }

    void usersStatements()
    {
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // Apostrophes and quotes are data, never statement text.
        QVERIFY(UserStore(db).insertUser(QStringLiteral("o'neil"), QStringLiteral("x' OR '1'='1"),
                                         QStringLiteral("DJ")));
        // Logging in with the injection text as the password succeeds only because that text was
        // stored as the password itself. The shorter variant two lines down must fail.
        const auto u =
            UserStore(db).findUserByCredentials(QStringLiteral("o'neil"), QStringLiteral("x' OR '1'='1"));
        QVERIFY(u);
        // A newly inserted user gets nine zero flags as its Setting.
        QCOMPARE(u->Setting, QStringLiteral("0,0,0,0,0,0,0,0,0"));
        QVERIFY(
            !UserStore(db).findUserByCredentials(QStringLiteral("o'neil"), QStringLiteral("' OR '1'='1")));

        UserRow changed = *u;
        changed.Setting = QStringLiteral("1,1,0,0,1,0,1,0,1");
        changed.None = true;
        QVERIFY(UserStore(db).updateUserPermissions(changed));
        // After this delete only "o'neil" is left, carrying the permissions written just before.
        QVERIFY(UserStore(db).deleteUser(QStringLiteral("user    "))); // padded as the user list holds it
        const QList<UserRow> users = UserStore(db).selectAllUsers().value();
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0].Setting, QStringLiteral("1,1,0,0,1,0,1,0,1"));
        QVERIFY(users[0].None);
    }

    void musicIsSelectedByGenreAndServer()
    {
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        QVERIFY(LibraryStore(db).insertMusic(
            music(QStringLiteral("M-1"), QStringLiteral("M00001"), QStringLiteral("Srv-01"))));
        QVERIFY(LibraryStore(db).insertMusic(
            music(QStringLiteral("M-2"), QStringLiteral("M00002"), QStringLiteral("Srv-01"))));
        QVERIFY(LibraryStore(db).insertMusic(
            music(QStringLiteral("M-3"), QStringLiteral("M00001"), QStringLiteral("Srv-02"))));
        QVERIFY(LibraryStore(db).insertMusic(
            music(QStringLiteral("M-4"), QStringLiteral("M00003"), QStringLiteral("Srv-01"))));
        // Inserting a second row with id M-4 must fail, because ids are unique.
        QVERIFY(!LibraryStore(db).insertMusic(
            music(QStringLiteral("M-4"), QStringLiteral("M00003"), QStringLiteral("Srv-01"))));

        QCOMPARE(ids(LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01"))),
                 QStringList{QStringLiteral("M-1")});
        QCOMPARE(ids(LibraryStore(db).selectMusicOfGenres(
                     {QStringLiteral("M00001"), QStringLiteral("M00002")}, QStringLiteral("Srv-01"))),
                 (QStringList{QStringLiteral("M-1"), QStringLiteral("M-2")}));
        // An empty genre list gives an empty list rather than a failure; a failure would read as
        // "failed".
        QVERIFY(ids(LibraryStore(db).selectMusicOfGenres({}, QStringLiteral("Srv-01"))).isEmpty());

        const QList<StoredMusic> rows =
            LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01")).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].Tema, QStringLiteral("Title M-1")); // trimmed on insert
        // These values come from the row test::musicRow builds. Pisador was never set, so it reads
        // as nullopt.
        QCOMPARE(rows[0].Intro, 0);
        QCOMPARE(rows[0].Duracion, 180);
        QCOMPARE(rows[0].Canales, QStringLiteral("Joint Stereo"));
        QVERIFY(!rows[0].Pisador); // Null

        // The title holds apostrophes. The two numbers are the intro and outro, as
        // nullsAndEmptiesStayApart shows through Intro 1 and Outro 2.
        QVERIFY(LibraryStore(db).updateMusicProperties(QStringLiteral("M-1"), QStringLiteral("Rock'n'Roll"),
                                                       QStringLiteral("A"), 5, 7,
                                                       QStringLiteral("clip.mp3")));
        QVERIFY(LibraryStore(db).insertCover(QStringLiteral("M-1"), QStringLiteral("m1.jpg")));
        QCOMPARE(ids(LibraryStore(db).selectCoversOfGenre(QStringLiteral("M00001"))),
                 QStringList{QStringLiteral("M-1")});
        // The row for M-2 is found through its file name "M-2.mp3", after which genre M00002 holds
        // nothing.
        QVERIFY(LibraryStore(db).deleteMusicByFile(QStringLiteral("M-2.mp3")));
        QVERIFY(ids(LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00002"), QStringLiteral("Srv-01")))
                    .isEmpty());
    }

    // A batch of changes (an import) stands or falls together.
    void changesStandOrFallTogether()
    {
        // The duplicate insert fails inside the transaction. rollback() then also undoes M-1,
        // although that insert succeeded, so the genre reads empty.
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        QVERIFY(db.beginTransaction());
        QVERIFY(LibraryStore(db).insertMusic(
            music(QStringLiteral("M-1"), QStringLiteral("M00001"), QStringLiteral("Srv-01"))));
        QVERIFY(!LibraryStore(db).insertMusic(
            music(QStringLiteral("M-1"), QStringLiteral("M00001"), QStringLiteral("Srv-01"))));
        db.rollback();
        QVERIFY(LibraryStore(db)
                    .selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01"))
                    .value()
                    .isEmpty());
        QVERIFY(db.beginTransaction());
        for (const char* id : {"M-1", "M-2"})
            QVERIFY(LibraryStore(db).insertMusic(
                music(QLatin1String(id), QStringLiteral("M00001"), QStringLiteral("Srv-01"))));
        QVERIFY(db.commit());
        // A second LibraryDb on the same station sees both committed rows. This shows that
        // commit() reached the database, not just the first object's connection.
        LibraryDb other(StationFolder(t.root()), t.config());
        QVERIFY(other.open());
        QCOMPARE(LibraryStore(other)
                     .selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01"))
                     .value()
                     .size(),
                 2);
    }

    void clipStatements()
    {
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // One ClipRow is reused for all three types, with only Id and genre code changed. Each
        // type's rows are then read back only under that type.
        ClipRow c{QStringLiteral("C-1"),        QStringLiteral("Spot"),   30,
                  QStringLiteral("spot's.mp3"), QStringLiteral("Srv-01"), QStringLiteral("C00001")};
        QVERIFY(LibraryStore(db).insertClip(GenreType::Commercial, c));
        c.Id = QStringLiteral("S-1");
        c.CodGenero = QStringLiteral("S00002");
        QVERIFY(LibraryStore(db).insertClip(GenreType::Jingle, c));
        c.Id = QStringLiteral("V-1");
        c.CodGenero = QStringLiteral("V00003");
        QVERIFY(LibraryStore(db).insertClip(GenreType::Other, c));

        const QList<StoredClip> com =
            LibraryStore(db).selectClipsOfGenre(GenreType::Commercial, QStringLiteral("C00001")).value();
        QCOMPARE(com.size(), 1);
        // Descripcion is not among the six values given, so "Nada" is what insertClip stores for
        // it.
        QCOMPARE(com[0].Descripcion, QStringLiteral("Nada"));
        QCOMPARE(com[0].Nombre, QStringLiteral("Spot"));
        QCOMPARE(com[0].Duracion, 30);
        QCOMPARE(com[0].NomFisico, QStringLiteral("spot's.mp3"));
        QCOMPARE(ids(LibraryStore(db).selectClipsOfGenre(GenreType::Jingle, QStringLiteral("S00002"))),
                 QStringList{QStringLiteral("S-1")});
        QCOMPARE(ids(LibraryStore(db).selectPlayOverClips(GenreType::Other, QStringLiteral("V00003"))),
                 QStringList{QStringLiteral("V-1")});
        QCOMPARE(ids(LibraryStore(db).selectOthersOfServer(QStringLiteral("Srv-01"))),
                 QStringList{QStringLiteral("V-1")});
        QCOMPARE(ids(LibraryStore(db).selectCommercials()), QStringList{QStringLiteral("C-1")});
        // Only the jingle with that file name goes. The commercial with the same file name stays,
        // as the count of 1 below shows.
        QVERIFY(LibraryStore(db).deleteClipByFile(GenreType::Jingle, QStringLiteral("spot's.mp3")));
        QVERIFY(
            ids(LibraryStore(db).selectClipsOfGenre(GenreType::Jingle, QStringLiteral("S00002"))).isEmpty());
        QCOMPARE(ids(LibraryStore(db).selectCommercials()).size(), 1);

        // A read that fails gives nothing and says why: an empty read is no failure.
        LibraryDb closed(StationFolder(t.root()), t.config());
        QString error;
        // This object is neither opened nor created, so the read fails and returns no list.
        QVERIFY(!LibraryStore(closed).selectCommercials(&error));
        QVERIFY(!error.isEmpty());
    }

    // Only the station's initialisation makes a database: opening one that is gone, or that holds
    // no station tables, fails and leaves the folder as it was.
    void openNeverMakesADatabase_data()
    {
        // PostgreSQL has no file to be missing or empty, so it gets only the empty-database row.
        // SQLite gets both a missing file and a zero-byte file.
        QTest::addColumn<bool>("emptyFile");
        if (kelvaro::test::PostgresServer::wanted()) {
            QTest::newRow("empty database") << false;
            return;
        }
        QTest::newRow("missing") << false;
        QTest::newRow("empty file") << true;
    }
    void openNeverMakesADatabase()
    {
        QFETCH(bool, emptyFile);
        TestStation t;
        // The error must name what was tried (the database name on PostgreSQL, the file path on
        // SQLite) and point to "kelvaroctl init".
        const QString path =
            t.onPostgres() ? t.config().database.name : t.file(QStringLiteral("data/kelvaro.db"));
        if (emptyFile)
            t.writeFile(QStringLiteral("data/kelvaro.db"), {});
        LibraryDb db(StationFolder(t.root()), t.config());
        QString error;
        QVERIFY(!db.open(&error));
        QVERIFY2(error.contains(path) && error.contains(QLatin1String("kelvaroctl init")), qPrintable(error));
        if (t.onPostgres()) {
            QVERIFY(t.databaseTables().isEmpty()); // no tables, no seeded user
            return;
        }
        // open() must not create the file, and an empty file must stay at zero bytes.
        QCOMPARE(QFile::exists(path), emptyFile);
        if (emptyFile)
            QCOMPARE(QFileInfo(path).size(), 0); // no tables, no seeded user
    }

    // A database that holds another program's tables is never made a library; one that holds a
    // library (made by another station sharing it) is joined as it is.
    void createRefusesAnotherSchemaAndJoinsALibrary()
    {
        TestStation t;
        // A foreign table is planted before any library exists. create() must refuse, name that
        // table in its error, and leave the table list as it was.
        QVERIFY(t.sql({QStringLiteral("CREATE TABLE invoices (n INTEGER)")}));
        {
            LibraryDb db(StationFolder(t.root()), t.config());
            QString error;
            QVERIFY(!db.create(&error));
            QVERIFY2(error.contains(QLatin1String("invoices")), qPrintable(error));
        }
        QCOMPARE(t.databaseTables(), QStringList{QStringLiteral("invoices")});

        TestStation other;
        {
            LibraryDb first(StationFolder(other.root()), other.config());
            // The first station makes the library and adds "ana", at schema version 1. Creating
            // again on the same database later must join it, not seed it again.
            QVERIFY(first.create());
            QVERIFY(UserStore(first).insertUser(QStringLiteral("ana"), QStringLiteral("pw"),
                                                QStringLiteral("DJ")));
            QCOMPARE(first.schemaVersion(), 1);
        }
        LibraryDb joined(StationFolder(other.root()), other.config());
        QVERIFY(joined.create());
        QCOMPARE(UserStore(joined).selectAllUsers().value().size(), 2); // nothing seeded twice
        // rowCounts has one entry per schema table, with Musik first at zero rows and Usrs at two.
        const auto counts = joined.rowCounts().value();
        QCOMPARE(counts.size(), schema::tableNames().size());
        QCOMPARE(counts[0], (QPair<QString, qint64>{QStringLiteral("Musik"), 0}));
        QVERIFY(counts.contains(QPair<QString, qint64>{QStringLiteral("Usrs"), 2}));
    }

    // The texts a library holds come back as they went in: blanks at the end, every character
    // Windows-1252 has, texts longer than the column's declared width, empty texts apart from Null.
    void textsComeBackAsStored_data()
    {
        // Each row pushes a text through music, clip and user columns: trailing blanks that a
        // padded column type could drop, the Windows-1252 range, a text longer than the declared
        // width, an empty string, and quoting marks.
        QTest::addColumn<QString>("text");
        QTest::newRow("trailing blanks") << QStringLiteral("file name.mp3   ");
        QTest::newRow("Windows-1252") << QString::fromUtf8("Canción ñÑ €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ¡¿ÿ");
        QTest::newRow("wider than declared") << QStringLiteral("Srv-0123456789-0123456789");
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("quotes and backslash") << QStringLiteral("it's 'quoted' \\ \"");
    }
    void textsComeBackAsStored()
    {
        QFETCH(QString, text);
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // The text serves as the server, file name and channels of the music row. Reading by that
        // server shows that lookups match the text exactly, trailing blanks included.
        NewMusicRow row = music(QStringLiteral("M-1"), QStringLiteral("M00001"), text);
        row.Nom_Fisico = text;
        row.Canales = text;
        QString error;
        QVERIFY2(LibraryStore(db).insertMusic(row, &error), qPrintable(error));
        // The clip carries the text as its name, file name and server.
        QVERIFY(LibraryStore(db).insertClip(
            GenreType::Jingle, {QStringLiteral("S-1"), text, 7, text, text, QStringLiteral("S00001")}));
        QVERIFY2(UserStore(db).insertUser(QStringLiteral("u"), QStringLiteral("pw"), text, &error),
                 qPrintable(error));

        const QList<StoredMusic> rows =
            LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), text).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].Server, text);
        QCOMPARE(rows[0].Nom_Fisico, text);
        QCOMPARE(rows[0].Canales, text);
        QCOMPARE(rows[0].Duracion, 180);
        QVERIFY(!rows[0].Pisador);
        const QList<StoredClip> clips =
            LibraryStore(db).selectClipsOfGenre(GenreType::Jingle, QStringLiteral("S00001")).value();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips[0].Nombre, text);
        QCOMPARE(clips[0].NomFisico, text);
        const auto users = UserStore(db).selectAllUsers().value();
        QCOMPARE(users.size(), 2);
        // Users come back sorted by id.
        QCOMPARE(users[0].Cargo, text); // "u" sorts before "user"
        QVERIFY(UserStore(db).findUserByCredentials(QStringLiteral("u"), QStringLiteral("pw")));
        // The file name is found again whatever it holds.
        QVERIFY(LibraryStore(db).deleteMusicByFile(text));
        QVERIFY(LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), text).value().isEmpty());
    }

    // Rows copied in at once (PostgreSQL's COPY) are stored exactly as the same rows inserted,
    // whatever their texts hold; ids holding such texts are found among the taken ones.
    void copiedRowsAgreeWithInsertedOnes_data()
    {
        // The rows hold a null text, an empty one, and texts carrying COPY's escapes (backslash,
        // tab, newline, carriage return, \N, \.) and array syntax, so any escaping slip would
        // change what is stored.
        QTest::addColumn<QString>("text");
        QTest::newRow("Null") << QString();
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("trailing blanks") << QStringLiteral("file name.mp3   ");
        QTest::newRow("Windows-1252") << QString::fromUtf8("Canción ñÑ €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ¡¿ÿ");
        QTest::newRow("copy's own marks") << QStringLiteral("a\\tb\tc\nd\re\\N\\\\N \\.");
        QTest::newRow("array's own marks") << QStringLiteral("{\"a\", 'b'}, NULL");
    }
    void copiedRowsAgreeWithInsertedOnes()
    {
        QFETCH(QString, text);
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // M-1 goes in through the insert path. The same row is then copied as M-2 and as "M-" plus
        // the text; for the Null row that id is just "M-".
        NewMusicRow row = music(QStringLiteral("M-1"), QStringLiteral("M00001"), QStringLiteral("Srv-01"));
        row.Tema = row.Artista = row.Nom_Fisico = row.Canales = text;
        QString error;
        QVERIFY2(LibraryStore(db).insertMusicRows({row}, &error), qPrintable(error));
        const QString textId = QStringLiteral("M-") + text;
        QList<NewMusicRow> copied{row, row};
        copied[0].Id = QStringLiteral("M-2");
        copied[1].Id = textId;
        QVERIFY2(LibraryStore(db).copyMusicRows(copied, &error), qPrintable(error));
        const ClipRow clip{QStringLiteral("X-1"),   text, 7, text, QStringLiteral("Srv-01"),
                           QStringLiteral("S00001")};
        // For jingles and others alike, X-1 is inserted and X-2 is copied with the same texts, so
        // the two paths can be compared field by field below.
        for (const GenreType type : {GenreType::Jingle, GenreType::Other}) {
            ClipRow other = clip;
            other.Id = QStringLiteral("X-2");
            QVERIFY2(LibraryStore(db).insertClipRows(type, {clip}, &error), qPrintable(error));
            QVERIFY2(LibraryStore(db).copyClipRows(type, {other}, &error), qPrintable(error));
        }

        const StoredMusic inserted = LibraryStore(db).findMusic(QStringLiteral("M-1")).value();
        for (const QString& id : {QStringLiteral("M-2"), textId}) {
            StoredMusic m = LibraryStore(db).findMusic(id).value();
            QCOMPARE(m.Id, id);
            m.Id = inserted.Id;
            QCOMPARE(m.Tema, inserted.Tema);
            QCOMPARE(m.Artista, inserted.Artista);
            QCOMPARE(m.Nom_Fisico, inserted.Nom_Fisico);
            QCOMPARE(m.Canales, inserted.Canales);
            QCOMPARE(m.Duracion, inserted.Duracion);
            QCOMPARE(m.Intro, inserted.Intro);
            QVERIFY(!m.Pisador);
        }
        // Nulls survive as nulls and empty texts as empty ones: a null text reads back as nullopt,
        // never as "".
        QCOMPARE(inserted.Nom_Fisico, text.isNull() ? std::nullopt : std::optional<QString>(text));
        for (const GenreType type : {GenreType::Jingle, GenreType::Other}) {
            const StoredClip a = LibraryStore(db).findClip(type, QStringLiteral("X-1")).value();
            const StoredClip b = LibraryStore(db).findClip(type, QStringLiteral("X-2")).value();
            QCOMPARE(b.Nombre, a.Nombre);
            QCOMPARE(b.NomFisico, a.NomFisico);
            QCOMPARE(b.Descripcion, a.Descripcion);
            QCOMPARE(b.Duracion, 7);
        }
        // Only ids already stored come back. M-3 was never written, so it drops out.
        const auto taken = LibraryStore(db).takenAudioIds(
            GenreType::Music, {textId, QStringLiteral("M-3"), QStringLiteral("M-2")});
        QCOMPARE(taken, (QSet<QString>{textId, QStringLiteral("M-2")}));
    }

    // A copy that cannot take one of its rows writes none of them (behind a savepoint, on SQLite).
    void copyIsAllOrNothing()
    {
        // M-5 is stored first, so the 301st copied row clashes with it. The failed copy is undone
        // to the savepoint, the savepoint is released, and the 300 clean rows are copied again
        // inside the same transaction. After commit the genre holds 301 rows: M-5 plus the 300
        // copies.
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        QVERIFY(LibraryStore(db).insertMusic(
            music(QStringLiteral("M-5"), QStringLiteral("M00001"), QStringLiteral("Srv-01"))));
        QList<NewMusicRow> rows;
        for (int i = 0; i < 300; ++i) // a clash at the end, after several pieces of rows
            rows.append(
                music(QStringLiteral("M-A%1").arg(i), QStringLiteral("M00001"), QStringLiteral("Srv-01")));
        rows.append(music(QStringLiteral("M-5"), QStringLiteral("M00001"), QStringLiteral("Srv-01")));
        QVERIFY(db.beginTransaction() && db.savepoint());
        QString error;
        QVERIFY(!LibraryStore(db).copyMusicRows(rows, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(db.rollbackToSavepoint() && db.releaseSavepoint());
        rows.removeLast();
        QVERIFY2(LibraryStore(db).copyMusicRows(rows, &error), qPrintable(error)); // the connection goes on
        QVERIFY(db.commit());
        QCOMPARE(LibraryStore(db).countAudiosOfGenre(GenreType::Music, QStringLiteral("M00001"),
                                                     QStringLiteral("Srv-01")),
                 301);
    }

    // Nulls read as nothing, empty texts as empty: a play-over taken away, a cover row without a
    // file, yes/no columns.
    void nullsAndEmptiesStayApart()
    {
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        for (const char* id : {"M-1", "M-2"})
            QVERIFY(LibraryStore(db).insertMusic(
                music(QLatin1String(id), QStringLiteral("M00001"), QStringLiteral("Srv-01"))));
        // Giving M-2 an empty play-over makes an empty text, while M-1 keeps its null. The raw SQL
        // then stores a cover row whose file is NULL.
        QVERIFY(LibraryStore(db).updateMusicProperties(QStringLiteral("M-2"), QStringLiteral("T"),
                                                       QStringLiteral("A"), 1, 2,
                                                       QString(QLatin1String(""))));
        QVERIFY(t.sql({QStringLiteral("INSERT INTO Imgs (Id, NomFisico) VALUES ('M-1', NULL)")}));
        const QList<StoredMusic> rows =
            LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01")).value();
        QCOMPARE(rows.size(), 2);
        // Rows come in id order, so [0] is M-1 (null play-over) and [1] is M-2 (empty play-over,
        // intro 1, outro 2).
        QVERIFY(!rows[0].Pisador);
        QCOMPARE(rows[1].Pisador, QString(QLatin1String("")));
        QCOMPARE(rows[1].Intro, 1);
        QCOMPARE(rows[1].Outro, 2);
        const QList<StoredCover> covers =
            LibraryStore(db).selectCoversOfGenre(QStringLiteral("M00001")).value();
        QCOMPARE(covers.size(), 1);
        QCOMPARE(covers[0].Id, QStringLiteral("M-1"));
        QVERIFY(!covers[0].NomFisico);
        const QList<UserRow> users = UserStore(db).selectAllUsers().value();
        // The seeded user's yes/no columns read as true and false, not as null.
        QCOMPARE(users[0].Todas, true);
        QCOMPARE(users[0].None, false);
    }

    // Rows come by id, compared byte by byte, whatever the order they were written or changed in
    // (and whatever the PostgreSQL server's own collation).
    void rowsComeInIdOrder()
    {
        TestStation t;
        // On PostgreSQL this first checks that the test database uses the ICU provider ("i"), so a
        // byte-order result cannot come from the server's collation. The query, the connection and
        // the handle are all released before removeDatabase, which Qt expects to find no
        // connection still in use.
        if (t.onPostgres()) { // the test server's databases sort by ICU's English rules
            QSqlDatabase raw = t.openConnection(QStringLiteral("provider"));
            QSqlQuery q(raw);
            QVERIFY(q.exec(QStringLiteral(
                        "SELECT datlocprovider FROM pg_database WHERE datname = current_database()")) &&
                    q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("i"));
            q = QSqlQuery();
            raw.close();
            raw = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("provider"));
        }
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        const QStringList written{QStringLiteral("M-0000000a"), QStringLiteral("M-00000009"),
                                  QStringLiteral("M-0000000B"), QStringLiteral("M_00000001"),
                                  QStringLiteral("M-00000010")};
        for (const QString& id : written)
            QVERIFY(
                LibraryStore(db).insertMusic(music(id, QStringLiteral("M00001"), QStringLiteral("Srv-01"))));
        QVERIFY(LibraryStore(db).updateMusicProperties(QStringLiteral("M-00000009"), QStringLiteral("T"),
                                                       QStringLiteral("A"), 0, 0, QStringLiteral("p.mp3")));
        // This is byte order. '-' (0x2D) comes before '_' (0x5F), and '9' < 'B' < 'a' at the last
        // place. "M-0000000a" comes before "M-00000010" because they differ at the ninth
        // character, '0' against '1'. Updating M-00000009 does not move it.
        const QStringList expected{QStringLiteral("M-00000009"), QStringLiteral("M-0000000B"),
                                   QStringLiteral("M-0000000a"), QStringLiteral("M-00000010"),
                                   QStringLiteral("M_00000001")};
        QStringList read;
        const QList<StoredMusic> rows =
            LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), QStringLiteral("Srv-01")).value();
        for (const StoredMusic& r : rows)
            read.append(*r.Id);
        QCOMPARE(read, expected);
        read.clear();
        // The streaming read must give the same order as the list read. The callback returns true
        // to keep reading.
        QVERIFY(LibraryStore(db).readMusicOfServer(QStringLiteral("Srv-01"), [&](const StoredMusic& r) {
            read.append(*r.Id);
            return true;
        }));
        QCOMPARE(read, expected);
    }

    // Loudness figures live in a table of their own, keyed by server and id. A library made before
    // it existed reads as nothing measured until the first figure makes the table.
    void loudnessFigures()
    {
        TestStation t;
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // With the table dropped, reading gives zero rows and reports success. A lookup gives
        // nothing with the error left empty, so absence is not a failure.
        QVERIFY(t.sql({QStringLiteral("DROP TABLE Loudness")}));
        QString error;
        int rows = 0;
        QVERIFY(LoudnessStore(db).readLoudness([&rows](const LoudnessRow&) { ++rows; }, &error));
        QCOMPARE(rows, 0);
        QVERIFY(
            !LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), QStringLiteral("M-00000001"), &error));
        QVERIFY(error.isEmpty());

        const QString id = QStringLiteral("M-00000001");
        QVERIFY2(LoudnessStore(db).storeLoudness(
                     {QStringLiteral("Srv-01"), id, -14.25, -0.5, 180.5, QStringLiteral("a")}, &error),
                 qPrintable(error));
        // Srv-02 keeps the same id apart from Srv-01, with both figures null. Storing Srv-01 again
        // with "b" replaces its row, leaving two rows in all.
        QVERIFY(LoudnessStore(db).storeLoudness(
            {QStringLiteral("Srv-02"), id, std::nullopt, std::nullopt, 3, QStringLiteral("a")}));
        QVERIFY(LoudnessStore(db).storeLoudness(
            {QStringLiteral("Srv-01"), id, -9.75, 0.25, 180.5, QStringLiteral("b")})); // replaces
        const std::optional<LoudnessRow> one = LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), id);
        QVERIFY(one);
        QCOMPARE(one->integratedLufs, std::optional<double>(-9.75));
        QCOMPARE(one->truePeakDbtp, std::optional<double>(0.25));
        QCOMPARE(one->seconds, 180.5);
        QCOMPARE(one->measured, QStringLiteral("b"));
        const std::optional<LoudnessRow> silent =
            LoudnessStore(db).findLoudness(QStringLiteral("Srv-02"), id);
        QVERIFY(silent && !silent->integratedLufs && !silent->truePeakDbtp);
        QVERIFY(LoudnessStore(db).readLoudness([&rows](const LoudnessRow&) { ++rows; }));
        QCOMPARE(rows, 2);
        QVERIFY(db.rowCounts().value().contains(QPair<QString, qint64>{QStringLiteral("Loudness"), 2}));
    }

    // A Loudness table made before the cues gets their columns when it is next used, its rows
    // kept; the tags go to a table of their own; both go with their audio.
    void cuesAndTagsBesideTheFigures()
    {
        TestStation t;
        {
            LibraryDb made(StationFolder(t.root()), t.config());
            QVERIFY(made.create());
        }
        // This swaps in a Loudness table without the cue columns, holding one row, and drops
        // AudioTags. Opening and reading must keep that row, with the cues and the ReplayGain flag
        // unset.
        QVERIFY(t.sql(
            {QStringLiteral("DROP TABLE Loudness"), QStringLiteral("DROP TABLE AudioTags"),
             QStringLiteral("CREATE TABLE Loudness (Server VARCHAR(6), Id VARCHAR(10), Integrated DOUBLE "
                            "PRECISION, TruePeak DOUBLE PRECISION, Seconds DOUBLE PRECISION, Measured "
                            "TEXT, PRIMARY KEY (Server, Id))"),
             QStringLiteral("INSERT INTO Loudness VALUES ('Srv-01', 'M-00000001', -14, -1, 180, 'old')")}));
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        QString error;
        const std::optional<LoudnessRow> old =
            LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), QStringLiteral("M-00000001"), &error);
        QVERIFY2(old, qPrintable(error));
        QCOMPARE(old->integratedLufs, std::optional<double>(-14));
        QVERIFY(!old->cueIn && !old->cueOut && !old->fromReplayGain);

        const QString id = QStringLiteral("M-00000002");
        QVERIFY(LibraryStore(db).insertMusic(
            test::musicRow(id, QStringLiteral("M00001"), QStringLiteral("Srv-01"), QStringLiteral("A"))));
        // Storing cue values into the old table must work, so its columns are added on that use.
        // The trailing true sets fromReplayGain.
        QVERIFY2(LoudnessStore(db).storeLoudness({QStringLiteral("Srv-01"), id, -10, -1, 200.25,
                                                  QStringLiteral("now"), 1.5, 198.75, true},
                                                 &error),
                 qPrintable(error));
        const std::optional<LoudnessRow> cued = LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), id);
        QVERIFY(cued && cued->fromReplayGain);
        QCOMPARE(cued->seconds, 200.25);
        QCOMPARE(cued->cueIn, std::optional<double>(1.5));
        QCOMPARE(cued->cueOut, std::optional<double>(198.75));
        QVERIFY2(TagStore(db).storeTags({QStringLiteral("Srv-01"), id, QStringLiteral("Album"),
                                         QStringLiteral("1999"), QStringLiteral("Rock"), QStringLiteral("C"),
                                         QStringLiteral("USRC17607839"), QStringLiteral("L"),
                                         QStringLiteral("Note")},
                                        &error),
                 qPrintable(error));
        QCOMPARE(TagStore(db).findTags(QStringLiteral("Srv-01"), id)->isrc, QStringLiteral("USRC17607839"));
        QVERIFY(db.rowCounts().value().contains(QPair<QString, qint64>{QStringLiteral("AudioTags"), 1}));

        // Deleting M-00000002's audio takes its figures and tags with it. M-00000001 has no music
        // row, so its old figure stays.
        QVERIFY(LibraryStore(db).deleteAudioById(GenreType::Music, id, &error));
        QVERIFY(!LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), id));
        QVERIFY(!TagStore(db).findTags(QStringLiteral("Srv-01"), id));
        QVERIFY(LoudnessStore(db).findLoudness(QStringLiteral("Srv-01"), QStringLiteral("M-00000001")));
    }

    void createdDatabaseAndJournalAreTheStationUsersOnly()
    {
        TestStation t;
        if (t.onPostgres())
            QSKIP("the modes of SQLite's files; a PostgreSQL server keeps its own");
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.create());
        // Only the file's owner may read and write. PERSIST journal mode keeps the journal file
        // after the insert, so its mode can be checked too.
        const auto privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        const QString path = t.file(QStringLiteral("data/kelvaro.db"));
        QCOMPARE(QFile::permissions(path), privateMode);
        QVERIFY(t.sql({QStringLiteral("PRAGMA journal_mode=PERSIST"), // keeps the journal to look at
                       QStringLiteral("INSERT INTO Usrs (Id) VALUES ('ana')")}));
        QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
        QCOMPARE(QFile::permissions(path + QStringLiteral("-journal")), privateMode);
    }

    void garbageDatabaseFileFailsToOpenAndIsLeftAlone()
    {
        TestStation t;
        if (t.onPostgres())
            QSKIP("a damaged SQLite file; another program's tables on PostgreSQL are tested above");
        // 4096 bytes of 'g' cannot be opened. The file must still hold exactly those bytes
        // afterwards.
        const QByteArray garbage(4096, 'g');
        t.writeFile(QStringLiteral("data/kelvaro.db"), garbage);
        LibraryDb db(StationFolder(t.root()), t.config());
        QString error;
        QVERIFY(!db.open(&error));
        QVERIFY(!error.isEmpty());
        QFile f(t.file(QStringLiteral("data/kelvaro.db")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }

    void passwordHashes()
    {
        const QString h = hashPassword(QStringLiteral("secret"));
        // Hashes use the $argon2id$ form and are salted, so hashing the same password twice
        // differs. Verifying is case-sensitive and fails for a stored value that is not a hash,
        // and for empty input.
        QVERIFY(h.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(h != hashPassword(QStringLiteral("secret"))); // salted
        QVERIFY(verifyPassword(QStringLiteral("secret"), h));
        QVERIFY(!verifyPassword(QStringLiteral("Secret"), h));
        QVERIFY(!verifyPassword(QStringLiteral("secret"), QStringLiteral("secret")));
        QVERIFY(!verifyPassword(QString(), QString()));
    }
};

QTEST_GUILESS_MAIN(TestLibraryDb)
#include "tst_librarydb.moc"
