// The library's administration without windows: the genre administrator, the importer's reading,
// batch and save, the browser's rows, and the property sheet's save.

#include "AudioFiles.h"
#include "TestStation.h"

#include "library/AudioListModel.h"
#include "library/AudioSheet.h"
#include "library/GenreAdmin.h"
#include "library/ImportBatch.h"
#include "library/ImportFiles.h"
#include "library/ImportJobs.h"
#include "library/LibraryLoader.h"
#include "storage/ActivityLog.h"
#include "storage/AuditLog.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {

// Exercises the station library's administration without windows: genre naming and numbering in
// GenreAdmin, reading audio files for import, batching them in ImportBatch, saving them through
// saveImportRows or the threaded ImportSaver, the AudioListModel browser rows, audio removal under
// permissions, and AudioSheet saves. Each test builds a fresh TestStation on disk, usually through
// makeStation, which writes one server entry and a three-genre catalogue and creates the library
// database. Import tests follow one order: readImportFile, then ImportBatch::add, then the batch's
// rows go to a save, and the result is compared with the database or with a live clsBiblio. The
// helpers server, serverTable, mp3 and wav build the inputs; contents and musicRows read the
// results back.
const QString kSrv = QStringLiteral("Srv-01");

// The single server every test uses: code kSrv, with its path at the station's music folder, so
// file names in rows and batches are relative to t.file("music").
ServerRecord server(const TestStation& t)
{
    ServerRecord r;
    r.Code = kSrv;
    r.Name = QStringLiteral("Main");
    r.Path = t.file(QStringLiteral("music"));
    return r;
}

// The record goes into slot 1 of the table and ServerCount is set to 1 to match; the other slots
// keep their defaults.
ServerTable serverTable(const TestStation& t)
{
    ServerTable s;
    s.at(1) = server(t);
    s.ServerCount = 1;
    return s;
}

// A real MP3 of a second (a quiet sine, encoded once with an Info frame: it plays exactly a
// second) and, when given texts, an ID3v1 tag.
QByteArray mp3(const QByteArray& title = {}, const QByteArray& artist = {}, const QByteArray& album = {})
{
    // Built once, on the first call, and reused by every later call, so the encoder runs only once
    // per test run. If writing or reading the temporary file fails, the sound is an empty byte
    // array.
    static const QByteArray sound = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mp3"));
        QFile f(path);
        return kelvaro::test::writeSine(path, 44100, 2, 440, 0.25, 1.0, kelvaro::test::SoundFormat::Mp3) &&
                       f.open(QIODevice::ReadOnly)
                   ? f.readAll()
                   : QByteArray();
    }();
    QByteArray b = sound;
    // The defaults are null arrays, so mp3() gives the bare sound. The remaining tag fields are
    // fixed, which is why sheetSave can find the year "1999" in an old tag.
    if (!title.isNull() || !artist.isNull())
        b += kelvaro::test::id3v1Tag(title, artist, album, "1999", "comment", 3, 17);
    return b;
}

// A minimal PCM WAV at 8000 Hz, mono, 16-bit, so each second is 16000 data bytes. For example,
// wav(3) is a 44-byte header followed by 48000 bytes of silence.
QByteArray wav(int seconds)
{
    const quint32 rate = 8000, channels = 1, bytesPerSample = 2;
    const quint32 data = rate * channels * bytesPerSample * seconds;
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: the remaining 36 header bytes plus the
    // data. For wav(3) that is 36 + 48000.
    s << quint32(36 + data);
    s.writeRawData("WAVEfmt ", 8);
    // The fmt chunk: length 16, format 1 (PCM), the channel count, the rate, a byte rate of
    // 8000·1·2 = 16000, a block align of 2 and 16 bits per sample.
    s << quint32(16) << quint16(1) << quint16(channels) << rate << quint32(rate * channels * bytesPerSample)
      << quint16(channels * bytesPerSample) << quint16(16);
    s.writeRawData("data", 4);
    s << data;
    // Silence of exactly the announced length, so a reader dividing data bytes by byte rate gets
    // the whole seconds: 48000 / 16000 = 3.
    return b + QByteArray(int(data), '\0');
}

// Every audio of a library, server, genre and audio in order, with every field.
QStringList contents(const clsBiblio& b)
{
    // Each audio is flattened into one '|'-joined line in nesting order. Two libraries therefore
    // compare equal only when both the order and every listed field agree.
    QStringList out;
    for (const clsSrv& s : b)
        for (const clsGenre& g : s.GensInSrv)
            for (const clsAudio& a : g.AudiosInGen)
                out.append(QStringList{s.SrvName, g.GenName, a.Id, a.Artist, a.Title,
                                       QString::number(a.Seconds), a.Path, a.Channels, a.Freq, a.BitRate,
                                       QString::number(a.Intro), QString::number(a.Outro), a.PlayOver,
                                       a.Cover}
                               .join(QLatin1Char('|')));
    return out;
}

// A station with one server over music/, genres Rock (M00001), Pop (M00002), IDs (S00003).
void makeStation(const TestStation& t)
{
    // The second number of each catalogue entry is the genre type. As the tests' expected codes
    // show, type 0 gives an M code and type 2 gives an S code.
    t.writeServers({server(t)});
    t.writeCatalogue(kSrv,
                     {{QStringLiteral("Rock"), 0}, {QStringLiteral("Pop"), 0}, {QStringLiteral("IDs"), 2}});
    // The radio subfolder holds the clip files that the jingle tests import.
    QDir().mkpath(t.file(QStringLiteral("music/radio")));
    LibraryDb db(StationFolder(t.root()), t.config());
    // QVERIFY in a void helper only returns from the helper, so the calling test goes on even if
    // creation fails.
    QVERIFY(db.create());
}

// Uses its own connection to read the rows of one genre on kSrv. It gives nullopt when the
// database cannot be opened, and callers dereference the result directly with ->.
std::optional<QList<StoredMusic>> musicRows(const TestStation& t, const QString& genre)
{
    LibraryDb db(StationFolder(t.root()), t.config());
    if (!db.open())
        return std::nullopt;
    return LibraryStore(db).selectMusicOfGenre(genre, kSrv);
}

// Someone who may change audios and genres, at a moment.
LibraryEditor editor(const QString& id = QStringLiteral("oper"),
                     const QDateTime& at = QDateTime::currentDateTime(),
                     const StationFolder& folder = StationFolder(QDir::tempPath()))
{
    // Both permissions are granted. The default folder is the temp directory, so tests that check
    // logs or audit lines pass the station folder explicitly.
    return LibraryEditor{AuditTrail{folder, AuditActor{id, {}}, at}, true, true};
}
} // namespace

