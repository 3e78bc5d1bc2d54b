#pragma once
// ImgLista: the 46 small icons the lists and menus share, under their text keys.

#include <QIcon>
#include <QStringList>

namespace kelvaro::ui {

class ImageList
{
public:
    static const QStringList& keys();
    // The icon under key; a null icon for an unknown key.
    static QIcon icon(const QString& key);
};

} // namespace kelvaro::ui
