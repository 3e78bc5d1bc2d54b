/*
 * Writes as-run lines to per-day files and reads them back. append() queues each line with its
 * day's path. flush() writes the queue from the front and stops at the first failure, so the lines
 * keep their order. write() opens the file for append, mends a torn tail, then writes the whole
 * line or cuts the file back. read() splits a file into items, bad line numbers and a torn tail,
 * and recent() joins yesterday's and today's files.
 */
#include "AsRunFile.h"

#include "base/Logging.h"
#include "storage/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

namespace kelvaro {

namespace {
std::optional<AsRunItem> itemOf(QByteArrayView raw)
{
    // Lines ended by "\r\n" are accepted.
    if (raw.endsWith('\r'))
        raw.chop(1);
    // The decoder is stateless and reports errors, so invalid UTF-8 rejects the line instead of
    // turning into replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    return utf8.hasError() ? std::nullopt : AsRunItem::fromLine(text);
}

// A last line without its end was torn by a crash: a whole item gets its end, anything else
// goes, so that the new line starts on a line of its own. When its start is too far back to find,
// the new line simply starts on a line of its own.
bool mendTornTail(QFile& file, QByteArray& bytes)
{
    constexpr qint64 kLookBack = 64 * 1024;
    const qint64 size = file.size();
    if (size == 0)
        return true;
    const qint64 from = qMax<qint64>(0, size - kLookBack);
    if (!file.seek(from))
        return false;
    const QByteArray tail = file.read(size - from);
    if (tail.endsWith('\n'))
        return true;
    const qsizetype lineEnd = tail.lastIndexOf('\n');
    // The bytes after the last newline form the torn line. When they are no item, the file is cut
    // just after that newline; with no newline in the whole file (from 0), it is cut to empty.
    // When they are a whole item, or the line starts before the 64 KiB looked at, a newline is put
    // before the new bytes instead.
    if ((lineEnd >= 0 || from == 0) && !itemOf(QByteArrayView(tail).sliced(lineEnd + 1)))
        return file.resize(from + lineEnd + 1);
    bytes.prepend('\n');
    return true;
}
} // namespace

bool AsRunFile::write(const Pending& line, QString* why)
{
    QByteArray bytes = line.bytes;
    QFile file;
    // Appended as the station's own files are: 0600, never through a link planted there.
    const int fd = openPrivateForAppend(line.path, true, why);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        ::close(fd);
        return false;
    }
    if (!mendTornTail(file, bytes)) {
        *why = file.errorString();
        return false;
    }
    // The size is taken after mending, so cutting back on failure keeps the mend.
    const qint64 before = file.size();
    if (!file.seek(before) || file.write(bytes) != bytes.size() || !file.flush()) {
        *why = file.errorString();
        file.resize(before); // never half a line: the whole line is written again later
        return false;
    }
    return true;
}

bool AsRunFile::append(const AsRunItem& item, QString* error)
{
    // When the queue is full the oldest line is dropped; only the first loss is warned of, since
    // m_lost is 0 only then.
    if (m_pending.size() >= kMaxPending) {
        m_pending.removeFirst();
        if (m_lost++ == 0)
            qCWarning(lcOnAir).noquote()
                << QStringLiteral("as-run log: more than %1 lines could not be written; the oldest are lost")
                       .arg(kMaxPending);
    }
    // The path comes from the item's start date, so an item that runs past midnight goes in the
    // file of the day it started.
    m_pending.append({m_folder.asRunFile(item.start.date()), item.line().toUtf8() + '\n'});
    return flush(error);
}

bool AsRunFile::flush(QString* error)
{
    int written = 0;
    while (!m_pending.isEmpty()) {
        QString why;
        // Lines after a failed one stay queued behind it, so the file receives them in order once
        // it can be written.
        if (!write(m_pending.first(), &why)) {
            if (!m_failing)
                qCWarning(lcOnAir).noquote()
                    << QStringLiteral("as-run log: cannot write %1: %2; its lines are kept until it can")
                           .arg(m_pending.first().path, why);
            m_failing = true;
            if (error)
                *error = why;
            return false;
        }
        m_pending.removeFirst();
        ++written;
    }
    if (m_failing && written > 0)
        qCWarning(lcOnAir).noquote()
            << QStringLiteral("as-run log: written again; %1 lines kept meanwhile are in it").arg(written);
    m_failing = false;
    return true;
}

std::optional<AsRunFile::Day> AsRunFile::read(const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (!info.isFile())
        return fail(QStringLiteral("not a regular file"));
    if (info.size() > kMaxBytes)
        return fail(QStringLiteral("larger than %1 MB").arg(kMaxBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // Reading one byte over the bound catches a file that grew after the size check.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        return fail(QStringLiteral("larger than %1 MB").arg(kMaxBytes / (1024 * 1024)));

    Day day;
    qsizetype from = 0;
    int number = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        const bool last = end < 0;
        if (last)
            end = bytes.size();
        // Blank lines are counted too, so badLines match the file's own line numbers.
        ++number;
        QByteArrayView raw(bytes.constData() + from, end - from);
        from = end + 1;
        if (raw.isEmpty() || raw == "\r")
            continue;
        const std::optional<AsRunItem> item = itemOf(raw);
        if (item)
            day.items.append(*item);
        else if (last)
            day.tornTail = true; // a line the crash left half written
        else
            day.badLines.append(number);
    }
    return day;
}

QList<AsRunItem> AsRunFile::recent(const QDate& today) const
{
    QList<AsRunItem> items;
    // Yesterday comes before today, so the items are in the order they aired.
    for (const QDate& day : {today.addDays(-1), today}) {
        const QString file = path(day);
        QString error;
        if (const std::optional<Day> read = AsRunFile::read(file, &error))
            items += read->items;
        else if (QFileInfo::exists(file))
            qCWarning(lcOnAir).noquote()
                << QStringLiteral("as-run log %1 cannot be read (%2): the breaks it holds may air again")
                       .arg(file, error);
    }
    return items;
}

} // namespace kelvaro
