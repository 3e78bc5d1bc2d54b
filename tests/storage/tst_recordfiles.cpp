// Every record file's writer and reader against the same hostile cases: texts Windows-1252 cannot
// hold, and paths that are no regular file or far too large.
#include "TestStation.h"

#include "library/GenreCatalog.h"
#include "programming/ProgrammeFiles.h"
#include "station/Texts.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {

// Writes the file with text in one of its fields.
using Writer = std::function<bool(const QString& path, const QString& text, SaveError* error)>;

// One record file's writer driven through a single text field, with the names and the separator
// the tests expect when that field is refused.
struct WriterCase
{
    const char* name;
    // Name under data/ that the file is written to in a fresh station.
    const char* file;
    StoredField field;     // as the refusal names it
    const char* english;   // the field's name in an English message
    const char* forbidden; // a character the field cannot hold because it separates the file's fields
    // Saves to path with the text placed in the field under test; returns false and fills error on
    // a refusal.
    Writer write;
};

// A table with one server, filled at index 1 and counted, so the server writers have a record
// holding the given name and path.
ServerTable serversWith(const QString& name, const QString& path)
{
    ServerTable t;
    t.at(1) = {QStringLiteral("Srv-01"), name, QStringLiteral("d"), path, 0};
    t.ServerCount = 1;
    return t;
}

// Built once; the data functions put an index into this list in each row, and the test functions
// look the case up by it.
const QList<WriterCase>& writerCases()
{
    static const QList<WriterCase> cases{
        {"server path", "dtsrv.dat", StoredField::ServerPath, "server path", "",
         [](const QString& p, const QString& text, SaveError* e) {
             ServerTable t = serversWith(QStringLiteral("Main"), text);
             return SaveServers(t, p, QString(), e);
         }},
        {"server name", "dtsrv.dat", StoredField::ServerName, "server name", "",
         [](const QString& p, const QString& text, SaveError* e) {
             ServerTable t = serversWith(text, QStringLiteral("/srv"));
             return SaveServers(t, p, QString(), e);
         }},
        {"weekday schedule", "ops.dat", StoredField::WeekdaySchedule, "Monday-Friday schedule", "",
         [](const QString& p, const QString& text, SaveError* e) {
             Settings s;
             s.WeekdaySchedule = text;
             return SaveOps(s, p, e);
         }},
        {"weather location", "weather.dat", StoredField::WeatherLocation, "weather location code", "",
         [](const QString& p, const QString& text, SaveError* e) {
             WeatherSettings w;
             w.LocationCode = text;
             return SaveWeather(w, p, e);
         }},
        {"genre name", "Srv-01.dat", StoredField::GenreName, "genre name", "",
         [](const QString& p, const QString& text, SaveError* e) {
             clGeneros c;
             // The genre under test is added after a plain one, so the catalogue holds two genres
             // when it is saved.
             c.Agregar(QStringLiteral("Rock"), QStringLiteral("d"), 0, 0, 0);
             c.Agregar(text, QStringLiteral("d"), 0, 0, 0);
             return c.Salvar(p, e);
         }},
        {"format name", "Srv-01.fmt", StoredField::FormatName, "format name", "",
         [](const QString& p, const QString& text, SaveError* e) {
             // The text goes in the format's name while its genre list stays plain.
             return SalvaFMT(p, {{QStringLiteral("Rock"), FmtRec::paddedName(text), false}}, e);
         }},
        {"format genres", "Srv-01.fmt", StoredField::FormatGenres, "genre list of the format \"Mix\"", "",
         [](const QString& p, const QString& text, SaveError* e) {
             // The text follows a comma in the genre list of a format named Mix, which is how the
             // refusal is expected to name it.
             return SalvaFMT(
                 p, {{QStringLiteral("Rock,") + text, FmtRec::paddedName(QStringLiteral("Mix")), false}}, e);
         }},
        {"hour block format", "bloques.prg", StoredField::HourBlock, "hour block 08:00-10:00", "&",
         [](const QString& p, const QString& text, SaveError* e) {
             // The text is the block's format name; this file refuses & in it.
             HourBlock b{QStringLiteral("08:00"), QStringLiteral("10:00"), FmtRec::paddedName(text), true,
                         QStringLiteral("3"),     QStringLiteral("1"),     QStringLiteral("S00001")};
             return SalvaPrg(p, {b}, e);
         }},
        {"hour block category", "bloques.prg", StoredField::HourBlock, "hour block 08:00-10:00", "&",
         [](const QString& p, const QString& text, SaveError* e) {
             // Here the text is the block's last field, beside a fixed format name, and & is
             // refused there too.
             HourBlock b{QStringLiteral("08:00"),
                         QStringLiteral("10:00"),
                         QStringLiteral("Rock      "),
                         true,
                         QStringLiteral("3"),
                         QStringLiteral("1"),
                         text};
             return SalvaPrg(p, {b}, e);
         }},
        {"weekly entry", "prgdia.prg", StoredField::WeeklyEntry, "entry for Tuesday", ",",
         [](const QString& p, const QString& text, SaveError* e) {
             // The text is the second entry, after a plain format name; a comma in it is refused.
             return saveWeeklyProgramme(p, {QStringLiteral("Rock      "), text}, e);
         }},
        {"schedule commercials", "lvSemana.ppc", StoredField::ScheduleCommercials,
         "commercials of the block 08:00", "",
         [](const QString& p, const QString& text, SaveError* e) {
             // The text sits between & marks inside the commercials of the block starting at
             // 08:00.
             return saveSchedule(
                 p, {{QStringLiteral("Spot&") + text + QLatin1Char('&'), QStringLiteral("08:00")}}, e);
         }},
    };
    return cases;
}

