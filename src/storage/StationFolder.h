#pragma once
// The station folder: the root under which every file of one station lives (data/, Imgs/, guide
// pages, weather page). Chosen by --station DIR, else $KELVARO_STATION, else XDG data home.

#include <QString>

namespace kelvaro {

class StationFolder
{
public:
    explicit StationFolder(const QString& root);

    // The folder a program should use: the argument when given, else $KELVARO_STATION, else
    // $XDG_DATA_HOME/kelvaro.
    static QString chooseRoot(const QString& fromCommandLine);

    const QString& root() const { return m_root; }
    QString dataDir() const;
    // A file in data/, e.g. dataFile("ops.dat").
    QString dataFile(const QString& name) const;
    // A path below the root, written with "/" or "\" separators; folder names are matched
    // ignoring letter case where the exact one is missing.
    QString path(const QString& relative) const;

    // Creates the root and data/ when missing (a "Data" or "DATA" already there is data/).
    bool ensureExists() const;

private:
    QString m_root;
};

} // namespace kelvaro
