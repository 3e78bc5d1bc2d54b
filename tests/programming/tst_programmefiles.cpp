/*
 * Exercises the free functions that read and write the station's programme files: format files,
 * the hour-block file, the weekly programme and commercial schedules, along with the time lists
 * and lookups built on them. Stored records are length-prefixed texts packed into 128-byte slots,
 * and the helpers record, slotted and slottedShortLast rebuild the expected bytes by hand so the
 * tests can compare whole files. Saves are read back and, where bytes are rebuilt, compared byte
 * for byte. Refused saves must leave the existing file as it was. An empty list leaves a
 * zero-length format file but deletes the hour-block file.
 */
#include "TestStation.h"

#include "programming/ProgrammeFiles.h"
#include "storage/RecordCodec.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include <QFile>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

namespace {
// A record of length-prefixed texts, as the station's files hold it.
QByteArray record(const QList<QByteArray>& texts)
{
    // Each text is preceded by its length as two bytes, low byte first. A four-byte text therefore
    // takes six bytes.
    QByteArray r;
    for (const QByteArray& t : texts) {
        r.append(char(t.size() & 0xFF));
        r.append(char(t.size() >> 8));
        r.append(t);
    }
    return r;
}
// Records in whole 128-byte slots, as the station writes them.
QByteArray slotted(const QList<QByteArray>& records)
{
    QByteArray f;
    // Pads each record with zero bytes to the end of its 128-byte slot.
    for (const QByteArray& r : records)
        f.append(r + QByteArray(128 - r.size(), '\0'));
    return f;
}
// The same without the last record's filler, as older files may end.
QByteArray slottedShortLast(const QList<QByteArray>& records)
{
    QByteArray f = slotted(records);
    // Removes only the last slot's zero filler, so the file ends right after the last record's own
    // bytes.
    f.chop(128 - records.last().size());
    return f;
}
} // namespace

// One station folder serves every test in this class, so files written by one test remain for the
// tests after it.
class TestProgrammeFiles : public QObject
{
    Q_OBJECT
    TestStation t;

private Q_SLOTS:
    void formatFileLayoutAndLookup()
    {
        const QString path = t.file(QStringLiteral("data/Srv-01.fmt"));
        // Each FmtRec holds the comma-separated genre rotation, the padded name and a flag. The
        // fourth record has the flag set, and the expected bytes below hold only the first three
        // records, so flagged records are not written.
        QList<FmtRec> formats{
            {QStringLiteral("Rock,Rock,Pop"), FmtRec::paddedName(QStringLiteral("Rock")), false},
            {QString(), FmtRec::paddedName(QStringLiteral("Vacío")), false},
            {QStringLiteral("Jazz"), FmtRec::paddedName(QStringLiteral("Rock")), false},
            {QStringLiteral("x"), FmtRec::paddedName(QStringLiteral("Gone")), true}};
        QVERIFY(SalvaFMT(path, formats));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The name is stored one byte per character with its padding, so every stored name is ten
        // bytes.
        QCOMPARE(f.readAll(), slotted({record({"Rock,Rock,Pop", "Rock      "}), record({"", "Vac\xedo     "}),
                                       record({"Jazz", "Rock      "})}));

        QList<FmtRec> loaded;
        QVERIFY(LoadFmts(path, loaded));
        QCOMPARE(loaded.size(), 3);
        QCOMPARE(loaded[1].sNombre, QStringLiteral("Vacío     "));
        // An empty genre text gives an empty rotation, not a list holding one empty name.
        QVERIFY(loaded[1].rotation().isEmpty());
        // findFormat compares the whole padded name and returns the first match, so the second
        // Rock is never reached.
        QCOMPARE(findFormat(loaded, QStringLiteral("Rock      "))->rotation(),
                 (QStringList{QStringLiteral("Rock"), QStringLiteral("Rock"),
                              QStringLiteral("Pop")}));       // the first of two
        QVERIFY(!findFormat(loaded, QStringLiteral("Rock"))); // without its blanks: nothing
        QVERIFY(!findFormat(loaded, QStringLiteral("Random")));
        // A file whose last record lacks its filler still yields every record.
        t.writeFile(
            QStringLiteral("data/Srv-01.fmt"),
            slottedShortLast({record({"Rock,Rock,Pop", "Rock      "}), record({"Jazz", "Jazz      "})}));
        QVERIFY(LoadFmts(path, loaded));
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[1].sNombre, QStringLiteral("Jazz      "));
        // paddedName keeps leading blanks and cuts at ten characters.
        QCOMPARE(FmtRec::paddedName(QStringLiteral("  Lounge music")), QStringLiteral("  Lounge m"));

