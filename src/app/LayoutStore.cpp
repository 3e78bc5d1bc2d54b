/*
 * Saves and reads a user's window places in an INI file under the station folder. Pixels are
 * stored as twips and read back as pixels. Saving rewrites the whole file. Loading checks the
 * file, the window names and the ranges before it trusts any entry.
 */
#include "LayoutStore.h"

#include "station/WindowNames.h"
#include "storage/StationFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace kelvaro {

namespace {
// Indexed by WindowPlace::desktop: 0 is A and 1 is B.
const char* const kSections[2] = {"DesktopA", "DesktopB"};
} // namespace

LayoutStore::LayoutStore(const StationFolder& station) : m_folder(station) {}

QString LayoutStore::filePath(const QString& userId) const
{
    return m_folder.layoutFile(userId);
}

bool LayoutStore::SaveLayout(const QString& userId, const QList<WindowPlace>& places) const
{
    const QString path = filePath(userId);
    // The old file is removed first, so keys from a longer earlier save do not linger and a link
    // at that path is not written through.
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    int next[2] = {1, 1};
    for (const WindowPlace& p : places) {
        // Any desktop value other than 1 is saved under A.
        const int d = p.desktop == 1 ? 1 : 0;
        // Entries are numbered from 1 on each desktop: the third place on desktop B gets the keys
        // "DesktopB/3frm", "DesktopB/3t" and "DesktopB/3l".
        const QString prefix = QLatin1String(kSections[d]) + QLatin1Char('/') + QString::number(next[d]++);
        ini.setValue(prefix + QStringLiteral("frm"), p.name);
        // A top of 40 pixels is written as the text "600"; qint64 keeps the product from
        // overflowing int.
        ini.setValue(prefix + QStringLiteral("t"), QString::number(qint64(p.top) * kTwipsPerPixel));
        ini.setValue(prefix + QStringLiteral("l"), QString::number(qint64(p.left) * kTwipsPerPixel));
    }
    ini.sync();
    // Made anew (a link there was removed, not followed), for the station's user only.
    return ini.status() == QSettings::NoError &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QList<WindowPlace> LayoutStore::LoadLayout(const QString& userId) const
{
    QList<WindowPlace> places;
    const QString path = filePath(userId);
    // Only a regular file of a sane size is read: a FIFO would hold up the login, a huge file
    // its memory.
    const QFileInfo file(path);
    if (!file.isFile() || file.size() > kMaxFileBytes)
        return places;
    QSettings ini(path, QSettings::IniFormat);
    const QStringList known = windowname::inLayouts();
    for (int d = 0; d < 2; ++d) {
        // Reading stops at the first number whose name is missing or empty, so any entries after a
        // gap are never read.
        for (int n = 1;; ++n) {
            const QString prefix = QLatin1String(kSections[d]) + QLatin1Char('/') + QString::number(n);
            const QString name = ini.value(prefix + QStringLiteral("frm")).toString();
            if (name.isEmpty())
                break;
            bool okTop = false, okLeft = false;
            const qlonglong top = ini.value(prefix + QStringLiteral("t")).toString().toLongLong(&okTop);
            const qlonglong left = ini.value(prefix + QStringLiteral("l")).toString().toLongLong(&okLeft);
            const auto fits = [](qlonglong v) { return v >= -32768 && v <= 32767; };
            if (!known.contains(name) || !okTop || !okLeft || !fits(top) || !fits(left))
                continue;
            // Integer division truncates toward zero: 607 twips gives 40 pixels and -20 gives -1.
            places.append({d, name, int(top) / kTwipsPerPixel, int(left) / kTwipsPerPixel});
        }
    }
    return places;
}

} // namespace kelvaro
