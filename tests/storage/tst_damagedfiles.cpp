// The station's record files damaged as disks, editors and careless hands damage them: a bad
// record costs only itself, is named (file, record, what is wrong), and the good records around it
// are kept; settings outside the options' ranges are used brought into range, never as stored.
#include "TestStation.h"

#include "library/GenreCatalog.h"
#include "options/OptionControls.h"
#include "programming/ProgrammeFiles.h"
#include "station/Clock.h"
#include "station/DamageNotes.h"
#include "station/TextTable.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {

// A file that cannot be opened reads as no bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A slot file's reader as the tests see it: the records it gives, each as one text.
using Reader = std::function<QStringList(const QString& path, ReadDamage* damage)>;
// Writes a valid file of n records at path.
using Writer = std::function<void(const QString& path, int n)>;

// Pairs the writer and the reader of one slot-file kind, so each damage test runs over all five
// kinds in the same way. name is both the row label and the key the tests look the case up by.
struct SlotReaderCase
{
    const char* name;
    Writer write;
    Reader read;
};

// Each block gets two ampersand-ended spot names: i = 3 gives Spot 3&Spot 4&.
QString spots(int i)
{
    return QStringLiteral("Spot %1&Spot %2&").arg(i).arg(i + 1);
}

// Each reader joins the fields it keeps with '|', so a change in any one of them shows in a
// comparison. The list is static, so the pointers the tests take into it stay valid.
const QList<SlotReaderCase>& slotReaders()
{
    static const QList<SlotReaderCase> cases{
        {"schedule",
         [](const QString& path, int n) {
             QList<PautaRec> blocks;
             for (int i = 0; i < n; ++i)
                 blocks.append(
                     {spots(i), QTime(0, 0).addSecs(i * 15 * 60).toString(QStringLiteral("HH:mm"))});
             QVERIFY(saveSchedule(path, blocks));
         },
         [](const QString& path, ReadDamage* damage) {
             QList<PautaRec> blocks;
             loadSchedule(path, blocks, damage);
             QStringList out;
             for (const PautaRec& b : blocks)
                 out << b.sBloque + QLatin1Char('|') + b.sItems;
             return out;
         }},
        {"formats",
         [](const QString& path, int n) {
             QList<FmtRec> formats;
             for (int i = 0; i < n; ++i)
                 formats.append({QStringLiteral("Rock,Pop,Rock %1").arg(i),
                                 FmtRec::paddedName(QStringLiteral("Fmt %1").arg(i)), false});
             QVERIFY(SalvaFMT(path, formats));
         },
         [](const QString& path, ReadDamage* damage) {
             QList<FmtRec> formats;
             LoadFmts(path, formats, damage);
             QStringList out;
             for (const FmtRec& f : formats)
                 out << f.sNombre + QLatin1Char('|') + f.sGeneros;
             return out;
         }},
        {"hour blocks",
         [](const QString& path, int n) {
             QList<HourBlock> blocks;
             // i stays below 24, so QTime(i, 0) and QTime(i, 45) are valid times. This reader
             // hands back its lines unchanged.
             for (int i = 0; i < n; ++i) {
                 HourBlock b;
                 b.Desde = QTime(i, 0).toString(QStringLiteral("HH:mm"));
                 b.Hasta = QTime(i, 45).toString(QStringLiteral("HH:mm"));
                 b.Fmt = FmtRec::paddedName(QStringLiteral("Rock"));
                 b.Cada = QString::number(i + 1);
                 b.Cantidad = QStringLiteral("1");
                 b.Categoria = QStringLiteral("S00002");
                 blocks.append(b);
             }
             QVERIFY(SalvaPrg(path, blocks));
         },
         [](const QString& path, ReadDamage* damage) {
             QStringList lines;
             LoadBloques(path, lines, damage);
             return lines;
         }},
        {"servers",
         [](const QString& path, int n) {
             ServerTable t;
             // Servers go into slots 1 to n and the count is set by hand; with n = 10 the codes
             // run from Srv-01 to Srv-10.
             for (int i = 1; i <= n; ++i)
                 t.at(i) = {QStringLiteral("Srv-%1").arg(i, 2, 10, QLatin1Char('0')),
                            QStringLiteral("Server %1").arg(i), QStringLiteral("d"),
                            QStringLiteral("/srv/%1").arg(i), i};
             t.ServerCount = n;
             QVERIFY(SaveServers(t, path, QString()));
         },
         [](const QString& path, ReadDamage* damage) {
             ServerTable t;
             LoadServers(t, path, QString(), damage);
             QStringList out;
             for (int i = 1; i <= t.ServerCount; ++i)
                 out << t.at(i).Code + QLatin1Char('|') + t.at(i).Name + QLatin1Char('|') + t.at(i).Path;
             return out;
         }},
        {"genre catalogue",
         [](const QString& path, int n) {
             clGeneros c;
             for (int i = 0; i < n; ++i)
                 c.Agregar(QStringLiteral("Genre %1").arg(i), QStringLiteral("about %1").arg(i), i,
                           quint8(i % 4), i % 4);
             QVERIFY(c.Salvar(path));
         },
         [](const QString& path, ReadDamage* damage) {
             clGeneros c;
             c.CargarGeneros(path, damage);
             QStringList out;
             for (const clEstrucGenero& g : c)
                 out << g.CodGenero + QLatin1Char('|') + g.sNombre;
             return out;
         }},
    };
    return cases;
}

