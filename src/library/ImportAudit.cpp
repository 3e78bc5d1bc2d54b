/*
 * Groups the rows by server and genre code in a QMap, so the lines come out ordered by server,
 * then genre. One "audio.import" line is written per group. A failed write does not stop the later
 * ones.
 */
#include "ImportAudit.h"

#include <QMap>

namespace kelvaro {

std::optional<QString> auditImport(const AuditTrail& trail, const QList<ImportRow>& rows)
{
    constexpr int kFilesNamed = 20;
    QMap<QPair<QString, QString>, QStringList> byGenre;
    for (const ImportRow& r : rows)
        byGenre[{r.server, r.genre}].append(r.path);
    std::optional<QString> firstError;
    for (auto it = byGenre.begin(); it != byGenre.end(); ++it) {
        const QStringList& files = it.value();
        // With 25 files, the first 20 are named and ", …" is appended, while count still says 25.
        QString named = files.mid(0, kFilesNamed).join(QStringLiteral(", "));
        if (files.size() > kFilesNamed)
            named += QStringLiteral(", …");
        QString error;
        // An error is kept only when no earlier write failed.
        if (!trail.write(auditmodule::Library, QStringLiteral("audio.import"),
                         {{QStringLiteral("server"), it.key().first},
                          {QStringLiteral("genre"), it.key().second},
                          {QStringLiteral("count"), QString::number(files.size())},
                          {QStringLiteral("files"), named}},
                         &error) &&
            !firstError)
            firstError = error;
    }
    return firstError;
}

} // namespace kelvaro
