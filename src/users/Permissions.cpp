/*
 * Converts the flag list to and from its comma-separated setting string and builds the
 * all-permissions set. It also makes Actors: commandLine() defaults the id to the command-line
 * audit id, and libraryEditor() passes the importer and genre flags along with an audit trail.
 */
#include "Permissions.h"

#include <QStringList>

namespace kelvaro {

PermissionFlags PermissionFlags::fromSetting(const QString& setting)
{
    PermissionFlags f;
    const QStringList parts = setting.split(QLatin1Char(','));
    for (int i = 0; i < kCount && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        // Non-numeric or out-of-range entries become 0. For example, "1, x,5" reads as 1,0,0, and
        // flags with no entry keep 0.
        f.m_values[size_t(i)] = ok && v >= 0 && v <= 2 ? v : 0;
    }
    return f;
}

QString PermissionFlags::toSetting() const
{
    QStringList parts;
    for (int v : m_values)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(','));
}

bool PermissionFlags::holdsAll() const
{
    for (int i = 0; i < kCount; ++i)
        if (!granted(i))
            return false;
    return true;
}

PermissionFlags PermissionFlags::all()
{
    PermissionFlags f;
    f.m_values.fill(2);
    return f;
}

Actor Actor::commandLine(const QString& systemUser, const QString& userId, const PermissionFlags& flags)
{
    // An empty id stands for the command-line actor; a given id loses its surrounding blanks.
    return Actor{userId.isEmpty() ? QString::fromLatin1(AuditActor::kCommandLineId) : userId.trimmed(), flags,
                 systemUser};
}

LibraryEditor Actor::libraryEditor(const StationFolder& station, const QDateTime& now) const
{
    return LibraryEditor{trail(station, now), may(Permission::Importer), may(Permission::Genres)};
}

void PermissionFlags::setValue(int flag, int value)
{
    if (flag >= 0 && flag < kCount)
        m_values[size_t(flag)] = qBound(0, value, 2);
}

} // namespace kelvaro
