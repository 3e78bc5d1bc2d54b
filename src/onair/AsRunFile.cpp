#include "AsRunFile.h"

#include "base/Logging.h"
#include "storage/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

namespace kelvaro {

namespace {
// A last line without its end was torn by a crash: it goes, so that it cannot be read as an item
// cut short. When its start is too far back to find, the new line starts on a line of its own.
void dropTornTail(QFile& file, QByteArray& bytes)
{
    constexpr qint64 kLookBack = 64 * 1024;
    const qint64 size = file.size();
    if (size == 0)
        return;
    const qint64 from = qMax<qint64>(0, size - kLookBack);
    if (!file.seek(from))
        return;
    const QByteArray tail = file.read(size - from);
    if (tail.endsWith('\n'))
        return;
    const qsizetype lineEnd = tail.lastIndexOf('\n');
    if (lineEnd >= 0 || from == 0)
        file.resize(from + lineEnd + 1);
    else
        bytes.prepend('\n');
}
} // namespace

bool AsRunFile::append(const AsRunItem& item, QString* error)
{
    const QString path = m_folder.asRunFile(item.start.date());
    QByteArray bytes = item.line().toUtf8() + '\n';
    QFile file;
    QString why;
    // Appended as the station's own files are: 0600, never through a link planted there.
    const int fd = openPrivateForAppend(path, true, &why);
    if (fd >= 0 && !file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        why = file.errorString();
        ::close(fd);
    } else if (fd >= 0) {
        dropTornTail(file, bytes);
        if (!file.seek(file.size()) || file.write(bytes) != bytes.size() || !file.flush())
            why = file.errorString();
    }
    if (why.isEmpty()) {
        m_failing = false;
        return true;
    }
    if (!m_failing)
        qCWarning(lcOnAir).noquote() << QStringLiteral("as-run log: cannot write %1: %2").arg(path, why);
    m_failing = true;
    if (error)
        *error = why;
    return false;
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
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        return fail(QStringLiteral("larger than %1 MB").arg(kMaxBytes / (1024 * 1024)));

    Day day;
    qsizetype from = 0;
    int number = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0) {
            day.tornTail = true;
            break;
        }
        ++number;
        QByteArrayView raw(bytes.constData() + from, end - from);
        from = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(raw);
        const std::optional<AsRunItem> item = utf8.hasError() ? std::nullopt : AsRunItem::fromLine(text);
        if (item)
            day.items.append(*item);
        else
            day.badLines.append(number);
    }
    return day;
}

QList<AsRunItem> AsRunFile::recent(const QDate& today) const
{
    QList<AsRunItem> items;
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
