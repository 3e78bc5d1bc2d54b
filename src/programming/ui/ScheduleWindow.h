#pragma once
// frmPrgComercial: the commercial-schedule editor window. Toolbar (new programme, new block,
// save as Monday-Friday / daily / weekend), calendar, the list of schedules, the library's
// commercials with their lengths, and the schedule: blue block rows with a clock, indented
// commercials with a coin. Commercials are dragged onto the schedule. ScheduleEditor decides.

#include "controls/ui/ClosesAsking.h"
#include "programming/ScheduleEditor.h"
#include "station/Texts.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QLabel;
class QListWidget;
class QTreeWidget;

namespace kelvaro {
class Clock;
class StationFolder;
} // namespace kelvaro

namespace kelvaro::ui {

class ScheduleWindow : public QWidget, public ClosesAsking
{
    Q_OBJECT
public:
    // The station's schedules in its data folder, dates from its clock; commercials: (name,
    // seconds) from the library; userId: who saves (for the activity log).
    ScheduleWindow(const StationFolder& station, const Clock& clock, Texts texts,
                   const QList<QPair<QString, int>>& commercials, const QString& userId,
                   QWidget* parent = nullptr);

    ScheduleEditor& editor() { return m_editor; }
    QTreeWidget* scheduleList() const { return m_rows; }
    QListWidget* schedules() const { return m_schedules; }
    QTreeWidget* commercials() const { return m_audio; }
    QCalendarWidget* calendar() const { return m_calendar; }
    QLabel* caption() const { return m_caption; }

    // What the toolbar and the drag do.
    void newProgramme();
    void newBlock(std::function<void()> then = {});
    void dropCommercial(const QString& name);
    void saveAsWeekly(const QString& prefix, const QString& answer);
    void saveAsDaily(const QString& answer);
    void chooseDate(const QDate& d);
    void openSchedule(const QString& name);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Pending changes: the save question first.
    void prepareToClose(std::function<void(bool)> ready) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void refreshSchedules();
    // Saves the list as name; a failure is shown, or handed to error when one is given.
    bool saveUnder(const QString& name, SaveError* error = nullptr);
    // The schedule the pending changes belong to: the one opened from the list, else the daily
    // schedule of the date shown; empty when nothing is pending.
    QString pendingTarget() const;
    // The save question, naming the schedule it saves, when changes are pending; then(false)
    // when the answer was Yes and the schedule could not be saved, unless closing: the operator
    // may then close without saving.
    void askSaveThen(std::function<void(bool goOn)> then, bool closing = false);
    void askName(const QString& prefix);
    void askDate();
    void showPopup(const QPoint& at);
    QString text(TextId id) const { return m_text(id); }

    const Clock& m_clock;
    Texts m_text;
    ScheduleEditor m_editor;
    QString m_user;
    QDate m_shownDate;
    QTreeWidget* m_rows;
    QListWidget* m_schedules;
    QTreeWidget* m_audio;
    QCalendarWidget* m_calendar;
    QLabel* m_caption;
};

} // namespace kelvaro::ui
