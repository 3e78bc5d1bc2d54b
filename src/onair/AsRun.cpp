#include "AsRun.h"

namespace kelvaro {

QString AsRunItem::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Song:
        return QStringLiteral("song");
    case Kind::Jingle:
        return QStringLiteral("jingle");
    case Kind::PlayOver:
        return QStringLiteral("playover");
    case Kind::Time:
        return QStringLiteral("time");
    case Kind::Commercial:
        return QStringLiteral("commercial");
    }
    return {};
}

} // namespace kelvaro
