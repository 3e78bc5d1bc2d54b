#pragma once
// A station that does everything wrong a real one might: song and jingle files gone from the
// disk, an MP3 that is not one, a genre with a single song, a format whose genres were deleted
// (and the weekly programme using it), every song by the same artist, and a commercial schedule
// naming a commercial the library does not hold. Two days of daily schedules (blocks every half
// hour, from the day's first minute to its last) so a run can cross midnight.

#include "TestStation.h"

#include <QDate>
#include <QStringList>

namespace kelvaro::test {

struct HostileStation
{
    // The day whose daily schedule is written, and the day after.
    static constexpr int kBlockEveryMinutes = 30;

    // Builds the station in t for day and day + 1. False when a file could not be made.
    static bool build(const TestStation& t, const QDate& day);

    // The commercials a block airs (the known ones) and the one the schedule names in vain.
    static QStringList spotsPerBlock();
    static QString unknownSpot() { return QStringLiteral("Ghost Spot"); }
    // The one artist of every song.
    static QString artist() { return QStringLiteral("The Same Band"); }
    // Files registered in the library that are not on the disk, and the MP3 that is not one.
    static QStringList missingFiles();
    static QString corruptFile() { return QStringLiteral("broken.mp3"); }
};

} // namespace kelvaro::test
