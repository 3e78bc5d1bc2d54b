#pragma once
// The station folder: the root under which every file of one station lives (data/, Imgs/, guide
// pages, weather page). Chosen by --station DIR, else $KELVARO_STATION, else XDG data home.
// Every file name of the station is spelled here, and only here (the database's is a setting of
// StationConfig).

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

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
    // A file in data/ by its name (the named files below are the station's own).
    QString dataFile(const QString& name) const;
    // A path below the root, written with "/" or "\" separators; folder names are matched
    // ignoring letter case where the exact one is missing.
    QString path(const QString& relative) const;

    // A server's folder as the server table stores it: an absolute path as it is, a relative one
    // taken from the station's folder (never from wherever the program was started).
    QString serverFolder(const QString& storedPath) const;

    // The files of data/.
    QString opsFile() const;                                 // settings record: ops.dat
    QString serversFile() const;                             // server table: dtsrv.dat
    QString weatherFile() const;                             // weather settings: weather.dat
    QString catalogueFile(const QString& serverCode) const;  // a server's genres: <code>.dat
    QString formatFile(const QString& mainServerCode) const; // music formats: <code>.fmt
    QString blocksFile() const;                              // hour blocks: bloques.prg
    QString weeklyFile() const;                              // weekly programme: prgdia.prg
    // A commercial schedule: <name>.ppc, by the name scheduleName gives.
    QString scheduleFile(const QString& name) const;
    // The name a schedule's file goes by: blanks around it dropped, a path separator made "-".
    static QString scheduleName(const QString& name);
    // The names of the commercial schedules there, without extension.
    QStringList scheduleNames() const;
    // A user's window layout: <user>.ini (blanks around the id dropped).
    QString layoutFile(const QString& userId) const;
    // A user's activity log of one day: <user>&dd-mm-yyyy.bck.
    QString activityLogFile(const QString& userId, const QDate& date) const;
    // What went on air on one day, a line per item: asrun-yyyy-mm-dd.tsv.
    QString asRunFile(const QDate& date) const;
    // What is on air now, kept for the next start should the program die: onair.journal.
    QString airJournalFile() const;
    // Who plays the station's air now, locked while they do: onair.lock.
    QString airLockFile() const;
    // What the station found wrong with its own files: station.log.
    QString stationLogFile() const;
    // The web API's tokens, hashed: apitokens.tsv.
    QString apiTokensFile() const;
    QString configFile() const;       // the station's configuration: kelvaro.conf
    QString legacyConfigFile() const; // where older stations kept it: kelvaro.ini

    // The operator's guide page of a language, at the root; the bare names for initialisation.
    QString guidePage(bool english) const;
    static QString guidePageName(bool english);
    // The cover pictures: Imgs/.
    QString coverFolder() const;
    // The last observation page of the weather service: weather.htm, at the root.
    QString weatherPage() const;
    // A weather condition icon: Imgs/WeatherImgs/<name>.gif (name: letters, digits, "_", "-").
    QString weatherIconFile(const QString& name) const;
    // The folder of activity logs (data/) and how a log file's name reads: "<user>&dd-mm-yyyy.bck".
    // Nothing for a name of another form, or a date that does not exist.
    struct LogFileName
    {
        QString user;
        QDate date;
    };
    static std::optional<LogFileName> readLogFileName(const QString& fileName);

    // Creates the root and data/ when missing (a "Data" or "DATA" already there is data/).
    bool ensureExists() const;

private:
    QString m_root;
};

} // namespace kelvaro
