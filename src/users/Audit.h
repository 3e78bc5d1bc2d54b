#pragma once
// Reading the activity log back: the days a user has a log file for, and a day's lines of that
// user, read in pieces so a huge or damaged file never holds up the reader nor fills the memory.
// AuditDayReader reads a day on a thread of its own and hands the rows over in batches on the
// thread that asked (the audit viewer's UI thread).

#include "station/Texts.h"
#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace kelvaro {

// One line of a user's log as the viewer shows it: what happened (field 2), when (field 3), and
// the details (field 4). The three are kept in one string, so a row costs one allocation.
class AuditRow
{
public:
    AuditRow() = default;
    AuditRow(QStringView module, QStringView time, QStringView action);

    QStringView module() const { return QStringView(m_text).first(m_timeAt); }
    QStringView time() const { return QStringView(m_text).sliced(m_timeAt, m_actionAt - m_timeAt); }
    QStringView action() const { return QStringView(m_text).sliced(m_actionAt); }

private:
    friend struct AuditRowText;
    QString m_text;
    qsizetype m_timeAt = 0, m_actionAt = 0;
};

namespace audit {

// The most characters of a field shown; the rest of a longer line is skipped.
inline constexpr int kMaxFieldChars = 1024;

// The ids of every user, in the table's order (blanks at the end removed); nothing (error set)
// when the user table cannot be read.
std::optional<QStringList> userIds(const StationFolder& station, const StationConfig& config,
                                   QString* error = nullptr);

// The days the user has a log file for ("<user>&dd-mm-yyyy.bck" with a real date), newest first.
QList<QDate> days(const StationFolder& station, const QString& userId);

// The log files of data/: user and date, in date order (users by name within a day). A filter
// keeps one user's files (blanks around the id removed) and the days from and to (each when valid).
struct LogFile
{
    QString user;
    QDate date;
    QString path;
};
struct FileFilter
{
    std::optional<QString> user;
    QDate from, to;
};
QList<LogFile> files(const StationFolder& station, const FileFilter& filter = {});

// A line of the user's as read: its shown fields as the log's Windows-1252 bytes, cut at
// kMaxFieldChars, valid only during the call that hands it over. A field is decoded when asked
// (control characters, NULs of a damaged file, shown as blanks), so a reader that only counts or
// filters lines decodes nothing.
struct Line
{
    QByteArrayView moduleBytes, timeBytes, actionBytes;

    QString module() const;
    QString time() const;
    QString action() const;
    AuditRow row() const;
};

// The row a log line (its bytes, no line end) gives when its first field is the user's id (blanks
// around it removed).
std::optional<AuditRow> rowOf(QByteArrayView line, const QString& userId);

using LineFn = std::function<bool(const Line&)>;

// Reads the file's lines of the user in order, each to line; line returns false to stop. Lines are
// read in pieces: a line of any length costs at most a piece of memory. False when the file cannot
// be opened or is not a regular file. cancelled, when given, is looked at between pieces.
bool readDay(const QString& path, const QString& userId, const LineFn& line,
             const std::atomic_bool* cancelled = nullptr);

// The lines of the filter's files (those files gives) in date order, each with its file, read with
// one buffer; line returns false to stop.
// passedOver, when given, is told of every line of a file that is not the file's user's (a line
// damaged, its first field no longer the id): the number of the line, from 1.
void read(const StationFolder& station, const FileFilter& filter,
          const std::function<bool(const LogFile&, const Line&)>& line,
          const std::function<void(const LogFile&, int line)>& passedOver = {});

// A line of any user's on a day, with the moment it stands for (nothing when its time cannot be
// read), for putting the lines of several users in order.
struct UserLine
{
    QString user;
    QDate date;
    std::optional<qint64> moment;
    AuditRow row;
};

// The lines of the filter's files in date order and, within a day, in the order of their moments
// across users (lines whose time cannot be read keep their place after the line before them in
// their file); line returns false to stop.
void readInOrder(const StationFolder& station, const FileFilter& filter,
                 const std::function<bool(const UserLine&)>& line,
                 const std::function<void(const LogFile&, int line)>& passedOver = {});

// The users who have log files (also users removed since, and the logs of kelvaroctl and of
// failed logins), by name.
QStringList usersWithLogs(const StationFolder& station);
// The days any user has a log file for, newest first.
QList<QDate> allDays(const StationFolder& station);

// A stored line's module and details as the viewer shows them, in the language of texts: the
// audit trail's events (AuditLog) and the activity log's fixed lines, whichever language wrote
// them; anything else as stored.
QString shownModule(QStringView module, const Texts& texts);
QString shownAction(QStringView action, const Texts& texts);

} // namespace audit

class AuditDayReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBatchRows = 256;

    explicit AuditDayReader(QObject* parent = nullptr);
    ~AuditDayReader() override; // stops the reading and waits for its thread

    // Starts reading the user's file of that day; a reading still going is dropped.
    void read(const StationFolder& station, const QString& userId, const QDate& day);
    void cancel();
    bool busy() const { return m_busy; }

Q_SIGNALS:
    void rows(const QList<kelvaro::AuditRow>& batch);
    // found: whether the file was there to read.
    void finished(bool found);

private:
    void stopThread();

    std::thread m_thread;
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_serial = 0;
    bool m_busy = false;
};

} // namespace kelvaro
