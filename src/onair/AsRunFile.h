#pragma once
// The as-run log on disk: one file per day in the station's data/ (asrun-yyyy-mm-dd.tsv), UTF-8,
// one line per item that went on air, written and flushed as the item leaves the air, in the
// file of the day it started. A line is AsRunItem::line(): start and end (ISO date-times with
// milliseconds), kind, artist, title, server, genre, id, file, then the block (commercials, or
// empty) and a note ("dead air") when there is one, separated by tabs and ended by "\n"; tabs
// and line breaks inside a text are written as blanks. An item still on air when the program
// dies is not in it. A last line without its "\n" was torn by a crash: the reader passes over
// it, and the next write drops it first. UI thread.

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

    // Appends item (its end set) to the file of the day it started. False (error set) when it
    // cannot be written; the first failure after a success is also said on the kelvaro.onair
    // warnings, the air goes on.
    bool append(const AsRunItem& item, QString* error = nullptr);

    struct Day
    {
        QList<AsRunItem> items; // in the order they were written
        QList<int> badLines;    // numbers (from 1) of whole lines that are no item
        bool tornTail = false;  // the last line had no end: passed over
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
    StationFolder m_folder;
    bool m_failing = false;
};

} // namespace kelvaro