        // Saving no formats writes a zero-length file. Loading that file reports failure and
        // clears the list.
        QVERIFY(SalvaFMT(path, {}));
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(!LoadFmts(path, loaded));
        QVERIFY(loaded.isEmpty());
    }

    void recordsThatDoNotFitAreRefused()
    {
        const QString path = t.file(QStringLiteral("data/Srv-02.fmt"));
        // 114 genre bytes fit exactly: 2 + 114 for the genres plus 2 + 10 for the name make 128.
        QList<FmtRec> ok{{QString(114, QLatin1Char('g')), FmtRec::paddedName(QStringLiteral("Max")), false}};
        QVERIFY(SalvaFMT(path, ok));
        const qint64 before = QFileInfo(path).size();
        QList<FmtRec> tooLong{
            {QString(115, QLatin1Char('g')), FmtRec::paddedName(QStringLiteral("Max")), false}};
        SaveError error;
        QVERIFY(!SalvaFMT(path, tooLong, &error));
        QCOMPARE(error.kind, SaveError::Kind::TooLong);
        QCOMPARE(error.field, StoredField::FormatGenres);
        // The owner is the format's name without its padding.
        QCOMPARE(error.owner, QStringLiteral("Max"));
        QCOMPARE(error.bytes, 129);
        QCOMPARE(QFileInfo(path).size(), before); // the old file stands
    }

    void hourBlocks()
    {
        const QString path = t.file(QStringLiteral("data/bloques.prg"));
        // Lines read as span&format&flag&interval&count&category. The line with too few pieces is
        // dropped, leaving three blocks. The line with empty trailing fields is still kept.
        QList<HourBlock> blocks =
            parseBlocks({QStringLiteral("08:00-10:00&Rock      &1&3&1&S00004"),
                         QStringLiteral("09:00-09:30&Salsa     &0&12&100&S00005"),
                         QStringLiteral("23:00-00:00&Random&0&&&"), QStringLiteral("bad line&x")});
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks[1].Cantidad, QStringLiteral("100"));
        QVERIFY(SalvaPrg(path, blocks));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // 37 bytes: two length bytes followed by the 35-character line.
        QCOMPARE(bytes.left(37), record({"08:00-10:00&Rock      &1&3&1&S00004"}));
        QStringList lines;
        QVERIFY(LoadBloques(path, lines));
        QCOMPARE(lines[1], QStringLiteral("09:00-09:30&Salsa     &0&12&100&S00005"));
        QVERIFY(SalvaPrg(path, parseBlocks(lines)));
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        // Parsing the loaded lines and saving them again reproduces the file exactly.
        QCOMPARE(again.readAll(), bytes); // loaded and saved again: byte for byte the same

        // 08:00-10:00 and 09:00-09:30 overlap. At 09:15 the block later in the list is returned.
        // At 09:30 the later block has ended, since an end time is not part of its block.
        QCOMPARE(blockAt(blocks, QTime(9, 15))->Fmt, QStringLiteral("Salsa     ")); // the later one wins
        QCOMPARE(blockAt(blocks, QTime(9, 30))->Fmt, QStringLiteral("Rock      "));
        // An end of 00:00 means midnight, so 23:59 falls inside 23:00-00:00.
        QCOMPARE(blockAt(blocks, QTime(23, 59))->Fmt, QStringLiteral("Random")); // reaches past midnight
        // 10:00 is the first block's end, and no other block covers it.
        QVERIFY(!blockAt(blocks, QTime(10, 0)));
        // ValidarBloque answers the index of a block with exactly this span. 09:00-09:45 overlaps
        // both blocks but matches neither, so overlap alone gives nothing.
        QCOMPARE(ValidarBloque(blocks, QStringLiteral("09:00"), QStringLiteral("09:30")),
                 std::optional<int>(1));
        QVERIFY(!ValidarBloque(blocks, QStringLiteral("09:00"), QStringLiteral("09:45")));

        // A format name with "&" in a line written before such names were refused reads whole;
        // such a block is not written again (its line would split).
        const std::optional<HourBlock> old =
            HourBlock::fromLine(QStringLiteral("08:00-10:00&R&B       &1&3&1&S00004"));
        QVERIFY(old);
        QCOMPARE(old->Fmt, QStringLiteral("R&B       "));
        QCOMPARE(old->Cada, QStringLiteral("3"));
        QCOMPARE(old->Categoria, QStringLiteral("S00004"));
        // Saving that block is refused because its format contains the separator.
        QVERIFY(!SalvaPrg(path, {*old}));
        QVERIFY(LoadBloques(path, lines)); // the file as it was

        QVERIFY(SalvaPrg(path, {}));
        QVERIFY(!LoadBloques(path, lines)); // an empty file is deleted
        QVERIFY(!QFile::exists(path));
    }

    void timeLists()
    {
        // The third argument limits the list in minutes, and 0 means a whole day. From 00:00 in
        // 15-minute steps, that gives 96 times, starting one step later and wrapping round to
        // 00:00.
        const QStringList day = LlenaCboHrs(QStringLiteral("00:00"), 15, 0);
        QCOMPARE(day.size(), 96);
        QCOMPARE(day.first(), QStringLiteral("00:15"));
        QCOMPARE(day.last(), QStringLiteral("00:00"));
        // From 23:45, a 30-minute limit allows two steps: 00:00 and 00:15.
        QCOMPARE(LlenaCboHrs(QStringLiteral("23:45"), 15, 30), (QStringList{"00:00", "00:15"}));
        // From 10:00 with 30-minute steps, a 45-minute limit allows one step. A second would reach
        // 60 minutes.
        QCOMPARE(LlenaCboHrs(QStringLiteral("10:00"), 30, 45), QStringList{"10:30"});
        // The block-time chooser's 96 quarter hours begin at 01:00, so row n is 01:00 plus n × 15
        // minutes.
        const QStringList chooser = blockTimes();
        QCOMPARE(chooser.size(), 96);
        QCOMPARE(chooser.first(), QStringLiteral("01:00"));
        QCOMPARE(chooser.last(), QStringLiteral("00:45"));
    }

    void weeklyProgramme()
    {
        const QString path = t.file(QStringLiteral("data/prgdia.prg"));
        QStringList days;
        // The weekly file does not exist yet, so loading fails.
        QVERIFY(!LoadPrgDia(path, days));
        // An empty list saves Random for all seven days.
        QVERIFY(saveWeeklyProgramme(path, {}));
        QVERIFY(LoadPrgDia(path, days));
        QCOMPARE(days.join(QLatin1Char(',')),
                 QStringLiteral("Random,Random,Random,Random,Random,Random,Random"));
        QVERIFY(saveWeeklyProgramme(path, {QStringLiteral("Rock      "),
                                           {},
                                           {},
                                           {},
                                           QStringLiteral("Salsa     "),
                                           {},
                                           QStringLiteral("Sunday")}));
        QVERIFY(LoadPrgDia(path, days));
        QCOMPARE(days[weekdayIndex(QDate(2026, 12, 13))], QStringLiteral("Sunday")); // a Sunday: the seventh
        QCOMPARE(days[weekdayIndex(QDate(2026, 12, 14))],
                 QStringLiteral("Rock      ")); // a Monday: the first
        // Days are stored separated by commas, as the load of "Rock,Pop" below shows, so a day
        // name containing a comma is refused.
        QVERIFY(!saveWeeklyProgramme(path, {QStringLiteral("a,b")}));
        t.writeFile(QStringLiteral("data/prgdia.prg"), record({"Rock,Pop"}));
        QVERIFY(!LoadPrgDia(path, days)); // fewer than seven
        // A failed load still leaves the days it did read.
        QCOMPARE(days.size(), 2);
    }

    void commercialSchedules()
    {
        const QString path = t.file(QStringLiteral("data/lvSemana.ppc"));
        const QList<PautaRec> blocks{{QStringLiteral("Spot A&Spot B&"), QStringLiteral("00:30")},
                                     {QString(), QStringLiteral("08:15")}};
        // Each schedule record stores two texts: the commercials, each followed by "&", and the
        // block time.
        QVERIFY(saveSchedule(path, blocks));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), slotted({record({"Spot A&Spot B&", "00:30"}), record({"", "08:15"})}));
        QList<PautaRec> loaded;
        QVERIFY(loadSchedule(path, loaded));
        QCOMPARE(loaded[0].commercials(), (QStringList{QStringLiteral("Spot A"), QStringLiteral("Spot B")}));
        QVERIFY(loaded[1].commercials().isEmpty());
        // scheduleNames lists schedule files by their base name.
        QVERIFY(StationFolder(t.root()).scheduleNames().contains(QStringLiteral("lvSemana")));

        // A second record running past its slot: the first block is kept, the load reports failure.
        t.writeFile(QStringLiteral("data/lvSemana.ppc"),
                    slotted({record({"Spot A&", "00:30"})}) + record({"Spot B&", "08:15"}).left(6));
        QVERIFY(!loadSchedule(path, loaded));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].sBloque, QStringLiteral("00:30"));
        // A short last record is accepted, unlike a record cut off inside its slot.
        t.writeFile(QStringLiteral("data/lvSemana.ppc"),
                    slottedShortLast({record({"Spot A&", "00:30"}), record({"Spot B&", "08:15"})}));
        QVERIFY(loadSchedule(path, loaded));
        QCOMPARE(loaded.size(), 2);

        // Type 0 names the daily schedule after the date as day-month-year.
        QCOMPARE(scheduleNameFor(QDate(2024, 12, 24), 0, {}, {}), QStringLiteral("24-12-2024"));
        // Type 1 picks the weekday name on a weekday.
        QCOMPARE(
            scheduleNameFor(QDate(2024, 12, 24), 1, QStringLiteral("lvSemana"), QStringLiteral("sdFinde  ")),
            QStringLiteral("lvSemana"));
        // On a Saturday, type 1 picks the weekend name with its trailing blanks trimmed.
        QCOMPARE(
            scheduleNameFor(QDate(2024, 12, 28), 1, QStringLiteral("lvSemana"), QStringLiteral("sdFinde  ")),
            QStringLiteral("sdFinde"));
    }

    void commercialNames_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("names");
        // commercials() splits at "&" and drops the single empty piece left by a closing "&".
        QTest::newRow("each followed by &") << "Spot A&Spot B&" << QStringList{"Spot A", "Spot B"};
        QTest::newRow("no closing &") << "Spot A&Spot B" << QStringList{"Spot A", "Spot B"};
        QTest::newRow("one, no closing &") << "Spot A" << QStringList{"Spot A"};
        // An empty text gives no commercials at all.
        QTest::newRow("empty") << "" << QStringList{};
        // An empty piece between two separators is kept.
        QTest::newRow("empty piece inside") << "A&&B&" << QStringList{"A", "", "B"};
    }
    void commercialNames()
    {
        QFETCH(QString, items);
        QTEST((PautaRec{items, QStringLiteral("08:00")}.commercials()), "names");
    }

    // The setting is a stored Single: it is read as the whole number it stands for.
    void commercialScheduleTypeIsAWholeNumber_data()
    {
        QTest::addColumn<float>("type");
        QTest::addColumn<QString>("schedule");
        QTest::newRow("0") << 0.0f << "14-12-2026";
        QTest::newRow("0.4") << 0.4f << "14-12-2026";
        // 0.5 rounds to 0 and keeps the daily name. 0.6 rounds to 1 and picks the weekday
        // schedule.
        QTest::newRow("0.5 (half to even)") << 0.5f << "14-12-2026";
        QTest::newRow("0.6") << 0.6f << "lvSemana";
        QTest::newRow("1") << 1.0f << "lvSemana";
    }
    void commercialScheduleTypeIsAWholeNumber()
    {
        Settings s;
        QFETCH(float, type);
        s.CommercialScheduleType = type;
        s.WeekdaySchedule = QStringLiteral("lvSemana");
        // The moment given is a weekday, so a type of 1 resolves to WeekdaySchedule.
        QTEST(programmeAt(StationFolder(t.root()), s, QDateTime(QDate(2026, 12, 14), QTime(9, 0))).schedule,
              "schedule");
    }
};

QTEST_GUILESS_MAIN(TestProgrammeFiles)
#include "tst_programmefiles.moc"
