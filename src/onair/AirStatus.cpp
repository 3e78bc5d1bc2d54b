/*
 * Builds a snapshot of the station's air from the station folder: the lock file names the holder,
 * the holder's journal gives what is on air and when it last wrote, and the day's as-run file
 * gives the recent items. line() turns the snapshot into one line of text, and nothing is kept
 * between calls.
 */
#include "AirStatus.h"

#include "AirJournal.h"
#include "AsRunFile.h"

#include "storage/StationFolder.h"

#include <QFile>

namespace kelvaro {

AirStatus AirStatus::read(const StationFolder& folder, const QDate& today, int earlierItems)
{
    AirStatus status;
    status.holder = AirLock::holder(folder.airLockFile());
    if (status.holder) {
        // The holder rewrites its journal whole (a rename): it is read either before or after.
        QFile journal(folder.airJournalFile());
        // An oversized, unreadable or undecodable journal leaves onAir empty instead of failing
        // the whole read.
        if (journal.open(QIODevice::ReadOnly) && journal.size() <= AirJournal::kMaxFileBytes)
            if (const std::optional<AirJournal::Left> left = AirJournal::decode(journal.readAll())) {
                status.onAir = left->items;
                status.alive = left->alive;
            }
    }
    if (earlierItems > 0)
        if (const std::optional<AsRunFile::Day> day = AsRunFile::read(folder.asRunFile(today)))
            status.earlier = day->items.mid(qMax<qsizetype>(0, day->items.size() - earlierItems));
    return status;
}

QString AirStatus::itemText(const AsRunItem& item)
{
    QString text = AsRunItem::kindName(item.kind);
    const QString who = item.artist.trimmed();
    const QString what = item.title.trimmed();
    // When only one of artist and title is set, no " - " is put between them, e.g. "song: Title".
    if (!who.isEmpty() || !what.isEmpty())
        text += QStringLiteral(": ") + who +
                (who.isEmpty() || what.isEmpty() ? QString() : QStringLiteral(" - ")) + what;
    return text;
}

QString AirStatus::line() const
{
    if (!holder)
        return QStringLiteral("off air");
    QString text = QStringLiteral("on air: ") + holder->toString();
    if (onAir.isEmpty())
        return text + QStringLiteral(", nothing playing");
    QStringList items;
    for (const AsRunItem& item : onAir)
        items << itemText(item);
    return text + QStringLiteral(", playing ") + items.join(QStringLiteral(" + "));
}

} // namespace kelvaro