// A reader over one file; what it holds afterwards, counted in records.
struct ReaderCase
{
    const char* name;
    const char* file;
    std::function<qsizetype(const QString& path)> read;
};

// Each reader loads into a fresh object and reports what it took in as a count, so a refused file
// shows as 0.
const QList<ReaderCase>& readerCases()
{
    static const QList<ReaderCase> cases{
        {"LoadOps", "ops.dat",
         [](const QString& p) {
             Settings s;
             LoadOps(s, p);
             // Settings have no record count: anything other than BlockMinutes still at 15 counts
             // as one record loaded.
             return qsizetype(s.BlockMinutes == 15 ? 0 : 1);
         }},
        {"LoadServers", "dtsrv.dat",
         [](const QString& p) {
             ServerTable t;
             LoadServers(t, p, QString());
             return qsizetype(t.ServerCount);
         }},
        {"LoadWeather", "weather.dat",
         [](const QString& p) {
             WeatherSettings w;
             LoadWeather(w, p);
             // Likewise one record once CountryIndex has moved off 0.
             return qsizetype(w.CountryIndex != 0 ? 1 : 0);
         }},
        {"CargarGeneros", "Srv-01.dat",
         [](const QString& p) {
             clGeneros c;
             c.CargarGeneros(p);
             return qsizetype(c.Total());
         }},
        {"LoadFmts", "Srv-01.fmt",
         [](const QString& p) {
             QList<FmtRec> f;
             LoadFmts(p, f);
             return f.size();
         }},
        {"LoadBloques", "bloques.prg",
         [](const QString& p) {
             QStringList l;
             LoadBloques(p, l);
             return l.size();
         }},
        {"LoadPrgDia", "prgdia.prg",
         [](const QString& p) {
             QStringList d;
             LoadPrgDia(p, d);
             return qsizetype(d.isEmpty() ? 0 : 1); // the entries of record 1
         }},
        {"loadSchedule", "lvSemana.ppc",
         [](const QString& p) {
             QList<PautaRec> b;
             loadSchedule(p, b);
             return b.size();
         }},
    };
    return cases;
}

} // namespace

class TestRecordFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsWindows1252CannotHoldAreRefused_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        // Each writer meets Cyrillic letters and an emoji, which lies outside the Basic
        // Multilingual Plane and takes two UTF-16 units.
        for (int i = 0; i < writerCases().size(); ++i) {
            QTest::addRow("%s, Cyrillic", writerCases()[i].name) << i << QStringLiteral("Музыка");
            QTest::addRow("%s, emoji", writerCases()[i].name) << i << QStringLiteral("Hit🎵");
        }
    }
    // The refusal names the field and the characters, in English for the logs and in the
    // interface's language for the operator; the old file stands.
    void textsWindows1252CannotHoldAreRefused()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        const WriterCase& c = writerCases()[index];
        TestStation t;
        const QString path = t.file(QStringLiteral("data/") + QLatin1String(c.file));
        SaveError error;
        QVERIFY2(c.write(path, QStringLiteral("Añejo"), &error), qPrintable(error.toString())); // it holds ñ
        // The first save leaves a file whose bytes the refused save must not touch.
        const QByteArray before = readFileBytes(path);
        QVERIFY(!before.isEmpty());

        QVERIFY(!c.write(path, text, &error));
        QCOMPARE(error.kind, SaveError::Kind::Unrepresentable);
        QCOMPARE(error.field, c.field);
        // The reported text contains the refused one rather than equalling it, since some writers
        // embed it in a longer field, as with the "Rock," prefix or the & marks.
        QVERIFY(error.text.contains(text));
        QVERIFY2(error.toString().contains(QLatin1String(c.english)), qPrintable(error.toString()));
        // Renders the same error through the Spanish text table; it must carry the characters and
        // the Spanish phrase, and must not fall back to the English field name.
        const QString spanish = Texts(TextTable::kSpanish)(error);
        QVERIFY2(spanish.contains(error.characters) &&
                     spanish.contains(QStringLiteral("no se puede guardar")),
                 qPrintable(spanish));
        QVERIFY2(!spanish.contains(QLatin1String(c.english)), qPrintable(spanish));
        QCOMPARE(readFileBytes(path), before); // the old file stands
    }

    // A character that separates a file's fields is refused in the fields it would split.
    void separatorsAreRefusedWhereTheyWouldSplitAField_data()
    {
        // Only cases with a non-empty forbidden character get a row.
        QTest::addColumn<int>("index");
        for (int i = 0; i < writerCases().size(); ++i)
            if (*writerCases()[i].forbidden)
                QTest::addRow("%s", writerCases()[i].name) << i;
    }
    void separatorsAreRefusedWhereTheyWouldSplitAField()
    {
        QFETCH(int, index);
        const WriterCase& c = writerCases()[index];
        TestStation t;
        const QString path = t.file(QStringLiteral("data/") + QLatin1String(c.file));
        // A plain save comes first, so the refusal can be checked against an existing file.
        QVERIFY(c.write(path, QStringLiteral("Rock"), nullptr));
        const QByteArray before = readFileBytes(path);
        // For example "R&B" for the hour blocks and "R,B" for the weekly entry.
        const QString text = QStringLiteral("R") + QLatin1String(c.forbidden) + QStringLiteral("B");
        SaveError error;
        QVERIFY(!c.write(path, text, &error));
        QCOMPARE(error.kind, SaveError::Kind::ForbiddenCharacter);
        QCOMPARE(error.field, c.field);
        // The refusal names just the separator, not the whole text.
        QCOMPARE(error.characters, QLatin1String(c.forbidden));
        QVERIFY2(Texts(TextTable::kEnglish)(error).contains(QLatin1String("cannot contain")),
                 qPrintable(Texts(TextTable::kEnglish)(error)));
        QCOMPARE(readFileBytes(path), before);
    }

    // Readers open regular files only, and read a file no further than the record files' cap.
    void readersTakeRegularFilesUpToTheCap_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("kind");
        // Four hostile paths per reader: a FIFO, a link to an endless device, a folder, and a
        // sparse file past the cap.
        for (int i = 0; i < readerCases().size(); ++i)
            for (const char* kind : {"fifo", "device", "folder", "oversize"})
                QTest::addRow("%s, %s", readerCases()[i].name, kind) << i << QString::fromLatin1(kind);
    }
    void readersTakeRegularFilesUpToTheCap()
    {
        QFETCH(int, index);
        QFETCH(QString, kind);
        const ReaderCase& c = readerCases()[index];
        TestStation t;
        const QString path = t.file(QStringLiteral("data/") + QLatin1String(c.file));
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path)); // endless
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else { // a sparse 600 MB file of empty records
            // Written empty, then grown with truncate to 600 MiB: a sparse file that reads as
            // zeros, most of it never written.
            t.writeFile(QStringLiteral("data/") + QLatin1String(c.file), {});
            QCOMPARE(::truncate(native.constData(), 600 * 1024 * 1024), 0);
        }

        // A reader stuck opening the FIFO is freed after a while, and the test fails.
        std::atomic<bool> done = false, freed = false;
        // Polls done every 100 ms for up to 50 rounds, about five seconds; if the read is still
        // running on a FIFO, it opens the write end without blocking. That open succeeds only
        // while some process has the FIFO open for reading, so success means the reader was stuck
        // in open, and the open lets that reader go.
        std::thread watchdog([&] {
            for (int i = 0; i < 50 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done && kind == QLatin1String("fifo")) {
                const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                freed = fd >= 0;
                if (fd >= 0)
                    ::close(fd);
            }
        });
        // Runs on this thread while the watchdog waits; done must be set before join, or the
        // watchdog sleeps its full five seconds.
        const qsizetype records = c.read(path);
        done = true;
        watchdog.join();
        // freed is only set when a reader blocked on the FIFO had to be released.
        QVERIFY(!freed);
        if (kind == QLatin1String("oversize"))
            QVERIFY2(records <= kMaxRecordFileBytes / slotfile::kSlotSize,
                     qPrintable(QString::number(records)));
        else
            QCOMPARE(records, 0);
        QVERIFY(QFileInfo(path).exists()); // nothing deleted, nothing replaced
        // QFileInfo follows the link, so only the oversize case is a regular file; the others must
        // remain what they were made.
        QCOMPARE(QFileInfo(path).isFile(), kind == QLatin1String("oversize"));
    }
};

QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_recordfiles.moc"
