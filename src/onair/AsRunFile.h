#pragma once
// The as-run log on disk: one file per day in the station's data/ (asrun-yyyy-mm-dd.tsv), UTF-8,
// one line per item that went on air, written and flushed as the item leaves the air, in the
// file of the (local) day it started. A line is AsRunItem::line(): start and end (ISO date-times
// with milliseconds and their UTC offset; older lines without one read as local time), kind,
// artist, title, server, genre, id, file, then the block (commercials, or empty) and a note
// ("dead air", "cut") when there is one, separated by tabs and ended by "\n"; tabs and line
// breaks inside a text are written as blanks. An item still on air when the program dies is
// written at the next start from the journal (AirJournal), noted "cut".
//
// A line that cannot be written (a full disk) is kept in memory, up to kMaxPending lines, and
// written, in order, by the next append or flush() once the disk takes it again; what went over
// the bound, or is still kept when the program ends, is lost, and lost() counts it. A last line
// without its "\n" (torn by a crash) is read when it is a whole item; otherwise the reader
// passes over it and the next write drops it. UI thread.

#include "AsRun.h"

#include "storage/StationFolder.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

class AsRunFile
{
public:
    // The most a day's file is read: far beyond any day's air.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    explicit AsRunFile(StationFolder folder) : m_folder(std::move(folder)) {}

    // The most lines kept in memory while the disk refuses them (a day and more of air).
    static constexpr int kMaxPending = 20000;

    // Appends item (its end set) to the file of the day it started, after the lines kept from
    // before. False (error set) when it is kept instead; the first failure after a success is
    // also said on the kelvaro.onair warnings, and so is the recovery; the air goes on.
    bool append(const AsRunItem& item, QString* error = nullptr);
    // Writes the lines kept; false while some still cannot be written.
    bool flush(QString* error = nullptr);
    // Lines kept in memory now, and lines lost (over the bound) since this was made.
    int pending() const { return int(m_pending.size()); }
    int lost() const { return m_lost; }

    struct Day
    {
        QList<AsRunItem> items; // in the order they were written
        QList<int> badLines;    // numbers (from 1) of whole lines that are no item
        bool tornTail = false;  // the last line had no end and is no item: passed over
    };
    // The items of one file. Nothing (error set) when it is missing, no regular file, larger than
    // kMaxBytes or unreadable.
    static std::optional<Day> read(const QString& path, QString* error = nullptr);

    // The items of yesterday's and today's files, for a player starting again; a file there that
    // cannot be read is said on the kelvaro.onair warnings.
    QList<AsRunItem> recent(const QDate& today) const;

    // The file of a day, for reading.
    QString path(const QDate& date) const { return m_folder.asRunFile(date); }

private:
    struct Pending
    {
        QString path;
        QByteArray bytes;
    };
    bool write(const Pending& line, QString* why);

    StationFolder m_folder;
    QList<Pending> m_pending;
    int m_lost = 0;
    bool m_failing = false;
};

} // namespace kelvaro
