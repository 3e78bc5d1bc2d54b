/*
 * Turns a comma-separated entry list into the items of an icon menu, and maps the menu commands to
 * the windows they open and to the extra permission two of them need. The entry index, not a
 * running count, sets each command number, so separators use up numbers too.
 */
#include "IconMenu.h"

#include "station/WindowNames.h"

#include <QStringList>

namespace kelvaro {

QList<IconMenuItem> buildIconMenu(const QString& entryList, int base)
{
    QList<IconMenuItem> items;
    items.append({IconMenuItem::Kind::Title, base + 100, QString()});
    const QStringList entries = entryList.split(QLatin1Char(','));
    for (int i = 0; i < entries.size(); ++i) {
        const QString text = entries[i];
        // Example with base 1000 and "Music,Genres,-,Importer": Music gets 1200, Genres 1001, then
        // a separator, then Importer 1003. A first entry of "-" still becomes an entry. An empty
        // list splits into one empty text, which gives a title and one entry with no text.
        if (i == 0)
            items.append({IconMenuItem::Kind::Entry, base + 200, text});
        else if (text == QLatin1String("-"))
            items.append({IconMenuItem::Kind::Separator, 0, QString()});
        else
            items.append({IconMenuItem::Kind::Entry, base + i, text});
    }
    return items;
}

QList<std::pair<int, QString>> commandWindows()
{
    using namespace menucommands;
    return {
        {Commercials, windowname::frmAire1},
        {Music, windowname::frmAire2},
        {Genres, windowname::frmGeneros},
        {Importer, windowname::mp3Import},
        {Browser, windowname::frmMp3Browser},
        {QuickPlay, windowname::frmQuickPlay},
        {GeneralOptions, windowname::OpcGenerales},
        {UserControl, windowname::OpcGenerales},
        {Audit, windowname::frmAuditor},
    };
}

// Only these two commands are gated; every other command needs just the right to open its window.
std::optional<Permission> commandGate(int command)
{
    switch (command) {
    case menucommands::GeneralOptions:
        return Permission::GeneralOptions;
    case menucommands::UserControl:
        return Permission::ManageUsers;
    default:
        return std::nullopt;
    }
}

} // namespace kelvaro
