#include "PathResolver.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kelvaro {

QString resolveCaseInsensitive(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const bool absolute = clean.startsWith(QLatin1Char('/'));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    QString current = absolute ? QStringLiteral("/") : QString();
    bool found = true;
    for (const QString& part : parts) {
        const QString base = current.isEmpty() ? QStringLiteral(".") : current;
        QString next = current.isEmpty() || current.endsWith(QLatin1Char('/'))
                           ? current + part
                           : current + QLatin1Char('/') + part;
        if (found && !QFileInfo::exists(next)) {
            found = false;
            const QStringList entries =
                QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    next = (current.isEmpty() || current.endsWith(QLatin1Char('/'))
                                ? current
                                : current + QLatin1Char('/')) +
                           e;
                    found = true;
                    break;
                }
            }
        }
        current = next;
    }
    return current;
}

bool makePath(const QString& path)
{
    return QDir().mkpath(resolveCaseInsensitive(path));
}

} // namespace kelvaro
