#pragma once
// frmAuditor: the activity log of one user for one day. The users on the left, the days the
// chosen user has a log for (newest first) below them, the day's lines of that user on the right
// (Modulo, Hora, Accion), shown in the window's language whatever language wrote them. The first
// entry of the users is every user: a day's lines of all of them in the order they happened, with
// a column naming the user. A user's day is read on a thread of its own and its rows arrive in
// batches, so a huge file never holds up the station.

#include "station/Texts.h"
#include "storage/StationFolder.h"
#include "users/Audit.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QTreeWidget;

namespace kelvaro::ui {

class AuditWindow : public QWidget
{
    Q_OBJECT
public:
    // users: the ids to list (after the entry for every user); notRead: why the user table could
    // not be read (shown), if so.
    AuditWindow(const StationFolder& station, const QStringList& users, Texts texts,
                const QString& notRead = {}, QWidget* parent = nullptr);

    QListWidget* users() const { return m_users; }
    QListWidget* days() const { return m_days; }
    QTreeWidget* log() const { return m_log; }
    QLabel* title() const { return m_title; }
    // Whether a day is still being read.
    bool reading() const { return m_reader.busy(); }

Q_SIGNALS:
    // The day's rows are all shown.
    void dayShown();

private:
    void chooseUser(int row);
    void chooseDay(int row);
    void addRows(const QList<AuditRow>& rows, const QStringList& users = {});

    StationFolder m_station;
    Texts m_text;
    QLabel* m_title;
    QListWidget* m_users;
    QListWidget* m_days;
    QTreeWidget* m_log;
    AuditDayReader m_reader;
    QString m_user;
    bool m_everyone = false;
    QList<QDate> m_dayDates;
};

} // namespace kelvaro::ui
