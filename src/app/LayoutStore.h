#pragma once
// Where each user's windows stood on the two desktops: data/<user>.ini, sections "DesktopA" and
// "DesktopB", keys n"frm" (window name), n"t" and n"l" (top and left in twips, 15 per pixel).

#include "storage/StationFolder.h"

#include <QList>
#include <QString>

namespace kelvaro {

struct WindowPlace
{
    int desktop = 0; // 0 = A, 1 = B
    QString name;    // a windowname, e.g. frmAire2
    int top = 0;     // pixels
    int left = 0;
};

class LayoutStore
{
public:
    static constexpr int kTwipsPerPixel = 15;
    static constexpr qint64 kMaxFileBytes = 1024 * 1024; // far more than any layout holds

    explicit LayoutStore(const StationFolder& station);

    QString filePath(const QString& userId) const;
    // Replaces the user's file with these places, numbered per desktop in the order given.
    bool SaveLayout(const QString& userId, const QList<WindowPlace>& places) const;
    // The places of the user's file, desktop A first; names not in windowname::inLayouts() and
    // positions that do not fit 16 bits are skipped. Empty when there is no file, or it is no
    // regular file of at most kMaxFileBytes.
    QList<WindowPlace> LoadLayout(const QString& userId) const;

private:
    StationFolder m_folder;
};

} // namespace kelvaro
