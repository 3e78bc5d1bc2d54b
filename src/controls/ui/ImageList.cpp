/*
 * Hands out icons from the program's resources by text key, and only for keys in a fixed list.
 */
#include "ImageList.h"

#include <QFile>

static void registerIconResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace kelvaro::ui {

const QStringList& ImageList::keys()
{
    static const QStringList k = {
        "clock1", "lang",     "attach1",   "attach2",  "attach3",  "hoja",  "user1",  "user2",
        "user3",  "db",       "files",     "pc",       "clock2",   "hand1", "audio",  "clock",
        "hand2",  "chipblue", "chipgreen", "music",    "chipred",  "abl",   "abd",    "earing",
        "mic",    "sound",    "dollar",    "music3",   "cd",       "batch", "sleep1", "sleep2",
        "add",    "del",      "edit",      "disc",     "mod",      "info",  "attach", "chat",
        "awd",    "awl",      "money",     "weather1", "weather2", "lt"};
    return k;
}

QIcon ImageList::icon(const QString& key)
{
    // A function-local static runs the resource registration once, on the first call, before any
    // path is read.
    static const bool registered = (registerIconResources(), true);
    Q_UNUSED(registered);
    const QString path = QStringLiteral(":/kelvaro/icons/%1.png").arg(key);
    // A key outside the list, or one whose resource file is missing, gives a null icon.
    return keys().contains(key) && QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace kelvaro::ui
