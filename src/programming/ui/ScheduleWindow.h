#pragma once
// frmPrgComercial: the commercial-schedule editor window. Toolbar (new programme, new block,
// save as Monday-Friday / daily / weekend), calendar, the list of schedules, the library's
// commercials with their lengths, and the schedule: blue block rows with a clock, indented
// commercials with a coin. Commercials are dragged onto the schedule. ScheduleEditor decides.

#include "app/ui/SavesOnExit.h"
#include "programming/ScheduleEditor.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QLabel;
class QListWidget;
class QTreeWidget;

namespace kelvaro {
class Station;
}

namespace kelvaro::ui {

class ScheduleWindow : public QWidget, public SavesOnExit
{
    Q_OBJECT
public:
    // commercials: (name, seconds) from the library; userId: who saves (for the activity log).
    ScheduleWindow(Station& station, const QList<QPair<QString, int>>& commercials, const QString& userId,
                   QWidget* parent = nullptr);

    ScheduleEditor& editor() { return m_editor; }
    QTreeWidget* scheduleList() const { return m_rows; }
    QListWidget* schedules() const { return m_schedules; }
    QListWidget* commercials() const { return m_audio; }
    QLabel* caption() const { return m_caption; }

    // What the toolbar and the drag do.
    void newProgramme();
    void newBlock(std::function<void()> then = {});
    void dropCommercial(const QString& name);
    void saveAsWeekly(const QString& prefix, const QString& answer);
    void saveAsDaily(const QString& answer);
    void chooseDate(const QDate& d);
    void openSchedule(const QString& name);
    void saveOnExit() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void refreshSchedules();
    void saveUnder(const QString& name);
    void askSaveThen(std::function<void()> then);
    void showPopup(const QPoint& at);
    QString text(int n) const;

    Station& m_station;
    ScheduleEditor m_editor;
    QString m_user;
    QDate m_shownDate;
    QTreeWidget* m_rows;
    QListWidget* m_schedules;
    QListWidget* m_audio;
    QCalendarWidget* m_calendar;
    QLabel* m_caption;
    bool m_closing = false;
};

} // namespace kelvaro::ui