class TestLibraryAdmin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Genre names: stored, or refused with the entry kept.
    void genreNames_data()
    {
        // Each row gives a genre name and description and the expected GenreStoreResult::Kind,
        // stored as an int and compared as an int in genreNames.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("kind");
        using K = GenreStoreResult::Kind;
        QTest::newRow("new") << "Salsa"
                             << "Latin" << int(K::Stored);
        QTest::newRow("empty") << "   "
                               << "" << int(K::EmptyName);
        // " rock " collides with the existing "Rock", so blanks are trimmed and case is ignored
        // when checking for names already used.
        QTest::newRow("used, case and blanks aside") << " rock "
                                                     << "" << int(K::NameUsed);
        QTest::newRow("comma") << "Rock, Pop"
                               << "" << int(K::Refused);
        // Cyrillic letters have no Windows-1252 form, so the name is refused rather than stored in
        // a lossy way.
        QTest::newRow("not Windows-1252") << QString::fromUtf8("Музыка") << "" << int(K::Refused);
        // This row and the next fix the size limit: a name of 100 bytes plus a description of 13
        // bytes (113 in all) is stored, while 100 plus 14 (114) is refused.
        QTest::newRow("113 bytes") << QString(100, QLatin1Char('a')) << QString(13, QLatin1Char('b'))
                                   << int(K::Stored);
        QTest::newRow("114 bytes") << QString(100, QLatin1Char('a')) << QString(14, QLatin1Char('b'))
                                   << int(K::Refused);
    }
    void genreNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(int, kind);
        TestStation t;
        makeStation(t);
        // No database is passed, so storing a new genre involves only the catalogue file.
        GenreAdmin admin(StationFolder(t.root()), serverTable(t), kSrv, nullptr);
        QVERIFY(admin.chooseServer(0));
        // startNew must come before store; the result of store then decides which entry state
        // follows.
        QVERIFY(admin.startNew());
        const GenreStoreResult r =
            admin.store({name, description, 0}, editor(QStringLiteral("oper"), QDateTime::currentDateTime(),
                                                       StationFolder(t.root())));
        QCOMPARE(int(r.kind), kind);
        // A stored genre ends the entry (None). A refusal keeps it in Creating, so the typed
        // values can be corrected and stored again.
        QCOMPARE(admin.entry(), r.stored() ? GenreAdmin::Entry::None : GenreAdmin::Entry::Creating);
        clGeneros reread;
        reread.CargarGeneros(StationFolder(t.root()).catalogueFile(kSrv));
        // Reread from disk: the three genres from makeStation, plus one only if the store
        // succeeded.
        QCOMPARE(reread.Total(), r.stored() ? 4 : 3);
    }

    // Two new genres get the next codes, each with its type's letter; the log line names the user.
    void newGenresNumberedAndLogged()
    {
        TestStation t;
        makeStation(t);
        const StationFolder folder(t.root());
        GenreAdmin admin(folder, serverTable(t), kSrv, nullptr);
        // The server is chosen by the index GenreAdmin itself reports as the main one, instead of
        // a fixed 0.
        QVERIFY(admin.chooseServer(admin.mainServerIndex()));
        const QDateTime at(QDate(2007, 12, 25), QTime(14, 5));
        QVERIFY(admin.startNew());
        // Numbering continues after the catalogue's three genres, so the next numbers are 4 and 5.
        // The letter follows the type given: 1 gives C here and 3 gives V.
        QCOMPARE(
            admin.store({QStringLiteral("Salsa"), {}, 1}, editor(QStringLiteral("oper"), at, folder)).code,
            QStringLiteral("C00004"));
        QVERIFY(admin.startNew());
        QCOMPARE(
            admin.store({QStringLiteral("Voces"), {}, 3}, editor(QStringLiteral("oper"), at, folder)).code,
            QStringLiteral("V00005"));
        // Activity logs are kept per user and per date, so the path comes from the user "oper" and
        // the date of at.
        QFile log(ActivityLog(folder).filePath(QStringLiteral("oper"), at.date()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // One CRLF-terminated line of comma-separated fields: the user padded to eight characters,
        // the module, the time with its offset, and the message naming the new genre.
        QCOMPARE(log.readLine(), "oper    ,Generos," + logtext::timeWithOffset(at).toLatin1() +
                                     ",Nuevo Genero creado: Salsa\r\n");
    }

    // A catalogue that cannot be written stays byte for byte; nothing is logged; the list is what the file
    // holds.
    void readOnlyCatalogue()
    {
        TestStation t;
        makeStation(t);
        const StationFolder folder(t.root());
        const QString file = folder.catalogueFile(kSrv);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // The data folder is also made read-only, so no replacement or backup file can be created
        // beside the catalogue. The *.bck check at the end depends on this.
        QFile::setPermissions(t.file(QStringLiteral("data")), QFile::ReadOwner | QFile::ExeOwner);
        QFile::setPermissions(file, QFile::ReadOwner);
        GenreAdmin admin(folder, serverTable(t), kSrv, nullptr);
        QVERIFY(admin.chooseServer(0));
        QVERIFY(admin.startNew());
        GenreStoreResult r;
        {
            // The store runs only while asUser exists; it goes out of scope before the permissions
            // are restored.
            kelvaro::test::WithoutFileOverride asUser;
            r = admin.store({QStringLiteral("Salsa"), {}, 0},
                            editor(QStringLiteral("oper"), QDateTime::currentDateTime(), folder));
        }
        // Write access is restored before the checks, so the folder is writable again for whatever
        // follows.
        QFile::setPermissions(t.file(QStringLiteral("data")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(r.kind, GenreStoreResult::Kind::NotSaved);
        // The in-memory list keeps the three genres the file holds; the unsaved Salsa was not
        // added to it.
        QCOMPARE(admin.names().size(), 3);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(QDir(t.file(QStringLiteral("data"))).entryList({QStringLiteral("*.bck")}).isEmpty());
    }

    // A genre with rows keeps its type; one without may change it, keeping its number.
    void typeChangeOnlyWithoutRows()
    {
        TestStation t;
        makeStation(t);
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        // One music row in Rock (M00001) makes that genre one with audios.
        QVERIFY(LibraryStore(db).insertMusic(kelvaro::test::musicRow(
            QStringLiteral("M-00000001"), QStringLiteral("M00001"), kSrv, QStringLiteral("Queen"))));
        // Passing the database lets the admin find out whether a genre has rows before changing
        // its type.
        GenreAdmin admin(StationFolder(t.root()), serverTable(t), kSrv, &db);
        QVERIFY(admin.chooseServer(0));
        QVERIFY(admin.pick(0));
        QVERIFY(admin.startEdit());
        // Rock has a row, so changing its type from 0 to 2 is refused with TypeHasAudios.
        QCOMPARE(
            admin
                .store({QStringLiteral("Rock"), {}, 2},
                       editor(QStringLiteral("oper"), QDateTime::currentDateTime(), StationFolder(t.root())))
                .kind,
            GenreStoreResult::Kind::TypeHasAudios);
        // After the refusal the edit is still open: the same entry can be stored again with only a
        // new name and its old type.
        QVERIFY(
            admin
                .store({QStringLiteral("Rocks"), {}, 0},
                       editor(QStringLiteral("oper"), QDateTime::currentDateTime(), StationFolder(t.root())))
                .stored());
        // Pop (M00002) has no rows, so type 2 is accepted. Its code changes letter to S but keeps
        // the number 2, giving S00002.
        QVERIFY(admin.pick(1));
        QVERIFY(admin.startEdit());
        const GenreStoreResult r = admin.store(
            {QStringLiteral("Pop"), {}, 2},
            editor(QStringLiteral("oper"), QDateTime::currentDateTime(), StationFolder(t.root())));
        QVERIFY(r.stored());
        QCOMPARE(r.code, QStringLiteral("S00002"));
    }

    // What a file gives the library, or why it is skipped.
    void readFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("withTag");
        // For rows that expect a skip, the artist column holds toString of the skip reason and the
        // title column is empty.
        QTest::addColumn<QString>("artist"); // or the skip reason's English words
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("seconds");
        // Built once and shared by the two rows that differ only in withTag.
        const QByteArray tagged = mp3("Song", "Band");
        QTest::newRow("tagged") << "a.mp3" << tagged << true << "Band"
                                << "Song" << 1;
        // With the tag not wanted, the artist is the whole file name with its extension ("a.mp3").
        // An untagged file read with withTag true gets the name without its extension instead, as
        // the next row shows.
        QTest::newRow("tag not wanted") << "a.mp3" << tagged << false << "a.mp3"
                                        << "[No establecido]" << 1;
        QTest::newRow("untagged") << "untagged.mp3" << mp3() << true << "untagged"
                                  << "[No establecido]" << 1;
        QTest::newRow("O'Brien kept") << "b.mp3" << mp3("It's", "O'Brien") << true << "O'Brien"
                                      << "It's" << 1;
        QTest::newRow("upper-case name") << "SONG.MP3" << mp3() << true << "SONG"
                                         << "[No establecido]" << 1;
        QTest::newRow("apostrophe in name") << "it's.mp3" << mp3() << true << "it's"
                                            << "[No establecido]" << 1;
        // The length of 3 seconds comes from the WAV data size, not from the file name.
        QTest::newRow("WAV header") << "clip.wav" << wav(3) << true << "clip"
                                    << "[No establecido]" << 3;
        // 5000 'x' bytes contain no frame sync, so the file is skipped as not an audio file even
        // though its name ends in .mp3.
        QTest::newRow("no sync pair") << "x.mp3" << QByteArray(5000, 'x') << true << "not an audio file"
                                      << "" << 0;
        QTest::newRow("100 bytes") << "y.mp3" << QByteArray(100, '\0') << true << "not an audio file"
                                   << "" << 0;
        QTest::newRow("empty") << "z.mp3" << QByteArray() << true << "empty"
                               << "" << 0;
        // Told by its content: a WAV under an MP3's name is read as the WAV it is.
        QTest::newRow("WAV named .mp3") << "w.mp3" << wav(1) << true << "w"
                                        << "[No establecido]" << 1;
    }
    void readFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, withTag);
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(int, seconds);
        TestStation t;
        t.writeFile(QStringLiteral("music/") + name, bytes);
        const ImportedFile f = readImportFile(t.file(QStringLiteral("music")), name, withTag);
        // An empty expected title marks a row that expects a skip; any other row must read
        // successfully with exactly these fields.
        if (!title.isEmpty()) {
            QVERIFY(f.ok());
            QCOMPARE(f.fileName, name);
            QCOMPARE(f.artist, artist);
            QCOMPARE(f.title, title);
            QCOMPARE(f.seconds, seconds);
        } else {
            QVERIFY(!f.ok());
            QCOMPARE(toString(*f.skipped), artist);
        }
    }

    void unreadableAndMissingFiles()
    {
        TestStation t;
        t.writeFile(QStringLiteral("music/locked.mp3"), mp3("A", "B"));
        // The file gets no permission bits at all. WithoutFileOverride, created next, stays in
        // force for the rest of the test.
        QFile::setPermissions(t.file(QStringLiteral("music/locked.mp3")), QFileDevice::Permissions());
        kelvaro::test::WithoutFileOverride asUser;
        QVERIFY(readImportFile(t.file(QStringLiteral("music")), QStringLiteral("locked.mp3"), true).skipped ==
                ImportSkip::Unreadable);
        QVERIFY(readImportFile(t.file(QStringLiteral("music")), QStringLiteral("gone.mp3"), true).skipped ==
                ImportSkip::Missing);
        // A folder that does not exist gives a false result rather than an empty list.
        QVERIFY(!listAudioFiles(t.file(QStringLiteral("nowhere"))));
    }

    // The exact rows a batch writes: bound values, names as on disk, apostrophes kept.
    void saveWritesExactRows()
    {
        TestStation t;
        makeStation(t);
        t.writeFile(QStringLiteral("music/it's.mp3"), mp3("It's", "O'Brien"));
        // A tag whose title and artist are both empty, on a clip that goes to the jingle genre.
        t.writeFile(QStringLiteral("music/radio/id.mp3"), mp3("", ""));
        int n = 0;
        ImportBatch batch(serverTable(t), StationFolder(t.root()), [&n](const QString& p) {
            // Each call returns the prefix, a dash and the counter in 8 hex digits, so the first
            // call gives "M-00000001".
            return p + QStringLiteral("-%1").arg(++n, 8, 16, QLatin1Char('0'));
        });
        QVERIFY(batch.add(kSrv, QStringLiteral("M00001"),
                          readImportFile(t.file(QStringLiteral("music")), QStringLiteral("it's.mp3"), true),
                          nullptr));
        QVERIFY(batch.add(
            kSrv, QStringLiteral("S00003"),
            readImportFile(t.file(QStringLiteral("music/radio")), QStringLiteral("id.mp3"), true), nullptr));
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        QList<ImportRow> rows = batch.rows();
        // An empty id source is passed; the ids the batch already assigned are the ones saved, as
        // the check on M-00000001 shows.
        QVERIFY(saveImportRows(db, rows, {}));
        const auto music = LibraryStore(db).selectMusicOfGenre(QStringLiteral("M00001"), kSrv);
        QVERIFY(music && music->size() == 1);
        const StoredMusic& m = music->first();
        QCOMPARE(*m.Id, QStringLiteral("M-00000001"));
        QCOMPARE(*m.Tema, QStringLiteral("It's"));
        QCOMPARE(*m.Artista, QStringLiteral("O'Brien"));
        QCOMPARE(*m.Nom_Fisico, QStringLiteral("it's.mp3"));
        // Channels, frequency and bit rate are the values read from the encoded MP3 frames, stored
        // as text.
        QCOMPARE(*m.Canales, QStringLiteral("Joint Stereo"));
        QCOMPARE(*m.Freq, QStringLiteral("44100"));
        QCOMPARE(*m.BitRate, QStringLiteral("192"));
        // S00003 has type 2, so its clip goes to the jingle table. The name is the file's base
        // name, and the description is "Nada" for this tag with empty texts.
        const auto jingles = LibraryStore(db).selectClipsOfGenre(GenreType::Jingle, QStringLiteral("S00003"));
        QVERIFY(jingles && jingles->size() == 1);
        QCOMPARE(*jingles->first().Nombre, QStringLiteral("id"));
        QCOMPARE(*jingles->first().Descripcion, QStringLiteral("Nada"));
    }

    // A failing insert rolls everything back and names the audio; an id source that repeats
    // itself still gives unused ids, in the batch and in the table.
    void saveIsAllOrNothing()
    {
        TestStation t;
        makeStation(t);
        for (const char* name : {"a.mp3", "b.mp3", "last.mp3"})
            t.writeFile(QStringLiteral("music/") + QLatin1String(name), mp3("T", "A"));
        // A trigger in each database dialect rejects any insert of last.mp3. Every earlier row in
        // the same save must then be undone.
        QVERIFY(t.sql(
            t.onPostgres()
                ? QStringList{QStringLiteral(
                                  "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.Nom_Fisico = "
                                  "'last.mp3' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ "
                                  "LANGUAGE plpgsql"),
                              QStringLiteral(
                                  "CREATE TRIGGER refuse BEFORE INSERT ON Musik FOR EACH ROW EXECUTE "
                                  "FUNCTION refuse()")}
                : QStringList{
                      QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Musik WHEN NEW.Nom_Fisico = "
                                     "'last.mp3' BEGIN SELECT RAISE(ABORT, 'refused'); END")}));
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        // M-00000001 is already taken in Pop, so a new audio must not reuse it even in another
        // genre.
        QVERIFY(LibraryStore(db).insertMusic(kelvaro::test::musicRow(
            QStringLiteral("M-00000001"), QStringLiteral("M00002"), kSrv, QStringLiteral("X"))));
        // Ids: 1, 1, 1, 2, 2, 3 … : the first is in the table, repeats are not taken twice.
        int calls = 0;
        // Traced by call: calls 1 to 3 give 1, calls 4 and 5 give 2, and from call 6 on the call
        // number itself is used (6, 7 …). Every id the source gives has to be checked against the
        // batch and the table.
        const AudioIdSource repeating = [&calls](const QString& p) {
            ++calls;
            return p + QStringLiteral("-%1").arg(calls < 4   ? 1
                                                 : calls < 6 ? 2
                                                             : calls,
                                                 8, 16, QLatin1Char('0'));
        };
        ImportBatch batch(serverTable(t), StationFolder(t.root()), repeating);
        for (const char* name : {"a.mp3", "b.mp3", "last.mp3"})
            QVERIFY(batch.add(kSrv, QStringLiteral("M00001"),
                              readImportFile(t.file(QStringLiteral("music")), QLatin1String(name), true),
                              nullptr));
        QList<ImportRow> rows = batch.rows();
        ImportSaveFailure failure;
        // The save fails, and failure.row points at the row that caused it.
        QVERIFY(!saveImportRows(db, rows, repeating, &failure));
        QVERIFY(failure.row);
        QCOMPARE(failure.row->path, QStringLiteral("last.mp3"));
        // a.mp3 and b.mp3 went in before last.mp3 failed, yet none of the three remains, so the
        // save ran as one unit.
        QCOMPARE(musicRows(t, QStringLiteral("M00001"))->size(), 0);
        // A failed save leaves the batch with all three rows, so the same batch can be saved
        // again.
        QCOMPARE(batch.count(), 3);

        QVERIFY(t.sql({t.onPostgres() ? QStringLiteral("DROP TRIGGER refuse ON Musik")
                                      : QStringLiteral("DROP TRIGGER refuse")}));
        // A fresh copy of the batch's rows is taken for the second attempt.
        rows = batch.rows();
        QVERIFY(saveImportRows(db, rows, repeating, &failure));
        QSet<QString> ids{QStringLiteral("M-00000001")};
        for (const ImportRow& r : rows)
            ids.insert(r.id);
        // Three new ids plus the one already in the table make 4 distinct ids, so no new row
        // reused M-00000001 or another new row's id.
        QCOMPARE(ids.size(), 4);
        QCOMPARE(musicRows(t, QStringLiteral("M00001"))->size(), 3);
    }

    // Another studio on the shared library takes ids while this save runs: one before the save
    // asks about it, one after (its row then clashes as it goes in). Both rows get other ids, the
    // other studio's rows stay as it wrote them.
    void idTakenMeanwhileIsReplaced()
    {
        TestStation t;
        if (!t.onPostgres())
            QSKIP("only a library on a server has another studio writing during a save");
        makeStation(t);
        t.writeFile(QStringLiteral("music/a.mp3"), mp3("T", "A"));
        t.writeFile(QStringLiteral("music/b.mp3"), mp3("T", "B"));
        const StationFolder folder(t.root());
        // Two connections to the same library; other stands for the second studio.
        LibraryDb db(folder, t.config()), other(folder, t.config());
        QVERIFY(db.open() && other.open());
        QVERIFY(LibraryStore(db).insertMusic(kelvaro::test::musicRow(
            QStringLiteral("M-00000001"), QStringLiteral("M00002"), kSrv, QStringLiteral("Here"))));
        int n = 0;
        ImportBatch batch(serverTable(t), folder, [&n](const QString& p) {
            // The batch gives a the id 1, which is already in the table, and b the id 2.
            return p + QStringLiteral("-0000000%1").arg(++n); // a: 1 (in the table), b: 2
        });
        for (const char* name : {"a.mp3", "b.mp3"})
            QVERIFY(batch.add(kSrv, QStringLiteral("M00001"),
                              readImportFile(t.file(QStringLiteral("music")), QLatin1String(name), true),
                              nullptr));
        // Asked for a's new id once the table said 1 is taken and 2 is free, the other studio
        // saves 2 and then the id a would get next.
        int calls = 0;
        const AudioIdSource racing = [&](const QString& p) {
            if (++calls == 1)
                [&] {
                    for (const char* id : {"M-00000002", "M-00000009"})
                        QVERIFY(LibraryStore(other).insertMusic(kelvaro::test::musicRow(
                            QLatin1String(id), QStringLiteral("M00002"), kSrv, QStringLiteral("There"))));
                }();
            // Calls 1, 2 and 3 (and any later call) give 9, A and B. The first call has already
            // let the other connection insert 2 and 9.
            return p + QStringLiteral("-0000000%1").arg(QChar(u"9AB"[qMin(calls - 1, 2)]));
        };
        QList<ImportRow> rows = batch.rows();
        ImportSaveFailure failure;
        QVERIFY2(saveImportRows(db, rows, racing, &failure), qPrintable(failure.detail));
        // a's replacement 9 was taken in the meantime, so it ends at A. b's 2 clashed when it went
        // in, so it ends at B.
        QCOMPARE(rows[0].id, QStringLiteral("M-0000000A"));
        QCOMPARE(rows[1].id, QStringLiteral("M-0000000B"));
        for (const char* id : {"M-00000002", "M-00000009"})
            QCOMPARE(*LibraryStore(db).findMusic(QLatin1String(id))->Artista, QStringLiteral("There"));
        QCOMPARE(*LibraryStore(db).findMusic(QStringLiteral("M-0000000A"))->Nom_Fisico,
                 QStringLiteral("a.mp3"));
        QCOMPARE(*LibraryStore(db).findMusic(QStringLiteral("M-0000000B"))->Nom_Fisico,
                 QStringLiteral("b.mp3"));
    }

    // A file twice in the batch, or already in the genre, is marked; it is still imported.
    void repeatsMarked()
    {
        TestStation t;
        makeStation(t);
        t.writeFile(QStringLiteral("music/song.mp3"), mp3("T", "A"));
        t.writeFile(QStringLiteral("music/other.mp3"), mp3("T", "A"));
        clsBiblio live;
        // The live library already holds other.mp3 in M00001 under the id M-1, which makes any
        // import of other.mp3 there a repeat in the genre.
        live.AddServer(kSrv, t.file(QStringLiteral("music")))
            ->GensInSrv.AddGen(QStringLiteral("M00001"))
            ->AudiosInGen.Add(QStringLiteral("M-1"))
            ->Path = QStringLiteral("other.mp3");
        // No id source is passed; these checks use only batch positions.
        ImportBatch batch(serverTable(t), StationFolder(t.root()));
        const QString music = t.file(QStringLiteral("music"));
        for (const char* name : {"song.mp3", "song.mp3", "other.mp3"})
            QVERIFY(batch.add(kSrv, QStringLiteral("M00001"),
                              readImportFile(music, QLatin1String(name), true), &live));
        // Positions count from 1 within the genre: 1 is the first song.mp3, repeated in the batch,
        // and 3 is other.mp3, already in the genre.
        QCOMPARE(batch.repeatOf(kSrv, QStringLiteral("M00001"), 1), ImportRepeat::InBatch);
        QCOMPARE(batch.repeatOf(kSrv, QStringLiteral("M00001"), 3), ImportRepeat::InGenre);
        // Removing the second song.mp3 clears the repeat mark on the first one. The two rows left
        // are still imported.
        QVERIFY(batch.remove(kSrv, QStringLiteral("M00001"), 2));
        QCOMPARE(batch.repeatOf(kSrv, QStringLiteral("M00001"), 1), ImportRepeat::None);
        QCOMPARE(batch.rows().size(), 2);
    }

    // The reader hands back every file in chunks; cancelled, it keeps what it had read.
    void readerChunksAndCancel()
    {
        TestStation t;
        QStringList names;
        // 300 files are enough for the reader to hand them back in more than one read signal.
        for (int i = 0; i < 300; ++i) {
            names.append(QStringLiteral("f%1.mp3").arg(i));
            t.writeFile(QStringLiteral("music/") + names.last(), mp3("T", "A"));
        }
        ImportReader reader;
        QList<ImportedFile> got;
        // Chunks are appended in the order they arrive; together they must cover the names in
        // order.
        connect(&reader, &ImportReader::read, this, [&got](const QList<ImportedFile>& f) { got += f; });
        QSignalSpy finished(&reader, &ImportReader::finished);
        reader.start(t.file(QStringLiteral("music")), names, ImportReadOptions{});
        QVERIFY(finished.wait(20000));
        QCOMPARE(got.size(), 300);
        // finished carries a bool argument, which is false for a run that was not cancelled.
        QCOMPARE(finished.first().first().toBool(), false);

        got.clear();
        finished.clear();
        reader.start(t.file(QStringLiteral("music")), names, ImportReadOptions{});
        // Cancelled right after start, the reader may have read anything from none to all of the
        // files before finished.
        reader.cancel();
        QVERIFY(finished.wait(20000));
        QVERIFY(got.size() <= 300);
        // Whatever was delivered is a prefix of names in order: cancelling drops only files not
        // yet read.
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got[i].fileName, names[i]); // what was read, in order, none lost
    }

    // Saving off the UI thread gives the new audios; put into the live library they sit where a
    // load from the database puts them, field for field, and a library that cannot take them as
    // they are is left unchanged.
    void savedAudiosAgreeWithALoad()
    {
        TestStation t;
        makeStation(t);
        const StationFolder folder(t.root());
        {
            LibraryDb db(folder, t.config());
            QVERIFY(db.open());
            // Pop (M00002) already has ids 2 and 6; the new audios must be placed among them.
            for (const char* id : {"M-00000002", "M-00000006"})
                QVERIFY(LibraryStore(db).insertMusic(kelvaro::test::musicRow(
                    QLatin1String(id), QStringLiteral("M00002"), kSrv, QStringLiteral("Old"))));
            // The existing jingle fills the clip genre S00003, so the new clip sits beside it.
            QVERIFY(LibraryStore(db).insertClip(GenreType::Jingle,
                                                {QStringLiteral("S-00000004"), QStringLiteral("Old id"), 5,
                                                 QStringLiteral("old.mp3"), kSrv, QStringLiteral("S00003")}));
            // A cover row its audio left behind: its id must not pass to a new audio.
            QVERIFY(LibraryStore(db).insertCover(QStringLiteral("M-00000003"), QStringLiteral("stale.jpg")));
        }
        t.writeFile(QStringLiteral("music/a.mp3"), mp3("Title", "Artist"));
        t.writeFile(QStringLiteral("music/b.mp3"), mp3());
        t.writeFile(QStringLiteral("music/radio/id.mp3"), mp3("", "Station"));
        // Ids around those in the table: 6 is taken there and 3 by the cover, so they become 8 and 9.
        const QString given = QStringLiteral("163789");
        int n = 0;
        const AudioIdSource source = [&](const QString& p) {
            return p + QStringLiteral("-0000000") + given[qMin<qsizetype>(n++, given.size() - 1)];
        };
        ImportBatch batch(serverTable(t), folder, source);
        const QString music = t.file(QStringLiteral("music"));
        for (const char* name : {"a.mp3", "b.mp3", "a.mp3"})
            QVERIFY(batch.add(kSrv, QStringLiteral("M00002"),
                              readImportFile(music, QLatin1String(name), true), nullptr));
        // Position 2 is b.mp3, the untagged one. Its texts are set with blanks, so the comparison
        // with a load also covers how these texts are stored.
        QVERIFY(batch.setTexts(kSrv, QStringLiteral("M00002"), 2, QStringLiteral(" Padded "),
                               QStringLiteral("It's ")));
        QVERIFY(batch.add(
            kSrv, QStringLiteral("S00003"),
            readImportFile(t.file(QStringLiteral("music/radio")), QStringLiteral("id.mp3"), true), nullptr));

        // Each call builds a whole library from the database. The inner lambda lets QVERIFY return
        // without leaving load.
        const auto load = [&] {
            LibraryDb db(folder, t.config());
            [&] { QVERIFY(db.open()); }();
            return LibraryLoader(folder, db).LoadAll(serverTable(t));
        };
        // Loaded before the save, so the new audios must reach it only through addTo.
        std::unique_ptr<clsBiblio> live = load();
        ImportSaver saver(folder, t.config());
        QSignalSpy done(&saver, &ImportSaver::done);
        // The save runs off the UI thread; its end is seen through the done signal, and only then
        // is the result taken.
        saver.start(batch.rows(), editor(QStringLiteral("oper"), QDateTime::currentDateTime(), folder),
                    source);
        QVERIFY(done.wait(20000));
        ImportSaver::Result r = saver.takeResult();
        QVERIFY(r.saved);

        // A library without the genre, or already holding one of the ids there, takes nothing.
        clsBiblio bare;
        // bare lacks the clip genre S00003, so addTo cannot place the jingle and must refuse the
        // whole set.
        bare.AddServer(kSrv, music)->GensInSrv.AddGen(QStringLiteral("M00002"));
        clsBiblio clash;
        // clash holds one of the new ids in lower case, and that is enough for addTo to refuse, so
        // ids are compared regardless of case.
        clash.AddServer(kSrv, music)
            ->GensInSrv.AddGen(QStringLiteral("M00002"))
            ->AudiosInGen.Add(QStringLiteral("m-00000008"));
        clash.Item(kSrv)->GensInSrv.AddGen(QStringLiteral("S00003"));
        QVERIFY(!r.audios.addTo(bare));
        QVERIFY(!r.audios.addTo(clash));
        QCOMPARE(bare.Item(kSrv)->GensInSrv.Item(QStringLiteral("M00002"))->AudiosInGen.Count(), 0);
        QCOMPARE(clash.Item(kSrv)->GensInSrv.Item(QStringLiteral("M00002"))->AudiosInGen.Count(), 1);
        // A refused addTo leaves the revision at its starting value of 0.
        QCOMPARE(clash.revision(), quint64(0));

        const quint64 revision = live->revision();
        // A successful addTo changes the revision, so anything watching the revision can see the
        // library changed.
        QVERIFY(r.audios.addTo(*live));
        QVERIFY(live->revision() != revision);
        // The audios added in memory must equal, field for field and in place, what a fresh load
        // of the database gives.
        QCOMPARE(contents(*live), contents(*load()));
        QStringList order;
        for (const clsAudio& a : live->Item(kSrv)->GensInSrv.Item(QStringLiteral("M00002"))->AudiosInGen)
            order.append(a.Id);
        QCOMPARE(order, (QStringList{QStringLiteral("M-00000001"), QStringLiteral("M-00000002"),
                                     QStringLiteral("M-00000006"), QStringLiteral("M-00000008"),
                                     QStringLiteral("M-00000009")}));
        // 7 = the five audios in Pop, the old jingle and the new clip.
        QCOMPARE(contents(*live).size(), 7);
    }

    // Browser rows: a missing file is red; search ignores case, artist first, then the other columns.
    void browserRows()
    {
        TestStation t;
        t.writeFile(QStringLiteral("music/one.mp3"), mp3());
        t.writeFile(QStringLiteral("music/three.mp3"), mp3());
        // The model is handed the library's unique_ptr.
        auto live = std::make_unique<clsBiblio>();
        clsAudios& audios = live->AddServer(kSrv, t.file(QStringLiteral("music")))
                                ->GensInSrv.AddGen(QStringLiteral("M00001"))
                                ->AudiosInGen;
        const QStringList files{QStringLiteral("one.mp3"), QStringLiteral("two.mp3"),
                                QStringLiteral("three.mp3")};
        const QStringList artists{QStringLiteral("Abba"), QStringLiteral("Beatles"), QStringLiteral("Cream")};
        for (int i = 0; i < 3; ++i) {
            clsAudio* a = audios.Add(QStringLiteral("M-%1").arg(i));
            a->Path = files[i];
            a->Artist = artists[i];
            // Only row 0 has a title starting with "Beat"; the other two are titled "Song".
            a->Title = i == 0 ? QStringLiteral("Beat it") : QStringLiteral("Song");
        }
        AudioListModel model(live);
        QSignalSpy done(&model, &AudioListModel::checksDone);
        model.show(kSrv, t.file(QStringLiteral("music")), QStringLiteral("M00001"), GenreType::Music);
        QCOMPARE(model.rowCount(), 3);
        // Whether each file exists is checked after show returns, and checksDone marks the end of
        // that check.
        QVERIFY(done.wait(5000));
        // two.mp3 was never written, so row 1 is the one missing file.
        QCOMPARE(model.missingCount(), 1);
        QVERIFY(model.missingAt(1));
        // A row's tag joins server, genre and id with '^'; the drag data below uses the same form.
        QCOMPARE(model.index(0, 0).data(AudioListModel::TagRole).toString(),
                 QStringLiteral("Srv-01^M00001^M-0"));
        // "BEAT" matches the artist Beatles in row 1 before the title "Beat it" in row 0, because
        // the artist column is searched first.
        QCOMPARE(model.find(QStringLiteral("BEAT")), 1);
        QCOMPARE(model.find(QStringLiteral("song")), 1);
        // "beat i" matches no artist, so the title "Beat it" in row 0 is found.
        QCOMPARE(model.find(QStringLiteral("beat i")), 0);
        QCOMPARE(model.find(QStringLiteral("zz")), -1);
        std::unique_ptr<QMimeData> mime(model.mimeData({model.index(2, 0)}));
        QCOMPARE(mime->data(QLatin1String(kAudioRowMimeType)), QByteArray("Srv-01^M00001^M-2"));
    }

    // Removing an audio deletes its own row only, though another genre has the same file name;
    // a locked database removes nothing.
    void removalById()
    {
        TestStation t;
        makeStation(t);
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        NewMusicRow a = kelvaro::test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"), kSrv,
                                                QStringLiteral("A"));
        NewMusicRow b = kelvaro::test::musicRow(QStringLiteral("M-00000002"), QStringLiteral("M00002"), kSrv,
                                                QStringLiteral("B"));
        // Both rows share one file name, so deleting by id must not also remove the row in the
        // other genre.
        a.Nom_Fisico = b.Nom_Fisico = QStringLiteral("song.mp3");
        QVERIFY(LibraryStore(db).insertMusic(a) && LibraryStore(db).insertMusic(b));
        QVERIFY(LibraryStore(db).deleteAudioById(GenreType::Music, QStringLiteral("M-00000001")));
        QCOMPARE(musicRows(t, QStringLiteral("M00001"))->size(), 0);
        QCOMPARE(musicRows(t, QStringLiteral("M00002"))->size(), 1);

        LibraryDb locker(StationFolder(t.root()), t.config());
        QVERIFY(locker.open());
        // The open transaction on the second connection holds the write lock once its delete has
        // run.
        QVERIFY(locker.beginTransaction());
        QVERIFY(LibraryStore(locker).deleteAudioById(GenreType::Music,
                                                     QStringLiteral("M-00000002"))); // holds the write lock
        QString why;
        // The first connection's delete fails while the lock is held, and why receives a non-empty
        // explanation.
        QVERIFY(!LibraryStore(db).deleteAudioById(GenreType::Music, QStringLiteral("M-00000002"), &why));
        QVERIFY(!why.isEmpty());
        // After the rollback the locked delete never happened, so Pop's row is still there.
        locker.rollback();
        QCOMPARE(musicRows(t, QStringLiteral("M00002"))->size(), 1);
    }

    // Whoever may not change audios removes none and imports none, whatever window they come
    // through; one who may is written to the audit trail with what changed.
    void libraryChangesNeedThePermission()
    {
        TestStation t;
        makeStation(t);
        const StationFolder folder(t.root());
        t.writeFile(QStringLiteral("music/song.mp3"), mp3("Song", "Band"));
        LibraryDb db(folder, t.config());
        QVERIFY(db.open());
        NewMusicRow a = kelvaro::test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"), kSrv,
                                                QStringLiteral("A"));
        QVERIFY(LibraryStore(db).insertMusic(a));
        const QDateTime at(QDate(2026, 3, 2), QTime(9, 15));
        LibraryEditor nobody = editor(QStringLiteral("ana"), at, folder);
        // This editor has neither permission, so any change it asks for is refused.
        nobody.mayChangeAudios = nobody.mayChangeGenres = false;
        const AudioRef ref{kSrv, QStringLiteral("M00001"), QStringLiteral("M-00000001")};
        bool notAllowed = false;
        QString error, auditError;
        // The refusal sets notAllowed and the row stays in the table.
        QVERIFY(!removeAudio(db, ref, GenreType::Music, QStringLiteral("A - Song"), nobody, &notAllowed,
                             &error, &auditError));
        QVERIFY(notAllowed);
        QCOMPARE(musicRows(t, QStringLiteral("M00001"))->size(), 1);

        ImportBatch batch(serverTable(t), folder);
        QVERIFY(batch.add(kSrv, QStringLiteral("M00002"),
                          readImportFile(t.file(QStringLiteral("music")), QStringLiteral("song.mp3"), true),
                          nullptr));
        ImportSaver saver(folder, t.config());
        QSignalSpy done(&saver, &ImportSaver::done);
        // No id source is passed here; the refusal must come before anything is written.
        saver.start(batch.rows(), nobody);
        QVERIFY(done.wait(20000));
        QVERIFY(saver.result().notAllowed && !saver.result().saved);
        QCOMPARE(musicRows(t, QStringLiteral("M00002"))->size(), 0);
        // A refused removal or import writes no activity line for the user.
        QVERIFY(ActivityLog(folder).readLines(QStringLiteral("ana"), at.date()).isEmpty());

        const LibraryEditor librarian = editor(QStringLiteral("lib"), at, folder);
        QVERIFY(removeAudio(db, ref, GenreType::Music, QStringLiteral("A - Song"), librarian, &notAllowed,
                            &error, &auditError));
        saver.start(batch.rows(), librarian);
        QVERIFY(done.wait(20000));
        QVERIFY(saver.result().saved && !saver.result().auditError);
        QStringList events;
        for (const QString& line : ActivityLog(folder).readLines(QStringLiteral("lib"), at.date())) {
            // The fourth field of each log line holds the audit action parsed here.
            const auto action = AuditLog::parseAction(ActivityLog::splitLine(line).value(3));
            QVERIFY(action);
            // Removal lines carry the id and import lines carry the files, so each event shows
            // only the value that applies to it.
            events.append(action->event + QLatin1Char(' ') + action->value(QStringLiteral("id")) +
                          action->value(QStringLiteral("files")));
        }
        QCOMPARE(events, (QStringList{QStringLiteral("audio.remove M-00000001"),
                                      QStringLiteral("audio.import song.mp3")}));
    }

    // The sheet writes only what changed: the row, memory, and the tags when their texts changed:
    // an ID3v2.4 tag before the sound, the ID3v1 tag after it (added, or replaced in place), the
    // sound itself byte for byte as it was.
    void sheetSave_data()
    {
        QTest::addColumn<bool>("tagged");
        QTest::newRow("untagged gains both tags") << false;
        QTest::newRow("tagged keeps its ID3v1 place") << true;
    }
    void sheetSave()
    {
        QFETCH(bool, tagged);
        TestStation t;
        makeStation(t);
        const QByteArray before = tagged ? mp3("Old", "Band", "Back") : mp3();
        t.writeFile(QStringLiteral("music/s.mp3"), before);
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        NewMusicRow row = kelvaro::test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"),
                                                  kSrv, QStringLiteral("Band"));
        row.Nom_Fisico = QStringLiteral("s.mp3");
        QVERIFY(LibraryStore(db).insertMusic(row));
        std::unique_ptr<clsBiblio> live = LibraryLoader(StationFolder(t.root()), db).LoadAll(serverTable(t));
        const AudioRef ref{kSrv, QStringLiteral("M00001"), QStringLiteral("M-00000001")};
        std::optional<AudioSheet> sheet = AudioSheet::open(*live, StationFolder(t.root()), ref, &db, {});
        QVERIFY(sheet);
        QCOMPARE(sheet->categoryText(), QStringLiteral("Categoria Musical: Rock"));

        // No change: nothing written.
        SheetEdits same{sheet->artist(), sheet->title(), sheet->album(), sheet->intro(), sheet->outro(), {}};
        SheetSaveResult r = sheet->save(
            same, db, *live,
            editor(QStringLiteral("oper"), QDateTime::currentDateTime(), StationFolder(t.root())));
        // With no change, neither the row nor the tag is written, and the file stays byte for byte
        // as it was.
        QVERIFY(r.ok() && !r.rowWritten && !r.tagWritten);
        QFile f(t.file(QStringLiteral("music/s.mp3")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        f.close();

        SheetEdits e = same;
        // More than 30 characters; the ID3v1 title field keeps the first 30, "It's a very long
        // title of more".
        e.title = QStringLiteral("It's a very long title of more than thirty characters");
        e.intro = 7;
        r = sheet->save(
            e, db, *live,
            editor(QStringLiteral("oper"), QDateTime::currentDateTime(), StationFolder(t.root())));
        QVERIFY2(r.ok(), qPrintable(r.dbError + r.tagError));
        QVERIFY(r.rowWritten && r.tagWritten);
        QCOMPARE(LibraryStore(db).findMusic(ref.id)->Tema, e.title);
        QCOMPARE(*LibraryStore(db).findMusic(ref.id)->Intro, 7);
        QCOMPARE(live->findAudio(ref.server, ref.genre, ref.id)->Title, e.title);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        QVERIFY(after.startsWith("ID3\x04"));
        const auto* h = reinterpret_cast<const uchar*>(after.constData());
        // The ID3v2 size is four bytes of 7 bits each, plus the 10-byte header. For example, bytes
        // 0, 0, 2, 1 give 2·128 + 1 = 257, and the tag spans 267 bytes.
        const int v2 = 10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F));
        // An untagged file gains a 128-byte ID3v1 tag at its end. A tagged file's old tag is
        // replaced in place, so only the ID3v2 tag adds to its size.
        QCOMPARE(after.size(), v2 + before.size() + (tagged ? 0 : 128));
        const int body = tagged ? before.size() - 128 : before.size();
        // The sound before any old ID3v1 tag is copied unchanged after the new ID3v2 tag.
        QCOMPARE(after.mid(v2, body), before.left(body));
        // "TAG" followed by the title cut to 30 bytes.
        QCOMPARE(after.mid(after.size() - 128, 33), QByteArray("TAGIt's a very long title of more"));
        // The artist field starts 33 bytes into the 128-byte tag, that is 95 bytes from the end.
        QCOMPARE(after.mid(after.size() - 95, 4), QByteArray("Band"));
        if (tagged)
            QCOMPARE(after.mid(after.size() - 35, 4), QByteArray("1999"));
    }

    // A play-over is a clip of the play-over genre: a name of elsewhere (one leaving the clips'
    // folder) is refused and nothing is written.
    void sheetRefusesAPlayOverFromElsewhere()
    {
        TestStation t;
        makeStation(t);
        t.writeFile(QStringLiteral("music/s.mp3"), mp3());
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        NewMusicRow row = kelvaro::test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"),
                                                  kSrv, QStringLiteral("Band"));
        row.Nom_Fisico = QStringLiteral("s.mp3");
        QVERIFY(LibraryStore(db).insertMusic(row));
        std::unique_ptr<clsBiblio> live = LibraryLoader(StationFolder(t.root()), db).LoadAll(serverTable(t));
        const AudioRef ref{kSrv, QStringLiteral("M00001"), QStringLiteral("M-00000001")};
        std::optional<AudioSheet> sheet = AudioSheet::open(*live, StationFolder(t.root()), ref, &db, {});
        QVERIFY(sheet);
        // The last field is the play-over clip's name. A name that leaves the clips' folder is
        // refused.
        SheetEdits e{QStringLiteral("Other"),
                     sheet->title(),
                     sheet->album(),
                     0,
                     0,
                     QStringLiteral("../../../etc/passwd")};
        const SheetSaveResult r = sheet->save(
            e, db, *live,
            editor(QStringLiteral("oper"), QDateTime::currentDateTime(), StationFolder(t.root())));
        // The refusal covers the whole save: the new artist "Other" is not written either, and no
        // play-over is set.
        QVERIFY(!r.dbError.isEmpty() && !r.rowWritten);
        QVERIFY(!LibraryStore(db).findMusic(ref.id)->Pisador);
        QCOMPARE(*LibraryStore(db).findMusic(ref.id)->Artista, QStringLiteral("Band"));
    }

    // A read-only file: the row is written, the tag's failure reported, the file untouched.
    void sheetReadOnlyFile()
    {
        TestStation t;
        makeStation(t);
        const QByteArray before = mp3();
        t.writeFile(QStringLiteral("music/s.mp3"), before);
        LibraryDb db(StationFolder(t.root()), t.config());
        QVERIFY(db.open());
        NewMusicRow row = kelvaro::test::musicRow(QStringLiteral("M-00000001"), QStringLiteral("M00001"),
                                                  kSrv, QStringLiteral("Band"));
        row.Nom_Fisico = QStringLiteral("s.mp3");
        QVERIFY(LibraryStore(db).insertMusic(row));
        std::unique_ptr<clsBiblio> live = LibraryLoader(StationFolder(t.root()), db).LoadAll(serverTable(t));
        const AudioRef ref{kSrv, QStringLiteral("M00001"), QStringLiteral("M-00000001")};
        std::optional<AudioSheet> sheet = AudioSheet::open(*live, StationFolder(t.root()), ref, &db, {});
        QVERIFY(sheet);
        // An id not in the live library gives no sheet.
        QVERIFY(!AudioSheet::open(*live, StationFolder(t.root()),
                                  {kSrv, QStringLiteral("M00001"), QStringLiteral("M-gone")}, &db, {}));
        // The file is made read-only, so only the tag write can fail; the database row can still
        // be written.
        QFile::setPermissions(t.file(QStringLiteral("music/s.mp3")), QFile::ReadOwner);
        SheetEdits e{QStringLiteral("New"), sheet->title(), sheet->album(), 0, 0, {}};
        SheetSaveResult r;
        {
            kelvaro::test::WithoutFileOverride asUser;
            r = sheet->save(
                e, db, *live,
                editor(QStringLiteral("oper"), QDateTime::currentDateTime(), StationFolder(t.root())));
        }
        // The row is written even though the tag is not, and the tag failure is reported in
        // tagError.
        QVERIFY(r.rowWritten);
        QVERIFY(!r.tagWritten);
        QVERIFY(!r.tagError.isEmpty());
        QFile f(t.file(QStringLiteral("music/s.mp3")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
};

// Runs the tests with a non-GUI application object, since none of them opens a window.
QTEST_GUILESS_MAIN(TestLibraryAdmin)
#include "library/LibraryStore.h"
#include "tst_libraryadmin.moc"
