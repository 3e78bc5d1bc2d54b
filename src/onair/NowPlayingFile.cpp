/*
 * Turns an as-run item into one compact JSON line (an unknown length, below zero, becomes null;
 * the next row nests as its own object) and hands it to writePrivateFile for the stored path.
 */
#include "NowPlayingFile.h"

#include "base/Logging.h"
#include "storage/PrivateFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kelvaro {

bool NowPlayingFile::write(const AsRunItem& item, int lengthSeconds, const QString& nextArtist,
                           const QString& nextTitle)
{
    const QJsonObject o{
        {QStringLiteral("artist"), item.artist},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("kind"), AsRunItem::kindName(item.kind)},
        {QStringLiteral("started"), isoWithOffset(item.start)},
        {QStringLiteral("length"), lengthSeconds >= 0 ? QJsonValue(lengthSeconds) : QJsonValue()},
        {QStringLiteral("next"),
         QJsonObject{{QStringLiteral("artist"), nextArtist}, {QStringLiteral("title"), nextTitle}}}};
    QString why;
    const bool written =
        writePrivateFile(m_path, QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n', &why);
    // m_failing keeps the previous outcome, so a run of failed writes warns only on its first, and
    // a success arms the warning again.
    if (!written && !m_failing)
        qCWarning(lcOnAir).noquote() << QStringLiteral("now playing: cannot write %1: %2").arg(m_path, why);
    m_failing = !written;
    return written;
}

} // namespace kelvaro