// How many records a reader may write here (the server table holds ten).
int recordsFor(const QString& reader)
{
    return reader == QLatin1String("servers") ? 10 : 24;
}

} // namespace

// A single TestStation serves every test in this class, so a file written by one test is still
// there for the next. Each test therefore writes the file it reads before reading it.
class TestDamagedFiles : public QObject
{
    Q_OBJECT
    TestStation t;

private Q_SLOTS:
    void settingsOutOfRangeAreBroughtIn_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("used");
        const auto single = [](float v) {
            QByteArray b(4, '\0');
            std::memcpy(b.data(), &v, 4);
            return b;
        };
        QTest::newRow("crossfade of 117 s") << 154 << QByteArray(1, char(117)) << "CrossFadeSeconds" << 10.0;
        QTest::newRow("block of 7 minutes") << 134 << single(7) << "BlockMinutes" << 15.0;
        QTest::newRow("block of NaN minutes")
            << 134 << single(std::numeric_limits<float>::quiet_NaN()) << "BlockMinutes" << 15.0;
        QTest::newRow("programme type 5") << 138 << single(5) << "MusicProgramType" << 0.0;
        QTest::newRow("repeat after 3 minutes")
            << 157 << QByteArray(1, char(3)) << "RepeatAfterMinutes" << 15.0;
        QTest::newRow("air device -2") << 126 << single(-2) << "AirDevice" << 0.0;
        QTest::newRow("jingles 200") << 155 << QByteArray(1, char(200)) << "JinglesPerIdent" << 10.0;
        QTest::newRow("fixed schedules as 3") << 158 << single(3) << "CommercialScheduleType" << 1.0;
    }
    void settingsOutOfRangeAreBroughtIn()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, stored);
        QFETCH(QString, field);
        QFETCH(double, used);
        // Starting from the defaults' image leaves the one changed field as the only one out of
        // range.
        QByteArray bytes = Settings().toBytes();
        bytes.replace(offset, stored.size(), stored);
        t.writeFile(QStringLiteral("data/ops.dat"), bytes);
        Settings s;
        ReadDamage damage;
        LoadOps(s, t.file(QStringLiteral("data/ops.dat")), &damage);
        // options::read gives the loaded value as a double, looked up by the same field name the
        // row gives.
        QCOMPARE(options::read(s, *options::numberFieldNamed(field)), used);
        // Exactly one note is expected, marked Corrected and placed at the field's name. Because
        // the value is kept, only brought into range, nothing counts as passed over.
        QCOMPARE(damage.notes().size(), 1);
        QCOMPARE(damage.notes().first().kind, DamageNote::Kind::Corrected);
        QCOMPARE(damage.notes().first().place, field);
        QVERIFY(!damage.anyPassedOver());
        // Every field the dialog offers is within its range after the load.
        for (const SettingRange& r : settingRanges()) {
            const double v = options::read(s, *options::numberFieldNamed(QLatin1String(r.name)));
            QVERIFY2(v >= r.minimum && v <= r.maximum, r.name);
        }
    }

    void settingsOfAnotherLengthAreNamed()
    {
        // Cut to 100 bytes, the file is named with both its length and the 178 bytes expected.
        t.writeFile(QStringLiteral("data/ops.dat"), Settings().toBytes().left(100));
        Settings s;
        ReadDamage damage;
        LoadOps(s, t.file(QStringLiteral("data/ops.dat")), &damage);
        QCOMPARE(damage.notes().size(), 1);
        QVERIFY(damage.notes().first().problem.contains(QStringLiteral("100 bytes long, not 178")));
        QCOMPARE(s.BlockMinutes, 15.0f); // the missing fields read as zero, then their defaults
    }

    // The file is saved whole and then cut to its first two bytes. The first record is left
    // incomplete, so the table stays empty and the note is placed at record 1, byte 0.
    void twoByteServerFileIsNamed()
    {
        ServerTable full;
        full.at(1) = {QStringLiteral("Srv-01"), QStringLiteral("Main"), QString(), QStringLiteral("/m"), 0};
        full.ServerCount = 1;
        QVERIFY(SaveServers(full, t.file(QStringLiteral("data/dtsrv.dat")), QString()));
        t.writeFile(QStringLiteral("data/dtsrv.dat"),
                    readAll(t.file(QStringLiteral("data/dtsrv.dat"))).left(2));
        ServerTable table;
        ReadDamage damage;
        LoadServers(table, t.file(QStringLiteral("data/dtsrv.dat")), QString(), &damage);
        QCOMPARE(table.ServerCount, 0);
        QCOMPARE(damage.notes().size(), 1);
        QCOMPARE(damage.notes().first().place, QStringLiteral("record 1 (byte 0)"));
        QVERIFY(damage.notes().first().problem.contains(QStringLiteral("the file ends inside it")));
    }

    // A record whose text runs past its slot, one with bytes inserted or lost, one of garbage: it
    // alone is passed over and named; every record around it is read as written.
    void badRecordCostsOnlyItself_data()
    {
        // There is one row per reader and damage kind: five readers by four kinds makes twenty
        // rows.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("damage");
        for (const SlotReaderCase& c : slotReaders())
            for (const char* d :
                 {"length runs past the slot", "16 bytes inserted", "5 bytes lost", "garbage"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(c.name), QLatin1String(d))))
                    << QString::fromLatin1(c.name) << QString::fromLatin1(d);
    }
    void badRecordCostsOnlyItself()
    {
        QFETCH(QString, reader);
        QFETCH(QString, damage);
        const SlotReaderCase* c = nullptr;
        for (const SlotReaderCase& r : slotReaders())
            if (reader == QLatin1String(r.name))
                c = &r;
        const QString path = t.file(QStringLiteral("data/records.bin"));
        const int n = recordsFor(reader);
        // Reading once without a damage sink gives the baseline; the writer's file must yield all
        // n records.
        c->write(path, n);
        const QStringList good = c->read(path, nullptr);
        QCOMPARE(good.size(), n);

        // Records are slots of kSlotSize bytes. The note expected below, record 4 at byte 384,
        // means 3 × kSlotSize = 384, so a slot is 128 bytes.
        const int bad = 3; // the fourth record
        QByteArray bytes = readAll(path);
        const qsizetype at = qsizetype(bad) * slotfile::kSlotSize;
        if (damage == QLatin1String("length runs past the slot")) {
            bytes[at] = char(0x7f); // the first text's length: 127 bytes from byte 2
            bytes[at + 1] = char(0x00);
        } else if (damage == QLatin1String("16 bytes inserted")) {
            // Sixteen bytes inside the fourth slot put every later record 16 bytes off its slot
            // boundary, yet the expected result still keeps all of them.
            bytes.insert(at + 4, QByteArray(16, 'x'));
        } else if (damage == QLatin1String("5 bytes lost")) {
            // Five bytes gone from the fourth slot pull every later record 5 bytes back.
            bytes.remove(at + 3, 5);
        } else {
            // A fixed seed keeps the garbage the same on every run.
            for (int i = 0; i < slotfile::kSlotSize; ++i)
                bytes[at + i] = char(QRandomGenerator(7).bounded(1, 256) ^ i);
        }
        t.writeFile(QStringLiteral("data/records.bin"), bytes);

        ReadDamage found;
        const QStringList read = c->read(path, &found);
        QStringList expected = good;
        expected.removeAt(bad);
        // The damaged record alone is lost (or, when what was damaged is a field the reader does
        // not use, read again); a genre's code keeps its number: M00005 stays M00005.
        if (read != good)
            QCOMPARE(read, expected);
        // Either way the damage is noted: the first note names the file and the fourth record, and
        // it marks something as passed over.
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.notes().first().source, path);
        // Records are counted from 1, and bytes from 0 at the start of the slot.
        QCOMPARE(found.notes().first().place, QStringLiteral("record 4 (byte 384)"));
        QVERIFY(found.anyPassedOver());
    }

    // Mutations that leave a reader with fewer records than were written are never silent.
    void fewerRecordsAreNeverSilent_data()
    {
        QTest::addColumn<QString>("reader");
        for (const SlotReaderCase& c : slotReaders())
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }
    void fewerRecordsAreNeverSilent()
    {
        QFETCH(QString, reader);
        const SlotReaderCase* c = nullptr;
        for (const SlotReaderCase& r : slotReaders())
            if (reader == QLatin1String(r.name))
                c = &r;
        const QString path = t.file(QStringLiteral("data/records.bin"));
        const int n = recordsFor(reader);
        c->write(path, n);
        const QByteArray good = readAll(path);
        // Three hundred mutations come from a fixed seed, so every run repeats them. They cycle
        // through changing one byte, inserting 1 to 20 copies of a byte, and removing 1 to 20
        // bytes, each at a random position inside the file.
        QRandomGenerator rng(26);
        int shorter = 0;
        for (int i = 0; i < 300; ++i) {
            QByteArray b = good;
            const qsizetype at = qsizetype(rng.bounded(int(b.size())));
            switch (i % 3) {
            case 0:
                b[at] = char(rng.bounded(256));
                break;
            case 1:
                b.insert(at, QByteArray(1 + int(rng.bounded(20)), char(rng.bounded(256))));
                break;
            default:
                b.remove(at, 1 + int(rng.bounded(20)));
            }
            t.writeFile(QStringLiteral("data/records.bin"), b);
            ReadDamage found;
            const QStringList read = c->read(path, &found);
            // A read that comes back short must have noted a record as passed over, and it may
            // lose at most three records.
            if (read.size() < n) {
                ++shorter;
                QVERIFY2(found.anyPassedOver(),
                         qPrintable(QStringLiteral("mutation %1 lost records silently").arg(i)));
                QVERIFY2(
                    read.size() >= n - 3,
                    qPrintable(QStringLiteral("mutation %1 lost %2 records").arg(i).arg(n - read.size())));
            }
        }
        // At least one mutation must actually cost records; otherwise the checks inside the loop
        // would never run.
        QVERIFY(shorter > 0);
    }

    void catalogueKeepsItsNumbersPastADamagedRecord()
    {
        const QString path = t.file(QStringLiteral("data/Srv-01.dat"));
        // Four genres get the codes M00001 to M00004. The fourth is then damaged, so its code must
        // never be handed out again.
        clGeneros written;
        for (int i = 0; i < 4; ++i)
            written.Agregar(QStringLiteral("Genre %1").arg(i), QString(), 0, 0, 0);
        QVERIFY(written.Salvar(path));
        QByteArray bytes = readAll(path);
        bytes[3 * slotfile::kSlotSize + 6] = char(0x7f); // the last genre's name runs past its slot
        t.writeFile(QStringLiteral("data/Srv-01.dat"), bytes);

        clGeneros c;
        ReadDamage damage;
        c.CargarGeneros(path, &damage);
        // Only the three records before the damaged one are read, with a single note.
        QCOMPARE(c.Total(), 3);
        QCOMPARE(damage.notes().size(), 1);
        // A new genre never takes the code of the one passed over (its audios keep that code).
        QCOMPARE(c.Agregar(QStringLiteral("New"), QString(), 0, 0, 0)->CodGenero, QStringLiteral("M00005"));
        // Saved and read again, the codes stay, the lost one an empty slot.
        QVERIFY(c.Salvar(path));
        clGeneros again;
        ReadDamage none;
        again.CargarGeneros(path, &none);
        QVERIFY(none.isEmpty());
        QStringList codes;
        for (const clEstrucGenero& g : again)
            codes << g.CodGenero;
        QCOMPARE(codes, (QStringList{QStringLiteral("M00001"), QStringLiteral("M00002"),
                                     QStringLiteral("M00003"), QStringLiteral("M00005")}));
    }

    // On air the same files are read again and again: each note is named once, each file told
    // once to the operator, in the language of the texts.
    void damageIsToldOncePerFile()
    {
        // A fresh station makes this test's station log start empty, and the manual clock fixes
        // the time each log line begins with.
        TestStation fresh;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        const StationFolder folder(fresh.root());
        QVERIFY(folder.ensureExists());
        DamageNotes notes(folder, clock);
        QSignalSpy told(&notes, &DamageNotes::fileDamaged);
        ReadDamage damage;
        // These are two notes on the same file, for records 2 and 5 at their byte offsets.
        damage.passedOver(QStringLiteral("/s/data/Day.ppc"), recordPlace(2, 128), QStringLiteral("bad"));
        damage.passedOver(QStringLiteral("/s/data/Day.ppc"), recordPlace(5, 512), QStringLiteral("bad"));
        // report writes one warning per note, and the test requires both warnings.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record 2")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record 5")));
        // The first report counts two new notes and the second counts none, because notes already
        // reported are not counted again. The file is told once, through fileDamaged.
        QCOMPARE(notes.report(damage), 2);
        QCOMPARE(notes.report(damage), 0);
        QCOMPARE(told.size(), 1);
        // takeUnshown hands over one note per damaged file and afterwards holds nothing.
        const QList<DamageNote> unshown = notes.takeUnshown();
        QCOMPARE(unshown.size(), 1);
        QVERIFY(notes.takeUnshown().isEmpty());
        // The notice text comes from the text table given, English or Spanish, and begins with the
        // file's path.
        QVERIFY(notes.noticeText(Texts(TextTable::kEnglish), unshown.first())
                    .startsWith(QStringLiteral("/s/data/Day.ppc is damaged")));
        QVERIFY(notes.noticeText(Texts(TextTable::kSpanish), unshown.first())
                    .startsWith(QStringLiteral("/s/data/Day.ppc está dañado")));
        QFile log(folder.stationLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        // Each new note becomes one line in the station log, beginning with the clock's time in
        // ISO form.
        QCOMPARE(logged.count(QLatin1Char('\n')), 2);
        QVERIFY(logged.startsWith(QStringLiteral("2026-03-02T10:00:00")));
        QVERIFY(notes.anyPassedOver());
    }

    void weeklyProgramme_data()
    {
        // Each record is a two-byte little-endian length, then the text, then zero padding to 128
        // bytes. The text holds seven comma-separated day entries, with names padded by spaces.
        // days is what the reader must give, whole is what LoadPrgDia must return, and named is
        // part of the note's problem text, empty when no note is expected.
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("named");
        const QByteArray text = "Rock      ,Rock      ,Pop       ,Pop       ,Salsa     ,Random,Random";
        const QStringList seven = QString::fromLatin1(text).split(QLatin1Char(','));
        const auto record = [](quint16 length, const QByteArray& t) {
            QByteArray r(2, '\0');
            r[0] = char(length & 0xff);
            r[1] = char(length >> 8);
            return (r + t).leftJustified(128, '\0');
        };
        QTest::newRow("as written") << record(quint16(text.size()), text) << seven << true << QString();
        // A stored length of 200 or of 20 still gives all seven days, because the result follows
        // the text. The note names the stored length.
        QTest::newRow("length too long") << record(200, text) << seven << true << "its length (200 bytes)";
        QTest::newRow("length too short") << record(20, text) << seven << true << "its length (20 bytes)";
        // Both the text and the length stop before the last comma, so only six days are read and
        // the load is not whole.
        QTest::newRow("six days") << record(quint16(text.lastIndexOf(',')), text.left(text.lastIndexOf(',')))
                                  << seven.mid(0, 6) << false << "it holds 6 days, not 7";
        // An escape byte inside the first entry turns that day alone into Random, and the load
        // still counts as whole.
        QByteArray spoilt = text;
        spoilt[2] = '\x1b';
        QStringList withRandom = seven;
        withRandom[0] = QStringLiteral("Random");
        QTest::newRow("control character") << record(quint16(spoilt.size()), spoilt) << withRandom << true
                                           << "Monday's entry holds control characters";
    }
    void weeklyProgramme()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, days);
        QFETCH(bool, whole);
        QFETCH(QString, named);
        t.writeFile(QStringLiteral("data/prgdia.prg"), record);
        QStringList entries;
        ReadDamage damage;
        // The return value says whether all seven days came back. damage is empty exactly when no
        // problem text is expected.
        QCOMPARE(LoadPrgDia(t.file(QStringLiteral("data/prgdia.prg")), entries, &damage), whole);
        QCOMPARE(entries, days);
        QCOMPARE(damage.isEmpty(), named.isEmpty());
        if (!named.isEmpty())
            QVERIFY2(damage.notes().first().problem.contains(named),
                     qPrintable(damage.notes().first().problem));
    }
};

QTEST_GUILESS_MAIN(TestDamagedFiles)
#include "tst_damagedfiles.moc"
