#include "NowPlayingFile.h"

#include "base/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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
    QSaveFile file(m_path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n') >= 0 && file.commit();
    if (!written && !m_failing)
        qCWarning(lcOnAir).noquote() << QStringLiteral("now playing: cannot write %1: %2").arg(m_path, file.errorString());
    m_failing = !written;
    return written;
}

} // namespace kelvaro
