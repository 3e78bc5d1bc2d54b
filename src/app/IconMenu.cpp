#include "IconMenu.h"

#include <QStringList>

namespace kelvaro {

QList<IconMenuItem> buildIconMenu(const QString& entryList, int base)
{
    QList<IconMenuItem> items;
    items.append({IconMenuItem::Kind::Title, base + 100, QString()});
    const QStringList entries = entryList.split(QLatin1Char(','));
    for (int i = 0; i < entries.size(); ++i) {
        const QString text = entries[i];
        if (i == 0)
            items.append({IconMenuItem::Kind::Entry, base + 200, text});
        else if (text == QLatin1String("-"))
            items.append({IconMenuItem::Kind::Separator, 0, QString()});
        else
            items.append({IconMenuItem::Kind::Entry, base + i, text});
    }
    return items;
}

QSet<int> disabledStationCommands(const PermissionFlags& flags)
{
    using namespace menucommands;
    QSet<int> off;
    const std::pair<Permission, int> gates[] = {
        {Permission::Commercials, Commercials},
        {Permission::Music, Music},
        {Permission::GeneralOptions, GeneralOptions},
        {Permission::Genres, Genres},
        {Permission::Importer, Importer},
    };
    for (const auto& [p, command] : gates)
        if (!flags.granted(p))
            off.insert(command);
    return off;
}

} // namespace kelvaro
