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

void PermissionFlags::setValue(int flag, int value)
{
    if (flag >= 0 && flag < kCount)
        m_values[size_t(flag)] = qBound(0, value, 2);
}

} // namespace kelvaro
