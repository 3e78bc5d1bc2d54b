#include "TestStation.h"

#include "programming/ScheduleEditor.h"
#include "storage/ActivityLog.h"

#include <QDir>
#include <QtTest>

using namespace kelvaro;
using kelvaro::test::TestStation;

class TestScheduleEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
        QCOMPARE(e.records()[0].sItems, QStringLiteral("A&C&B&"));
        QCOMPARE(e.records()[1].sItems, QString());
        QString error;
        QCOMPARE(e.insertCommercial(QStringLiteral("Tom & Jerry"), &error),
                 ScheduleEditor::AddResult::Refused);
        QVERIFY(!error.isEmpty());
        QCOMPARE(e.moveUp(1), -1); // the row above is the block
        QCOMPARE(e.moveDown(1), 2);
        QCOMPARE(e.records()[0].sItems, QStringLiteral("C&A&B&"));
        QCOMPARE(e.moveDown(3), -1); // the row below is the next block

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
        while (e.insertCommercial(QStringLiteral("Commercial %1").arg(added, 2, 10, QLatin1Char('0')),
                                  &error) == ScheduleEditor::AddResult::Added)
            ++added;
        QCOMPARE(added, 8); // 8 x 14 = 112 of 119; a ninth would need 126
        QVERIFY(!error.isEmpty());
    }

    void saveLoadAndLog()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        e.insertCommercial(QStringLiteral("A"));
        e.insertCommercial(QStringLiteral("B"));
        e.insertBlock(QStringLiteral("12:00"));
        const QDateTime now(QDate(2026, 3, 1), QTime(10, 5));
        QVERIFY(e.save(QStringLiteral("lvSemana"), QStringLiteral("ana"), now));
        QCOMPARE(ActivityLog(StationFolder(t.root())).readLines(QStringLiteral("ana"), now.date()),
                 QStringList{QStringLiteral("ana     ,Pautas Comerciales,10:05,Pauta modificada: lvSemana")});

        ScheduleEditor f{StationFolder(t.root())};
        QVERIFY(f.load(QStringLiteral("lvSemana")));
        QCOMPARE(f.rows().size(), 4);
        QCOMPARE(f.rows()[2].name, QStringLiteral("B"));
        QVERIFY(!f.noBlock());
        QVERIFY(f.remove(0)); // the block with its commercials
        QCOMPARE(f.rows().size(), 1);
        QVERIFY(f.remove(0));
        QVERIFY(f.noBlock());
        QVERIFY(!f.load(QStringLiteral("nothing")));
    }

    void saveFailsWhenItsLogLineCannotBeWritten()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        const QDateTime now(QDate(2026, 3, 1), QTime(10, 5));
        const ActivityLog log{StationFolder(t.root())};
        QVERIFY(
            QDir().mkpath(log.filePath(QStringLiteral("ana"), now.date()))); // a folder where the log goes
        QString error;
        QVERIFY(!e.save(QStringLiteral("lvSemana"), QStringLiteral("ana"), now, &error));
        QVERIFY2(error.contains(QLatin1String("ana&01-03-2026.bck")), qPrintable(error));
    }

    void commercialNamesTheFileCannotHoldAreRefusedOnDrop()
    {
        TestStation t;
        ScheduleEditor e{StationFolder(t.root())};
        e.insertBlock(QStringLiteral("08:00"));
        QString error;
        QCOMPARE(e.insertCommercial(QStringLiteral("Кафе"), &error), ScheduleEditor::AddResult::Refused);
        QVERIFY2(error.contains(QStringLiteral("commercial name \"Кафе\"")), qPrintable(error));
        QCOMPARE(e.rows().size(), 1);
        QVERIFY(!e.pending());
        QCOMPARE(e.insertCommercial(QStringLiteral("Café"), &error), ScheduleEditor::AddResult::Added);
    }

    void scheduleNames()
    {
        QCOMPARE(ScheduleEditor::weeklyName(QStringLiteral("lv"), QStringLiteral("Semana1")),
                 QStringLiteral("lvSemana"));
        QCOMPARE(ScheduleEditor::weeklyName(QStringLiteral("sd"), QStringLiteral("  ")), QString());
        QCOMPARE(ScheduleEditor::dailyName(QStringLiteral("24-12-24")), QStringLiteral("24-12-2024"));
        QCOMPARE(ScheduleEditor::dailyName(QStringLiteral("nonsense")), QString());
    }
};

QTEST_GUILESS_MAIN(TestScheduleEditor)
#include "tst_scheduleeditor.moc"
