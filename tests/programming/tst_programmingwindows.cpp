// The programming windows offscreen: a drop appends and marks pending, closing asks and saves;
// the weekly programme saves on close; a block saved from the lists lands in the list and file.
#include "TestStation.h"

#include "app/TextTable.h"
#include "programming/ui/BlockTimeChooser.h"
#include "programming/ui/FormatEditorWindow.h"
#include "programming/ui/HourBlockWindow.h"
#include "programming/ui/ScheduleWindow.h"
#include "programming/ui/WeeklyWindow.h"
#include "storage/ActivityLog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using kelvaro::test::TestStation;

class TestProgrammingWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dropMarksPendingAndClosingSaves()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/Srv-01.fmt"));
        QVERIFY(SalvaFMT(path, {{QStringLiteral("Pop"), FmtRec::paddedName(QStringLiteral("Hits")), false}}));
        auto* w = new FormatEditorWindow(path, {QStringLiteral("Rock"), QStringLiteral("Pop")},
                                         [](int n) { return TextTable::builtIn().text(2000, n); });
        w->show();
        QCOMPARE(w->formatsList()->count(), 1);
        QCOMPARE(w->genresList()->count(), 2);
        w->dropGenre(QStringLiteral("Rock")); // nothing selected: nothing happens
        QCOMPARE(w->rotationList()->count(), 0);
        w->formatsList()->setCurrentRow(0);
        QCOMPARE(w->rotationList()->count(), 1);
        QVERIFY(!w->saveButton()->font().bold());
        w->dropGenre(QStringLiteral("Rock"));
        QCOMPARE(w->rotationList()->count(), 2);
        QCOMPARE(w->rotationList()->item(1)->text(), QStringLiteral("Rock"));
        QVERIFY(w->saveButton()->font().bold() && w->saveButton()->font().italic()); // pending

        QVERIFY(!w->close()); // a question first
        QMessageBox* box = w->findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Data changed. Do you wants to save?"));
        box->button(QMessageBox::Yes)->click();
        QList<FmtRec> saved;
        QVERIFY(LoadFmts(path, saved));
        QCOMPARE(saved[0].sGeneros, QStringLiteral("Pop,Rock"));
        delete w;
    }

    void weeklyProgrammeSavesOnClose()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/prgdia.prg"));
        auto* w = new WeeklyWindow(path, {QStringLiteral("Rock      ")},
                                   [](int n) { return TextTable::builtIn().text(2000, n); });
        QCOMPARE(w->day(0)->count(), 2); // the format and "Random"
        w->day(0)->setCurrentIndex(0);
        w->day(6)->setCurrentText(QStringLiteral("Random"));
        w->close();
        QStringList days;
        QVERIFY(LoadPrgDia(path, days));
        QCOMPARE(days.join(QLatin1Char(',')),
                 QStringLiteral("Rock      ,Random,Random,Random,Random,Random,Random"));
        delete w;
        WeeklyWindow again(path, {QStringLiteral("Rock      ")},
                           [](int n) { return TextTable::builtIn().text(2000, n); });
        QCOMPARE(again.day(0)->currentText(), QStringLiteral("Rock      "));
    }

    void commercialScheduleByDragAndChooser()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        auto station = t.station(&clock);
        station->LanguageBase = 2000;
        ScheduleWindow w(*station, {{QStringLiteral("Spot A"), 30}, {QStringLiteral("Spot B"), 75}},
                         QStringLiteral("ana"));
        w.show();
        QCOMPARE(w.commercials()->item(1)->text(), QStringLiteral("01:15  Spot B"));
        QVERIFY(w.editor().noBlock());
        w.saveAsWeekly(QStringLiteral("lv"), QStringLiteral("Semana")); // refused without a block
        QVERIFY(!QFile::exists(t.file(QStringLiteral("data/lvSemana.ppc"))));

        w.dropCommercial(QStringLiteral("Spot A")); // no block yet: the time chooser asks for one
        auto* chooser = w.findChild<BlockTimeChooser*>();
        QVERIFY(chooser);
        QCOMPARE(chooser->list()->item(0)->text(), QStringLiteral("01:00"));
        chooser->list()->setCurrentRow(29); // 08:15
        chooser->accept();
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 2);
        QCOMPARE(w.scheduleList()->topLevelItem(0)->text(0), QStringLiteral("New Break - 08:15"));
        QCOMPARE(w.scheduleList()->topLevelItem(1)->text(0).trimmed(), QStringLiteral("Spot A"));

        w.saveAsWeekly(QStringLiteral("lv"), QStringLiteral("Semana1"));
        QVERIFY(QFile::exists(t.file(QStringLiteral("data/lvSemana.ppc"))));
        QCOMPARE(ActivityLog(station->folder()).readLines(QStringLiteral("ana"), clock.today()),
                 QStringList{QStringLiteral("ana     ,Pautas Comerciales,10:00,Pauta modificada: lvSemana")});
        QVERIFY(!w.schedules()->findItems(QStringLiteral("lvSemana"), Qt::MatchExactly).isEmpty());

        w.chooseDate(QDate(2026, 3, 3)); // changes pending, not opened from the list: the daily question
        if (auto* box = w.findChild<QMessageBox*>())
            box->button(QMessageBox::No)->click();
        QVERIFY(w.editor().noBlock());
        QVERIFY(w.caption()->text().endsWith(QLatin1String("Mar-03-2026")));
        w.openSchedule(QStringLiteral("lvSemana"));
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 2);
    }

    void hourBlockFromTheLists()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/bloques.prg"));
        HourBlockWindow w(path, {{QStringLiteral("S00002"), QStringLiteral("IDs")}},
                          {QStringLiteral("Rock      ")}, 15, 60,
                          [](int n) { return TextTable::builtIn().text(2000, n); });
        w.show();
        w.newButton()->click();
        QCOMPARE(w.newButton()->text(), QStringLiteral("Save"));
        w.from()->setCurrentText(QStringLiteral("08:00"));
        QCOMPARE(w.to()->count(), 4); // up to the longest block, 60 minutes
        w.to()->setCurrentText(QStringLiteral("09:00"));
        w.format()->setCurrentIndex(0);
        w.newButton()->click(); // interval, count and category missing: still editing
        QCOMPARE(w.list()->topLevelItemCount(), 0);
        w.interval()->setCurrentIndex(11);
        w.count()->setCurrentIndex(99);
        w.category()->setCurrentIndex(0);
        w.newButton()->click();
        QCOMPARE(w.list()->topLevelItemCount(), 1);
        QCOMPARE(w.list()->topLevelItem(0)->text(0), QStringLiteral("08:00-09:00"));
        QCOMPARE(w.list()->topLevelItem(0)->text(5), QStringLiteral("IDs"));
        w.close();
        QStringList lines;
        QVERIFY(LoadBloques(path, lines));
        QCOMPARE(lines, QStringList{QStringLiteral("08:00-09:00&Rock      &0&12&100&S00002")});
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestProgrammingWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_programmingwindows.moc"
