#pragma once
// The station log, data/station.log: what the station found wrong with its own files and tables
// (records, rows and lines passed over, settings brought into range, a library it refused), one
// line each with when and which program found it. For whoever looks after the station; the
// activity log of the operators stays theirs. Appended a line at a time as PrivateFiles appends;
// a log grown past kMaxBytes is moved to station.log.1 first, so it never fills the disk.

#include "StationFolder.h"

#include "base/ReadDamage.h"

#include <QDateTime>
#include <QString>

namespace kelvaro {

class StationLog
{
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    explicit StationLog(StationFolder folder) : m_folder(std::move(folder)) {}

    // Appends "<at> <program>: <text>" (control characters escaped). False (why set) when it
    // cannot be written.
    bool write(const QString& program, const QString& text, const QDateTime& at,
               QString* why = nullptr) const;
    // A line per note, and one for the notes beyond what damage kept.
    bool write(const QString& program, const ReadDamage& damage, const QDateTime& at,
               QString* why = nullptr) const;

    QString path() const { return m_folder.stationLogFile(); }

private:
    StationFolder m_folder;
};

} // namespace kelvaro
