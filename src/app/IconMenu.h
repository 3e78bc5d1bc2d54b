#pragma once
// The icon menus of the main window, built from a comma-separated entry list (the texts
// StationMenuEntries and UsersMenuEntries): a title strip (command base + 100), the first entry
// (base + 200, starting a new column), then for each further entry i a separator ("-") or an
// entry with command base + i. Also the window each command opens.

#include "users/Permissions.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kelvaro {

struct IconMenuItem
{
    enum class Kind
    {
        Title,
        Entry,
        Separator
    };
    Kind kind = Kind::Entry;
    int command = 0;
    QString text;
};

namespace menucommands {
constexpr int Commercials = 1200, Music = 1001, Genres = 1003, Importer = 1004, Browser = 1005,
              QuickPlay = 1006, GeneralOptions = 1008;
constexpr int LogInOut = 2200, UserControl = 2002, Audit = 2004;
} // namespace menucommands

QList<IconMenuItem> buildIconMenu(const QString& entryList, int base);

// The commands of both menus that open a window, and the name of the window each opens (the
// window catalogue decides whether it exists and who may open it).
QList<std::pair<int, QString>> commandWindows();
// The permission a command needs beyond being allowed to open its window: the options dialog
// opens from general options (flag 3) and from user control (flag 2, on its users page).
std::optional<Permission> commandGate(int command);

} // namespace kelvaro
