// The programming windows offscreen: a drop appends and marks pending, closing asks and saves;
// the weekly programme saves on any close or stays open saying why; the commercial-schedule
// editor keeps its selection, reads daily dates, speaks the interface's language; the block-time
// chooser and the hour-block editor say nothing chosen is nothing.
#include "TestStation.h"

#include "controls/ui/DialogFrame.h"
#include "programming/ui/BlockTimeChooser.h"
#include "programming/ui/FormatEditorWindow.h"
#include "programming/ui/HourBlockWindow.h"
#include "programming/ui/ScheduleWindow.h"
#include "programming/ui/WeeklyWindow.h"
#include "station/TextTable.h"
#include "storage/ActivityLog.h"
#include "storage/RecordCodec.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace kelvaro;
using namespace kelvaro::ui;
using kelvaro::test::TestStation;

namespace {
// Texts for the two interface languages, used to build the exact strings the windows must show.
const Texts kEnglish(TextTable::kEnglish);
const Texts kSpanish(TextTable::kSpanish);

// The message box the window has open, if any; answered boxes are deleted on close.
QMessageBox* openBox(QWidget* w)
{
    // Only a visible box counts, so a box that has been closed but not yet deleted is skipped.
    for (QMessageBox* box : w->findChildren<QMessageBox*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

void closeBoxes(QWidget* w)
{
    // Repeats until openBox finds nothing, so every visible box is closed, not just the first.
    while (QMessageBox* box = openBox(w))
        box->close();
}
} // namespace

class TestProgrammingWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dropMarksPendingAndClosingSaves()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/Srv-01.fmt"));
        // The file starts with one format, Hits, whose rotation holds Pop.
        QVERIFY(SalvaFMT(path, {{QStringLiteral("Pop"), FmtRec::paddedName(QStringLiteral("Hits")), false}}));
        auto* w = new FormatEditorWindow(path, {QStringLiteral("Rock"), QStringLiteral("Pop")}, kSpanish);
        w->show();
        // One format comes from the file, and the two genres come from the constructor.
        QCOMPARE(w->formatsList()->count(), 1);
        QCOMPARE(w->genresList()->count(), 2);
        w->dropGenre(QStringLiteral("Rock")); // nothing selected: nothing happens
        QCOMPARE(w->rotationList()->count(), 0);
        // Choosing a format fills the rotation list with its stored genres.
        w->formatsList()->setCurrentRow(0);
        QCOMPARE(w->rotationList()->count(), 1);
        // A plain save button means nothing is pending. Bold italic marks pending changes.
        QVERIFY(!w->saveButton()->font().bold());
        w->dropGenre(QStringLiteral("Rock"));
        QCOMPARE(w->rotationList()->count(), 2);
        QCOMPARE(w->rotationList()->item(1)->text(), QStringLiteral("Rock"));
        QVERIFY(w->saveButton()->font().bold() && w->saveButton()->font().italic()); // pending

        // While pending, close is refused until the question is answered.
        QVERIFY(!w->close()); // a question first
        QMessageBox* box = openBox(w);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Los datos cambiaron. ¿Desea guardarlos?"));
        QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("Sí")); // the interface's language
        QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("No"));
        box->button(QMessageBox::Yes)->click();
        QVERIFY(!w->isVisible()); // closed in the answer's continuation
        QList<FmtRec> saved;
        QVERIFY(LoadFmts(path, saved));
        // The dropped genre is appended after the stored one.
        QCOMPARE(saved[0].sGeneros, QStringLiteral("Pop,Rock"));
        // The window was created without a parent, so the test deletes it.
        delete w;
    }

    void weeklyProgrammeSavesOnAnyCloseOrStaysOpen()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/prgdia.prg"));
        auto* w = new WeeklyWindow(path, {QStringLiteral("Rock      ")}, kSpanish);
        w->show();
        // The day lists offer every format passed in plus Random.
        QCOMPARE(w->day(0)->count(), 2); // the format and "Random"
        w->day(0)->setCurrentIndex(0);
        w->day(6)->setCurrentText(QStringLiteral("Random"));
        // The weekly window saves on close without asking, so close succeeds at once.
        QVERIFY(w->close());
        QStringList days;
        QVERIFY(LoadPrgDia(path, days));
        QCOMPARE(days.join(QLatin1Char(',')),
                 QStringLiteral("Rock      ,Random,Random,Random,Random,Random,Random"));
        delete w;

        // A day that cannot be stored: the close box says why, and the window stays open unless
        // the operator chooses to close without saving.
        WeeklyWindow again(path, {QStringLiteral("Rock      ")}, kSpanish);
        again.show();
        QCOMPARE(again.day(0)->currentText(), QStringLiteral("Rock      "));
        // A name with a comma cannot be stored in the weekly file.
        again.day(1)->setCurrentText(QStringLiteral("Pop,Rock"));
        QVERIFY(!again.close());
        QVERIFY(again.isVisible());
        QMessageBox* box = openBox(&again);
        QVERIFY(box);
        // The box names the day with the problem, Tuesday (Martes) in Spanish, and the value that
        // cannot be stored.
        QVERIFY2(box->text().contains(QLatin1String("Martes")) &&
                     box->text().contains(QLatin1String("Pop,Rock")),
                 qPrintable(box->text()));
        // No keeps the window open with its changes.
        box->button(QMessageBox::No)->click();
        QVERIFY(again.isVisible());
        QVERIFY(LoadPrgDia(path, days));
        QCOMPARE(days[1], QStringLiteral("Random")); // the stored programme is kept
        again.day(1)->setCurrentText(QStringLiteral("Rock      "));
        // Once every day can be stored, close saves and succeeds.
        QVERIFY(again.close());
        QVERIFY(LoadPrgDia(path, days));
        QCOMPARE(days[1], QStringLiteral("Rock      "));
    }

    // Every window that saves on closing: when the save fails (here its file's place is taken by a
    // folder), the operator is asked, in the interface's language, whether to close without
    // saving. No keeps the window and its changes; Yes closes it and leaves the file alone.
    void aFailedSaveOffersToCloseWithoutSaving_data()
    {
        QTest::addColumn<QString>("window");
        // Formats and schedules ask whether to save before saving. The weekly and hour-block
        // windows save directly on close.
        QTest::addColumn<bool>("asksFirst"); // a save question comes before the save
        QTest::newRow("weekly") << QStringLiteral("weekly") << false;
        QTest::newRow("hour blocks") << QStringLiteral("blocks") << false;
        QTest::newRow("formats") << QStringLiteral("formats") << true;
        QTest::newRow("commercial schedule") << QStringLiteral("schedule") << true;
    }
    void aFailedSaveOffersToCloseWithoutSaving()
    {
        QFETCH(QString, window);
        QFETCH(bool, asksFirst);
        TestStation t;
        // A fixed clock makes the daily schedule's name predictable.
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        auto station = t.station(&clock);
        // 1000 selects Spanish, which kSpanish matches in the checks below.
        station->LanguageBase = 1000;
        const StationFolder& folder = station->folder();
        std::unique_ptr<QWidget> w;
        QString file;
        if (window == QLatin1String("weekly")) {
            file = folder.weeklyFile();
            w = std::make_unique<WeeklyWindow>(file, QStringList{QStringLiteral("Rock      ")}, kSpanish);
        } else if (window == QLatin1String("blocks")) {
            file = folder.blocksFile();
            auto* blocks = new HourBlockWindow(file, {{QStringLiteral("S00002"), QStringLiteral("IDs")}},
                                               {QStringLiteral("Rock      ")}, 15, 60, kSpanish);
            w.reset(blocks);
            blocks->editor().startNew();
            // HourBlock's fields in order: start, end, format, flag, interval, count, category.
            // Saving in the editor gives the window something to write on close.
            QCOMPARE(blocks->editor().save({QStringLiteral("08:00"), QStringLiteral("09:00"),
                                            QStringLiteral("Random"), false, QStringLiteral("1"),
                                            QStringLiteral("1"), QStringLiteral("S00002")}),
                     HourBlockEditor::SaveResult::Saved);
        } else if (window == QLatin1String("formats")) {
            file = folder.formatFile(QStringLiteral("Srv-01"));
            auto* formats = new FormatEditorWindow(file, {QStringLiteral("Rock")}, kSpanish);
            w.reset(formats);
            // A new format is a pending change.
            QVERIFY(formats->editor().newFormat(QStringLiteral("Hits")));
        } else {
            file = folder.scheduleFile(QStringLiteral("02-03-2026"));
            auto* schedule = new ScheduleWindow(folder, station->clock(), station->texts(),
                                                {{QStringLiteral("Spot A"), 30}}, QStringLiteral("ana"));
            w.reset(schedule);
            // A block with a dropped commercial is a pending change to the day's schedule.
            QVERIFY(schedule->editor().insertBlock(QStringLiteral("08:00")));
            schedule->dropCommercial(QStringLiteral("Spot A"));
        }
        // A directory created at the file's own path makes any attempt to write the file fail.
        QVERIFY(QDir().mkpath(file)); // the file cannot be written
        w->show();
        // The first close is refused. Windows that ask first get Yes, so that the save is
        // attempted.
        const auto close = [&] {
            QVERIFY(!w->close());
            if (asksFirst) {
                QMessageBox* save = openBox(w.get());
                QVERIFY(save);
                save->button(QMessageBox::Yes)->click();
            }
        };
        close();
        QMessageBox* box = openBox(w.get());
        QVERIFY(box);
        // The failure box has three parts: the save-failed text, the system's reason, and the
        // question whether to close without saving.
        QVERIFY2(box->text().startsWith(kSpanish(OwnText::SaveFailed)) &&
                     box->text().endsWith(kSpanish(OwnText::CloseWithoutSaving)) &&
                     box->text().contains(QStringLiteral("No se puede escribir el archivo")),
                 qPrintable(box->text()));
        QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("Sí"));
        // No keeps the window with its changes.
        box->button(QMessageBox::No)->click();
        QVERIFY(w->isVisible()); // stays, with its changes

        close();
        box = openBox(w.get());
        QVERIFY(box);
        // Yes closes without writing anything.
        box->button(QMessageBox::Yes)->click();
        QVERIFY(!w->isVisible());
        QVERIFY(QFileInfo(file).isDir()); // nothing written in its place
    }

    void commercialScheduleByDragAndChooser()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        auto station = t.station(&clock);
        // 2000 selects English for the schedule window's texts.
        station->LanguageBase = 2000;
        ScheduleWindow w(station->folder(), station->clock(), station->texts(),
                         {{QStringLiteral("Spot A"), 30}, {QStringLiteral("Spot B"), 75}},
                         QStringLiteral("ana"));
        w.show();
        // The commercial list: name and duration columns, coin pictures.
        QCOMPARE(w.commercials()->columnCount(), 2);
        QCOMPARE(w.commercials()->headerItem()->text(0), QStringLiteral("Name"));
        // The duration caption begins with a blank.
        QCOMPARE(w.commercials()->headerItem()->text(1), QStringLiteral(" Length"));
        QCOMPARE(w.commercials()->topLevelItem(1)->text(0), QStringLiteral("Spot B"));
        // Durations show as minutes and seconds: 75 seconds is 01:15.
        QCOMPARE(w.commercials()->topLevelItem(1)->text(1), QStringLiteral("01:15"));
        QVERIFY(!w.commercials()->topLevelItem(1)->icon(0).isNull());
        QVERIFY(w.editor().noBlock());
        w.saveAsWeekly(QStringLiteral("lv"), QStringLiteral("Semana")); // refused without a block
        QVERIFY(!QFile::exists(t.file(QStringLiteral("data/lvSemana.ppc"))));

        w.dropCommercial(QStringLiteral("Spot A")); // no block yet: the time chooser asks for one
        auto* chooser = w.findChild<BlockTimeChooser*>();
        QVERIFY(chooser);
        QCOMPARE(chooser->list()->item(0)->text(), QStringLiteral("01:00"));
        // Its caption in the program's own strip, shown with or without a window manager.
        QVERIFY(DialogFrame::of(chooser) && chooser->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(DialogFrame::of(chooser)->caption()->text(), QStringLiteral("New Break"));
        // 01:00 + 29 × 15 minutes = 08:15.
        chooser->list()->setCurrentRow(29); // 08:15
        chooser->accept();
        // The block shows as a header row with its time, followed by a row for each commercial in
        // it.
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 2);
        QCOMPARE(w.scheduleList()->topLevelItem(0)->text(0), QStringLiteral("New Break - 08:15"));
        QCOMPARE(w.scheduleList()->topLevelItem(1)->text(0), QStringLiteral("Spot A"));
        QVERIFY(!w.scheduleList()->topLevelItem(1)->icon(0).isNull()); // the coin

        // The dropped row stays selected across the refresh: the next drop joins the same block
        // without asking for another.
        QCOMPARE(w.scheduleList()->currentItem(), w.scheduleList()->topLevelItem(1));
        w.dropCommercial(QStringLiteral("Spot B"));
        for (BlockTimeChooser* c : w.findChildren<BlockTimeChooser*>())
            QVERIFY(!c->isVisible()); // no new block asked for
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 3);
        // Each commercial in a block's items is followed by "&".
        QCOMPARE(w.editor().records().first().sItems, QStringLiteral("Spot A&Spot B&"));
        QCOMPARE(w.scheduleList()->currentItem(), w.scheduleList()->topLevelItem(2));

        // The second part is given as Semana1, yet the file checked is lvSemana.
        w.saveAsWeekly(QStringLiteral("lv"), QStringLiteral("Semana1"));
        QVERIFY(QFile::exists(t.file(QStringLiteral("data/lvSemana.ppc"))));
        // The log line holds the user name padded to eight characters, the window's name, the time
        // with its offset, and what changed.
        QCOMPARE(ActivityLog(station->folder()).readLines(QStringLiteral("ana"), clock.today()),
                 QStringList{QStringLiteral(
                     "ana     ,Pautas Comerciales,10:00:00+00:00,Pauta modificada: lvSemana")});
        QVERIFY(!w.schedules()->findItems(QStringLiteral("lvSemana"), Qt::MatchExactly).isEmpty());

        w.chooseDate(QDate(2026, 3, 3)); // changes pending, not opened from the list: the daily question
        QMessageBox* box = openBox(&w);
        QVERIFY(box);
        // No discards the changes, and the caption shows the new date in English month-day-year
        // form.
        box->button(QMessageBox::No)->click();
        QVERIFY(w.editor().noBlock());
        QCOMPARE(w.caption()->text(), QStringLiteral("Schedule List - Mar-03-2026"));
        // Opening the saved weekly schedule brings back its block header and both commercials, and
        // names it in the caption.
        w.openSchedule(QStringLiteral("lvSemana"));
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 3);
        QCOMPARE(w.caption()->text(), QStringLiteral("Schedule List - lvSemana"));
    }

    void closingAsksForTheScheduleShown()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        auto station = t.station(&clock);
        station->LanguageBase = 2000;
        ScheduleWindow w(station->folder(), station->clock(), station->texts(),
                         {{QStringLiteral("Spot A"), 30}}, QStringLiteral("ana"));
        w.show();
        QVERIFY(w.editor().insertBlock(QStringLiteral("08:00")));
        w.dropCommercial(QStringLiteral("Spot A"));
        QVERIFY(!w.close()); // the day's schedule has changes: asked first
        QMessageBox* box = openBox(&w);
        QVERIFY(box);
        // Yes writes the daily schedule named after the clock's date as day-month-year.
        box->button(QMessageBox::Yes)->click();
        QVERIFY(!w.isVisible());
        QList<PautaRec> saved;
        QVERIFY(loadSchedule(t.file(QStringLiteral("data/02-03-2026.ppc")), saved));
        QCOMPARE(saved.first().sItems, QStringLiteral("Spot A&"));
    }

    // A new schedule is no longer the one opened from the list: its save goes to the daily
    // schedule of the date shown, and every save question names where the answer Yes writes.
    void newScheduleForgetsTheOpenedOne()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        auto station = t.station(&clock);
        station->LanguageBase = 2000;
        const QString opened = t.file(QStringLiteral("data/lva-b.ppc"));
        QVERIFY(saveSchedule(opened, {{QStringLiteral("Spot A&"), QStringLiteral("08:00")},
                                      {QStringLiteral("Spot B&"), QStringLiteral("09:00")}}));
        // The opened schedule's bytes, kept to prove later that it was not written.
        const QByteArray before = readFileBytes(opened);
        ScheduleWindow w(station->folder(), station->clock(), station->texts(),
                         {{QStringLiteral("Corner Bakery"), 30}}, QStringLiteral("ana"));
        w.show();
        w.openSchedule(QStringLiteral("lva-b"));
        QCOMPARE(w.caption()->text(), QStringLiteral("Schedule List - lva-b"));
        w.dropCommercial(QStringLiteral("Corner Bakery"));
        w.newProgramme(); // changes to lva-b: asked, naming it
        QMessageBox* box = openBox(&w);
        QVERIFY(box);
        // The question names lva-b as where Yes would write.
        QVERIFY2(box->text().contains(kEnglish(OwnText::SaveTarget).arg(QStringLiteral("lva-b"))),
                 qPrintable(box->text()));
        // No discards the changes. The new programme is empty, is tied to no opened schedule, and
        // shows the clock's date.
        box->button(QMessageBox::No)->click();
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 0);
        QVERIFY(w.editor().opened().isEmpty());
        QCOMPARE(w.caption()->text(), QStringLiteral("Schedule List - Mar-02-2026"));

        QVERIFY(w.editor().insertBlock(QStringLiteral("03:00")));
        w.dropCommercial(QStringLiteral("Corner Bakery"));
        QVERIFY(!w.close());
        box = openBox(&w);
        QVERIFY(box);
        // Now Yes would write the daily schedule of the date shown, and lva-b is not mentioned.
        QVERIFY2(box->text().contains(kEnglish(OwnText::SaveTarget).arg(QStringLiteral("Mar-02-2026"))) &&
                     !box->text().contains(QLatin1String("lva-b")),
                 qPrintable(box->text()));
        box->button(QMessageBox::Yes)->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(readFileBytes(opened), before); // lva-b keeps its blocks
        QList<PautaRec> saved;
        QVERIFY(loadSchedule(t.file(QStringLiteral("data/02-03-2026.ppc")), saved));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].sBloque, QStringLiteral("03:00"));
    }

    void chooserWithNothingChosenGivesNothing()
    {
        BlockTimeChooser chooser(QStringLiteral("New Break"), QStringLiteral("Select"), QStringLiteral("Ok"));
        chooser.show();
        chooser.list()->setFocus(); // the list makes its first row current, choosing nothing
        QApplication::setActiveWindow(&chooser);
        QTest::qWait(0);
        QVERIFY(chooser.list()->currentItem()); // the trap: a current row nobody chose
        // The click goes to the chooser's first QPushButton.
        chooser.findChild<QPushButton*>()->click();
        QVERIFY(!chooser.isVisible());
        // A current row that was never chosen yields an empty answer, so no block is made.
        QCOMPARE(chooser.chosen(), QString());

        BlockTimeChooser chosen(QStringLiteral("New Break"), QStringLiteral("Select"), QStringLiteral("Ok"));
        chosen.show();
        // Row 4 is 01:00 + 4 × 15 minutes = 02:00.
        chosen.list()->setCurrentRow(4);
        chosen.findChild<QPushButton*>()->click();
        QCOMPARE(chosen.chosen(), QStringLiteral("02:00"));
    }

    void dailyDatesAndCaptionsInBothLanguages_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("dateCaption");
        QTest::addColumn<QString>("listCaption");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<QString>("monthName");
        // Spanish dates read day first with a lower-case month abbreviation. English dates read
        // month first.
        QTest::newRow("Spanish") << 1000 << QStringLiteral("Lista de Pautas - 03-mar-2026")
                                 << QStringLiteral("Lista de Pautas - 16-dic-2026")
                                 << QStringLiteral("Aceptar") << QStringLiteral("marzo");
        QTest::newRow("English") << 2000 << QStringLiteral("Schedule List - Mar-03-2026")
                                 << QStringLiteral("Schedule List - Dec-16-2026") << QStringLiteral("Ok")
                                 << QStringLiteral("March");
    }

    void dailyDatesAndCaptionsInBothLanguages()
    {
        QFETCH(int, language);
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        auto station = t.station(&clock);
        station->LanguageBase = language;
        const Texts texts(language);
        QVERIFY(
            saveSchedule(t.file(QStringLiteral("data/16-12-2026.ppc")), {{QStringLiteral("X&"), "09:00"}}));
        QVERIFY(
            saveSchedule(t.file(QStringLiteral("data/03-03-2026.ppc")), {{QStringLiteral("Y&"), "07:00"}}));
        ScheduleWindow w(station->folder(), station->clock(), station->texts(),
                         {{QStringLiteral("Spot A"), 30}}, QStringLiteral("ana"));
        w.show();
        QFETCH(QString, monthName);
        // Month names are compared ignoring case, because a locale may capitalise them.
        QVERIFY(w.calendar()->locale().monthName(3).compare(monthName, Qt::CaseInsensitive) == 0);

        // Moving the calendar with the keyboard loads the date it shows.
        w.calendar()->setFocus();
        auto* grid = w.calendar()->findChild<QTableView*>();
        QVERIFY(grid);
        // Right arrow moves the selection one day past the clock's date, and the window loads that
        // day's file.
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(w.calendar()->selectedDate(), QDate(2026, 3, 3));
        QFETCH(QString, dateCaption);
        QCOMPARE(w.caption()->text(), dateCaption);
        // Two rows: the block's header and its commercial.
        QCOMPARE(w.scheduleList()->topLevelItemCount(), 2); // 07:00 with its commercial
        w.openSchedule(QStringLiteral("16-12-2026"));
        QFETCH(QString, listCaption);
        QCOMPARE(w.caption()->text(), listCaption);

        // The daily save reads the date answer; a date that does not exist is said so.
        w.saveAsDaily(QStringLiteral("31-02-26"));
        QMessageBox* box = openBox(&w);
        QVERIFY(box);
        // The answer parses as a date but no such day exists, so the message quotes it.
        QCOMPARE(box->text(), texts(OwnText::NotARealDate).arg(QStringLiteral("31-02-26")));
        QFETCH(QString, okText);
        QCOMPARE(box->button(QMessageBox::Ok)->text(), okText);
        box->close();
        QVERIFY(!QFile::exists(t.file(QStringLiteral("data/31-02-2026.ppc"))));
        w.saveAsDaily(QStringLiteral("nonsense"));
        // Text that cannot be read as a date at all gets the general message.
        QVERIFY(openBox(&w) && openBox(&w)->text() == texts(OwnText::NotADate));
        closeBoxes(&w);
        // Single-digit day and month with dots and a two-digit year are accepted. The file is
        // named with two-digit day and month and a four-digit year.
        w.saveAsDaily(QStringLiteral("1.2.24"));
        QVERIFY(QFile::exists(t.file(QStringLiteral("data/01-02-2024.ppc"))));
    }

    void saveAsPromptSpeaksTheLanguage()
    {
        TestStation t;
        ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        auto station = t.station(&clock);
        station->LanguageBase = 1000;
        ScheduleWindow w(station->folder(), station->clock(), station->texts(), {}, QStringLiteral("ana"));
        w.show();
        QVERIFY(w.editor().insertBlock(QStringLiteral("08:00")));
        // The save-as button carries a menu of targets.
        auto* saveAs = w.findChild<QToolButton*>(QStringLiteral("saveAs"));
        QVERIFY(saveAs->menu());
        saveAs->menu()->actions().at(1)->trigger(); // "Diaria"
        auto* prompt = w.findChild<QInputDialog*>();
        QVERIFY(prompt);
        QCOMPARE(prompt->windowTitle(), QStringLiteral("Salvar como..."));
        QCOMPARE(prompt->labelText(), kSpanish(TextId::DailyScheduleDate));
        QCOMPARE(prompt->okButtonText(), QStringLiteral("Aceptar"));
        QCOMPARE(prompt->cancelButtonText(), QStringLiteral("Cancelar"));
        // The prompt starts with the clock's date in day-month-two-digit-year form.
        QCOMPARE(prompt->textValue(), QStringLiteral("02-03-26"));
        prompt->reject();
    }

    void hourBlockFromTheLists()
    {
        TestStation t;
        const QString path = t.file(QStringLiteral("data/bloques.prg"));
        HourBlockWindow w(path, {{QStringLiteral("S00002"), QStringLiteral("IDs")}},
                          {QStringLiteral("Rock      ")}, 15, 60, kEnglish);
        w.show();
        // Every column caption shows whole.
        const QFontMetrics header(w.list()->header()->font());
        // The list has six columns, and each header section must be at least as wide as its
        // caption's text.
        for (int c = 0; c < 6; ++c)
            QVERIFY2(w.list()->header()->sectionSize(c) >=
                         header.horizontalAdvance(w.list()->headerItem()->text(c)),
                     qPrintable(w.list()->headerItem()->text(c)));
        w.newButton()->click();
        // While a new block is being edited, the New button reads Save.
        QCOMPARE(w.newButton()->text(), QStringLiteral("Save"));
        w.from()->setCurrentText(QStringLiteral("08:00"));
        QCOMPARE(w.to()->count(), 4); // up to the longest block, 60 minutes
        w.to()->setCurrentText(QStringLiteral("09:00"));
        w.format()->setCurrentIndex(0);
        w.newButton()->click(); // interval, count and category missing: still editing, and said so
        QCOMPARE(w.list()->topLevelItemCount(), 0);
        QMessageBox* box = openBox(&w);
        QVERIFY(box);
        // Fields are checked in Field order, so after start, end and format the interval is the
        // first missing field, captioned Each.
        QCOMPARE(box->text(), kEnglish(OwnText::FieldNotChosen).arg(QStringLiteral("Each")));
        box->close();
        // The interval and count choices begin at 1, so index 11 is 12 and index 99 is 100, the
        // values in the stored line below.
        w.interval()->setCurrentIndex(11);
        w.count()->setCurrentIndex(99);
        w.newButton()->click();
        QVERIFY(openBox(&w) &&
                openBox(&w)->text() == kEnglish(OwnText::FieldNotChosen).arg(QStringLiteral("Genre")));
        closeBoxes(&w);
        // The first category is S00002, shown as IDs.
        w.category()->setCurrentIndex(0);
        w.newButton()->click();
        QVERIFY(!openBox(&w));
        QCOMPARE(w.list()->topLevelItemCount(), 1);
        QCOMPARE(w.list()->topLevelItem(0)->text(0), QStringLiteral("08:00-09:00"));
        QCOMPARE(w.list()->topLevelItem(0)->text(5), QStringLiteral("IDs"));
        // Hour blocks save on close without a question.
        QVERIFY(w.close());
        QStringList lines;
        QVERIFY(LoadBloques(path, lines));
        // The flag was never set, so it is stored as 0.
        QCOMPARE(lines, QStringList{QStringLiteral("08:00-09:00&Rock      &0&12&100&S00002")});
    }
};

int main(int argc, char** argv)
{
    // A full QApplication rather than a GUI-less one, because these tests show widgets.
    QApplication app(argc, argv);
    TestProgrammingWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_programmingwindows.moc"
