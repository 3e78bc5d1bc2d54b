#pragma once
// What anyone can tell of the station's air without holding it: who holds it (AirLock), what is
// on air now (the holder's on-air journal) and what aired before today (the day's as-run
// file). Read from the station folder whenever asked: `kelvaroctl onair --check` and the
// program's windows that watch an air held elsewhere. Any thread.

#include "AirLock.h"
#include "AsRun.h"

#include <QList>

#include <optional>

namespace kelvaro {

class StationFolder;

struct AirStatus
{
    std::optional<AirHolder> holder; // nothing: off air
    QList<AsRunItem> onAir;          // as the holder's journal has them, in the order they started
    QDateTime alive;                 // when the holder last wrote its journal
    QList<AsRunItem> earlier;        // the last items of today's as-run file, the newest last

    // earlierItems: how many of today's aired items to read (0: none).
    static AirStatus read(const StationFolder& folder, const QDate& today, int earlierItems = 0);

    bool isOnAir() const { return holder.has_value(); }
    // "on air: kelvaroctl onair (pid 12) since 2026-03-06 10:00:03, playing song: Artist - Title",
    // or "off air".
    QString line() const;
    // "song: Artist - Title"
    static QString itemText(const AsRunItem& item);
};

} // namespace kelvaro
