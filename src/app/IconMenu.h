#pragma once
// The icon menus of the main window, built from a comma-separated entry list (texts 11 and 12):
// a title strip (command base + 100), the first entry (base + 200, starting a new column), then
// for each further entry i a separator ("-") or an entry with command base + i. Also which
// commands a user's permissions enable.

#include "users/Permissions.h"

#include <QList>
#include <QSet>
#include <QString>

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

// The station-menu commands the flags disable (the others are always enabled).
QSet<int> disabledStationCommands(const PermissionFlags& flags);

} // namespace kelvaro
