/*
 * Exercises ScheduleEditor on a fresh TestStation folder in each test, so no saved schedule or log
 * line carries over between tests. It covers blocks kept in time order, commercials placed after
 * the selected row and stored as "&"-ended names in each block record's sItems, and the length
 * limit of a block. It also covers saving, which writes an activity-log line, and loading back.
 * The static helpers are checked as well: they turn an operator's answer into a weekly, daily or
 * shown schedule name, with the texts of the Spanish and English tables.
 */
#include "TestStation.h"

#include "programming/ScheduleEditor.h"
#include "station/Texts.h"
#include "storage/ActivityLog.h"

#include <QDir>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestScheduleEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Blocks inserted out of order come back sorted by time in rows(). A time already present is
    // refused, so no two blocks share a time. With no block there is nowhere to put a commercial,
    // and insertCommercial reports that as NeedsBlock, not as Refused.
    void blocksStayInTimeOrder()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        QVERIFY(e.noBlock());
        QCOMPARE(e.insertCommercial(QStringLiteral("Spot")), ScheduleEditor::AddResult::NeedsBlock);
        QVERIFY(e.insertBlock(QStringLiteral("06:00")));
        QVERIFY(e.insertBlock(QStringLiteral("08:00")));
        QVERIFY(e.insertBlock(QStringLiteral("07:00")));
        QVERIFY(e.insertBlock(QStringLiteral("00:30")));
        QVERIFY(!e.insertBlock(QStringLiteral("07:00"))); // already there
        QStringList times;
        for (const ScheduleRow& r : e.rows())
            times.append(r.time);
        QCOMPARE(times, (QStringList{"00:30", "06:00", "07:00", "08:00"}));
    }

    // rows() mixes blocks and their commercials: each block is followed by its own commercials,
    // then the next block. Here, after A and B, the rows are 08:00, A, B, 09:00, so select(1)
    // points at A.
    void commercialsFollowTheSelectedRow()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        e.insertBlock(QStringLiteral("09:00"));
        e.select(0);
        QCOMPARE(e.insertCommercial(QStringLiteral("A")), ScheduleEditor::AddResult::Added);
        QCOMPARE(e.insertCommercial(QStringLiteral("B")), ScheduleEditor::AddResult::Added);
        e.select(1); // commercial A selected: C goes right after it, in the same block
        QCOMPARE(e.insertCommercial(QStringLiteral("C")), ScheduleEditor::AddResult::Added);
        // The block's sItems lists its commercials in row order, each followed by "&". C went in
        // right after A, ahead of B, and the 09:00 block stays empty.
        QCOMPARE(e.records()[0].sItems, QStringLiteral("A&C&B&"));
        QCOMPARE(e.records()[1].sItems, QString());
        QString error;
        // "&" is the separator inside sItems, so a name containing it is refused and the error
        // text is filled in.
        QCOMPARE(e.insertCommercial(QStringLiteral("Tom & Jerry"), &error),
                 ScheduleEditor::AddResult::Refused);
        QVERIFY(!error.isEmpty());
        // moveUp and moveDown return the row's new index, or -1 when the move would cross a block.
        // Rows are 08:00, A, C, B, 09:00: A cannot go above its block, moving A down swaps it with
        // C and returns 2, and B (row 3) cannot pass the 09:00 block.
        QCOMPARE(e.moveUp(1), -1); // the row above is the block
        QCOMPARE(e.moveDown(1), 2);
        QCOMPARE(e.records()[0].sItems, QStringLiteral("C&A&B&"));
        QCOMPARE(e.moveDown(3), -1); // the row below is the next block

        // editBlock refuses a time another block already has. After a change it leaves the block
        // at its index, even though 10:00 now sorts after 09:00. Its commercials report their
        // block's time, which is why row 2 reads 10:00.
        QVERIFY(!e.editBlock(0, QStringLiteral("09:00")));
        QVERIFY(e.editBlock(0, QStringLiteral("10:00")));
        QCOMPARE(e.rows()[2].time, QStringLiteral("10:00")); // its commercials follow
        QCOMPARE(e.rows()[0].time, QStringLiteral("10:00")); // not moved to its time place
    }

    void tooLongABlockIsRefused()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        QString error;
        int added = 0;
        // The zero-padded counter keeps every name the same length, so each insert adds the same
        // amount to sItems. That makes the number of commercials that fit before a refusal fixed.
        while (e.insertCommercial(QStringLiteral("Commercial %1").arg(added, 2, 10, QLatin1Char('0')),
                                  &error) == ScheduleEditor::AddResult::Added)
            ++added;
        QCOMPARE(added, 8); // 8 x 14 = 112 of 119; a ninth would need 126
        QVERIFY(!error.isEmpty());
    }

    // Saving writes the schedule under the given name and logs one line for the user. A second
    // editor loading that name gets two blocks and two commercials back, and loading an unknown
    // name returns false.
    void saveLoadAndLog()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        e.insertCommercial(QStringLiteral("A"));
        e.insertCommercial(QStringLiteral("B"));
        e.insertBlock(QStringLiteral("12:00"));
        // UTC keeps the logged time at +00:00 whatever the machine's time zone is.
        const QDateTime now(QDate(2026, 3, 1), QTime(10, 5), Qt::UTC);
        QVERIFY(e.save(QStringLiteral("lvSemana"), QStringLiteral("ana"), now));
        QCOMPARE(ActivityLog(StationFolder(t.root())).readLines(QStringLiteral("ana"), now.date()),
                 QStringList{QStringLiteral(
                     "ana     ,Pautas Comerciales,10:05:00+00:00,Pauta modificada: lvSemana")});

        ScheduleEditor f{StationFolder(t.root())};
        QVERIFY(f.load(QStringLiteral("lvSemana")));
        QCOMPARE(f.rows().size(), 4);
        QCOMPARE(f.rows()[2].name, QStringLiteral("B"));
        QVERIFY(!f.noBlock());
        // Removing a block row removes its commercials with it, so four rows drop to one.
        QVERIFY(f.remove(0)); // the block with its commercials
        QCOMPARE(f.rows().size(), 1);
        QVERIFY(f.remove(0));
        QVERIFY(f.noBlock());
        QVERIFY(!f.load(QStringLiteral("nothing")));
    }

    // A folder is created where the log file goes, so appending the log line fails. save then
    // returns false with a SaveError naming the ActivityLog field, a File cause and the path.
    // Texts(1000) renders that error in Spanish.
    void saveFailsWhenItsLogLineCannotBeWritten()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        const QDateTime now(QDate(2026, 3, 1), QTime(10, 5));
        const ActivityLog log{StationFolder(t.root())};
        QVERIFY(
            QDir().mkpath(log.filePath(QStringLiteral("ana"), now.date()))); // a folder where the log goes
        SaveError error;
        QVERIFY(!e.save(QStringLiteral("lvSemana"), QStringLiteral("ana"), now, &error));
        QCOMPARE(error.field, StoredField::ActivityLog);
        QCOMPARE(error.cause, SaveError::Cause::File);
        // The log path is built from the user and the date as dd-MM-yyyy.
        QVERIFY2(error.path.endsWith(QLatin1String("ana&01-03-2026.bck")), qPrintable(error.path));
        QVERIFY2(Texts(1000)(error).contains(QLatin1String("registro de actividad")),
                 qPrintable(Texts(1000)(error)));
    }

    // Each row pairs a name the schedule file cannot hold with the start of the Spanish refusal:
    // one name in a script the file cannot store, one with the "&" separator.
    void commercialNamesTheFileCannotHoldAreRefusedOnDrop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("Cyrillic") << QStringLiteral("Кафе")
                                  << QStringLiteral("El nombre del comercial «Кафе» no se puede guardar");
        QTest::newRow("ampersand") << QStringLiteral("Pan&Vino")
                                   << QStringLiteral(
                                          "El nombre del comercial «Pan&Vino» no puede contener «&».");
    }
    // A refused drop leaves the editor as it was, with only the block row and nothing pending. An
    // accented Latin name is still accepted afterwards.
    void commercialNamesTheFileCannotHoldAreRefusedOnDrop()
    {
        QFETCH(QString, name);
        QFETCH(QString, said);
        TestStation t;
        ScheduleEditor e{StationFolder(t.root()), Texts(1000)};
        e.insertBlock(QStringLiteral("08:00"));
        QString error;
        QCOMPARE(e.insertCommercial(name, &error), ScheduleEditor::AddResult::Refused);
        // The test compares only the start of the message, since the refusal text may go on after
        // the quoted name.
        QVERIFY2(error.startsWith(said), qPrintable(error));
        QCOMPARE(e.rows().size(), 1);
        QVERIFY(!e.pending());
        QCOMPARE(e.insertCommercial(QStringLiteral("Café"), &error), ScheduleEditor::AddResult::Added);
    }

    // The name saved is one the settings' schedule fields and the log can hold, and the log
    // names the file that was written.
    void scheduleNamesAreSavedAsTheirFilesAndLogged_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("saved"); // empty: refused
        QTest::newRow("plain") << QStringLiteral("Semana") << QStringLiteral("lvSemana");
        QTest::newRow("separator") << QStringLiteral("a/b") << QStringLiteral("lva-b");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("lva-b");
        QTest::newRow("Cyrillic") << QStringLiteral("Ж1") << QString();
    }
    // weeklyName prefixes the day code and turns "/" and "\" into "-". When the result cannot be
    // stored, save fails as Unrepresentable on ScheduleName before any schedule file or log line
    // is written.
    void scheduleNamesAreSavedAsTheirFilesAndLogged()
    {
        QFETCH(QString, answer);
        QFETCH(QString, saved);
        TestStation t;
        const StationFolder folder(t.root());
        ScheduleEditor e{folder};
        e.insertBlock(QStringLiteral("08:00"));
        const QDateTime now(QDate(2026, 3, 1), QTime(10, 5), Qt::UTC);
        SaveError error;
        const bool ok = e.save(ScheduleEditor::weeklyName(QStringLiteral("lv"), answer),
                               QStringLiteral("ana"), now, &error);
        const QStringList lines = ActivityLog(folder).readLines(QStringLiteral("ana"), now.date());
        if (saved.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(error.kind, SaveError::Kind::Unrepresentable);
            QCOMPARE(error.field, StoredField::ScheduleName);
            QVERIFY(folder.scheduleNames().isEmpty());
            QVERIFY(lines.isEmpty());
            return;
        }
        QVERIFY(ok);
        // The log line names the stored file, the same name scheduleNames() lists.
        QCOMPARE(folder.scheduleNames(), QStringList{saved});
        QCOMPARE(lines,
                 QStringList{QStringLiteral("ana     ,Pautas Comerciales,10:05:00+00:00,Pauta modificada: ") +
                             saved});
    }

    // Removing keeps a selection inside the block. Removing B (row 2) selects A (row 1), so C
    // joins 08:00 right after A. Removing a block selects the block that takes its index, and
    // removing the last row leaves -1, meaning no selection.
    void removingKeepsASelectionInTheBlock()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        e.insertCommercial(QStringLiteral("A"));
        e.insertCommercial(QStringLiteral("B"));
        e.insertBlock(QStringLiteral("09:00"));
        QVERIFY(e.remove(2)); // B: A stays selected, the next drop joins 08:00
        QCOMPARE(e.selected(), 1);
        QCOMPARE(e.insertCommercial(QStringLiteral("C")), ScheduleEditor::AddResult::Added);
        QCOMPARE(e.records()[0].sItems, QStringLiteral("A&C&"));
        QVERIFY(e.remove(0)); // the first block: the next one is selected
        QCOMPARE(e.selected(), 0);
        QCOMPARE(e.rows()[0].time, QStringLiteral("09:00"));
        QVERIFY(e.remove(0));
        QCOMPARE(e.selected(), -1);
    }

    // A daily answer is day-month-year using a single separator throughout ("-", "/" or "."), with
    // a two- or four-digit year and surrounding blanks ignored; the name comes out as dd-MM-yyyy.
    // Shapes that parse but name no real day are NotARealDate, other shapes are NotADate, and an
    // all-blank answer is Blank. dailyName is empty for all of those.
    void dailyAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        using K = ScheduleEditor::DailyAnswer::Kind;
        const auto row = [](const char* tag, const char* answer, K kind, const char* name) {
            QTest::newRow(tag) << QString::fromUtf8(answer) << int(kind) << QString::fromUtf8(name);
        };
        // A two-digit year is taken as 20yy: "24-12-24" gives 24-12-2024.
        row("two digits, dashes", "24-12-24", K::Date, "24-12-2024");
        row("one digit day and month", "1-2-24", K::Date, "01-02-2024");
        row("slashes", "24/12/24", K::Date, "24-12-2024");
        row("points", "24.12.24", K::Date, "24-12-2024");
        row("four-digit year", "24-12-2024", K::Date, "24-12-2024");
        row("blanks around", "  5/6/26 ", K::Date, "05-06-2026");
        row("leap day", "29-02-24", K::Date, "29-02-2024");
        row("no such day", "31-02-26", K::NotARealDate, "");
        // 2026 is not a leap year, unlike 2024 in the leap-day row.
        row("no leap day", "29-02-26", K::NotARealDate, "");
        row("month 13", "12-13-26", K::NotARealDate, "");
        row("day 0", "0-1-26", K::NotARealDate, "");
        row("mixed separators", "24-12/24", K::NotADate, "");
        // A year of three digits is neither of the two accepted lengths, so it is not a date at
        // all.
        row("three-digit year", "1-2-024", K::NotADate, "");
        row("words", "nonsense", K::NotADate, "");
        row("blank", "   ", K::Blank, "");
    }

    void dailyAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(QString, name);
        QCOMPARE(int(ScheduleEditor::readDailyAnswer(answer).kind), kind);
        QCOMPARE(ScheduleEditor::dailyName(answer), name);
    }

    // shownName turns a daily name into day, month abbreviation and year in Spanish, and month,
    // day and year in English. A weekly name comes back unchanged.
    void shownNames()
    {
        QCOMPARE(ScheduleEditor::shownName(QStringLiteral("16-12-2026"), Texts(TextTable::kSpanish)),
                 QStringLiteral("16-dic-2026"));
        QCOMPARE(ScheduleEditor::shownName(QStringLiteral("16-12-2026"), Texts(TextTable::kEnglish)),
                 QStringLiteral("Dec-16-2026"));
        QCOMPARE(ScheduleEditor::shownName(QStringLiteral("lvSemana"), Texts(TextTable::kEnglish)),
                 QStringLiteral("lvSemana"));
    }

    void scheduleNames()
    {
        // The answer "Semana1" gives "lvSemana", so the name is not simply the prefix plus the
        // answer. A blank answer gives an empty name.
        QCOMPARE(ScheduleEditor::weeklyName(QStringLiteral("lv"), QStringLiteral("Semana1")),
                 QStringLiteral("lvSemana"));
        QCOMPARE(ScheduleEditor::weeklyName(QStringLiteral("sd"), QStringLiteral("  ")), QString());
        QCOMPARE(ScheduleEditor::dailyName(QStringLiteral("24-12-24")), QStringLiteral("24-12-2024"));
        QCOMPARE(ScheduleEditor::dailyName(QStringLiteral("nonsense")), QString());
    }
};

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestScheduleEditor)
#include "tst_scheduleeditor.moc"
