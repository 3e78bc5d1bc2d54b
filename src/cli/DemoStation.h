#pragma once
// Turns a freshly initialised station into a small demo station: one server over <station>/music
// with music, jingle, commercial and effect genres, and every audio file already lying in that
// folder (and its radio/ and radio/Xsound/ subfolders) registered in the library.

#include <QString>

namespace kelvaro {

class Station;

struct DemoSummary
{
    int music = 0;
    int jingles = 0;
    int commercials = 0;
    int others = 0;
};

// False (error set) when the folder holds a station already (its database, settings or servers),
// or cannot be the demo server's: its path holds characters the server file cannot store.
bool canMakeDemoStation(const Station& station, QString* error);
bool makeDemoStation(Station& station, DemoSummary& summary, QString* error);

} // namespace kelvaro
