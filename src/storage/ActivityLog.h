#pragma once
// The activity log: one text file per user and day in data/ ("<user>&dd-mm-yyyy.bck"), lines of
// four comma-separated fields in Windows-1252 ended by CR LF, appended one at a time. Also the
// music window's play history and its writer, and the line reader the audit viewer uses.

#include "StationFolder.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace kelvaro {

namespace logtext {
// Time of an event in the system's time format, as login lines carry it.
QString eventTime(const QTime& time);
// "hh:mm", as most lines carry it.
QString hourMinute(const QTime& time);
QString date(const QDate& date); // "dd-mm-yyyy"
// The user id padded with blanks to 8 characters.
QString paddedUser(const QString& userId);
// user(8), event, time, details joined by commas.
QString line(const QString& userId, const QString& event, const QString& time, const QString& details);
// The time of an event with its offset from UTC, "14:05:09+01:00", as the audit trail's lines
// carry it.
QString timeWithOffset(const QDateTime& now);
// Login and logout lines are the same whatever the interface's language (the audit viewer shows
// them in its own).
QString login(const QString& userId, const QDateTime& now);
QString logout(const QString& userId, const QDateTime& now);
// A commercial that went on air, written when it has left the air: time is when it started; a
// spot the operator played is "[Manual]", one cut short is said so.
QString commercialPlayed(const QString& userId, const QTime& time, const QString& rowText);
QString commercialAired(const QString& userId, const QTime& time, const QString& rowText, bool manual,
                        bool cut, int languageBase);
// A commercial of a break that could not go on air: its file is missing or cannot be played.
QString commercialNotAired(const QString& userId, const QTime& time, const QString& name, int languageBase);
// A commercial of a break that a stop of the program cut short and that came back too late to air it.
QString commercialNotAiredCut(const QString& userId, const QTime& time, const QString& name,
                              int languageBase);
// A commercial of a break that could not go on air because the library does not hold it.
QString commercialNotInLibrary(const QString& userId, const QTime& time, const QString& name,
                               int languageBase);
// A block whose time had long passed when the player came to it (the machine was off, the clock
// was put forward): its commercials are not aired.
QString blockMissed(const QString& userId, const QTime& time, const QString& block, int languageBase);
// A commercial named by a schedule that the library does not hold, with the blocks naming it; the
// rest of the schedule loads.
QString commercialUnknown(const QString& userId, const QTime& time, const QString& name,
                          const QStringList& blocks, const QString& schedule, int languageBase);
// The air stayed quiet and the automation left the row on air: the audio's name.
QString deadAir(const QString& userId, const QTime& time, const QString& name);
// The same for a commercial of an automatic break.
QString commercialDeadAir(const QString& userId, const QTime& time, const QString& name);
// In manual operation nothing sounded for seconds and the automatic took the air back.
QString airTakenBack(const QString& userId, const QTime& time, int seconds, int languageBase);
QString genreCreated(const QString& userId, const QDateTime& now, const QString& genreName);
QString scheduleSaved(const QString& userId, const QDateTime& now, const QString& scheduleName);
// A stored length mended to what the file plays (kelvaroctl library verify --fix).
QString lengthMended(const QString& userId, const QTime& time, const QString& id, const QString& file,
                     qint32 before, qint32 after);
} // namespace logtext

class ActivityLog
{
public:
    explicit ActivityLog(const StationFolder& station);

    QString filePath(const QString& userId, const QDate& date) const;
    // Appends line + CR LF to the user's file of that date. False (error set) when it cannot.
    bool WriteLog(const QString& userId, const QDate& date, const QString& line,
                  QString* error = nullptr) const;
    // The lines of one file, without line ends; empty when the file is missing.
    QStringList readLines(const QString& userId, const QDate& date) const;
    // Splits a line into its four fields: commas separate, leading blanks of a field are skipped,
    // a field starting with a double quote runs to the closing quote, the fourth takes the rest.
    static QStringList splitLine(const QString& line);

private:
    StationFolder m_folder;
};

struct PlayHistoryEntry
{
    QString title;
    QString artist;      // as the log writes it: a song's artist in lower case
    QString time;        // empty: no time recorded, never logged
    QString shownArtist; // as the history view shows it (empty: artist)
};

// What the music window played since it opened, and how much of it has reached the log.
class PlayHistory
{
public:
    explicit PlayHistory(const QDate& date = {}) : m_date(date) {}

    void appendSong(const QString& title, const QString& artist, const QTime& time);
    void appendClip(const QString& rowText, const QTime& time);
    void append(const PlayHistoryEntry& e) { m_entries.append(e); }

    const QList<PlayHistoryEntry>& entries() const { return m_entries; }
    int firstUnwritten() const { return m_firstUnwritten; }
    const QDate& date() const { return m_date; }

    // Appends the unwritten entries with a time to the log file of the user and the history's
    // date; then, if today is another day, starts a new history for today.
    bool WriteMusicLog(const ActivityLog& log, const QString& userId, const QDate& today,
                       QString* error = nullptr);

private:
    QList<PlayHistoryEntry> m_entries;
    int m_firstUnwritten = 0;
    QDate m_date;
};

} // namespace kelvaro
