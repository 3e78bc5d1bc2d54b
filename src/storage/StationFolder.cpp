/*
 * Maps one station's root folder to the path of each file the station keeps. The constructor fixes
 * an absolute, cleaned root. Each named accessor builds its path from that root, mostly through
 * dataFile for data/ or path for anything below the root, and both hand the joined path to
 * resolveCaseInsensitive. Names that come from users or servers go through fileNamePart first.
 * readLogFileName reverses activityLogFile's naming, and ensureExists creates the root and then
 * data/.
 */
#include "StationFolder.h"

#include "PrivateFiles.h"
#include "base/PathResolver.h"

#include <QDir>
#include <QStandardPaths>

namespace kelvaro {

// A relative root is taken from the current working directory, and cleanPath drops "." parts,
// doubled separators and a trailing one, so every path built below joins onto one canonical root.
StationFolder::StationFolder(const QString& root) : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

QString StationFolder::chooseRoot(const QString& fromCommandLine)
{
    if (!fromCommandLine.isEmpty())
        return fromCommandLine;
    QString env = qEnvironmentVariable("KELVARO_STATION");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kelvaro");
}

QString StationFolder::dataDir() const
{
    return resolveCaseInsensitive(m_root + QStringLiteral("/data"));
}

QString StationFolder::dataFile(const QString& name) const
{
    return resolveCaseInsensitive(m_root + QStringLiteral("/data/") + name);
}

QString StationFolder::path(const QString& relative) const
{
    QString rel = relative;
    // Backslashes become "/" and leading separators are stripped, so "\Imgs\x.gif" and
    // "/Imgs/x.gif" both end as "Imgs/x.gif" below the root rather than as an absolute path.
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return resolveCaseInsensitive(m_root + QLatin1Char('/') + rel);
}

QString StationFolder::serverFolder(const QString& storedPath) const
{
    // An empty stored path is returned empty rather than being turned into the root itself.
    if (storedPath.isEmpty())
        return storedPath;
    QString p = storedPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The separator swap serves only this test and the join below; an absolute path is returned
    // exactly as stored, backslashes included.
    if (QDir::isAbsolutePath(p))
        return storedPath;
    // Example: "music\rock" becomes <root>/music/rock; cleanPath also resolves any ".." parts.
    return QDir::cleanPath(m_root + QLatin1Char('/') + p);
}

namespace {
// A name the data folder's files are made of: a path separator in it must not lead elsewhere.
QString fileNamePart(const QString& name)
{
    QString n = name.trimmed();
    n.replace(QLatin1Char('/'), QLatin1Char('-'));
    n.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return n;
}
} // namespace

QString StationFolder::opsFile() const
{
    return dataFile(QStringLiteral("ops.dat"));
}

QString StationFolder::serversFile() const
{
    return dataFile(QStringLiteral("dtsrv.dat"));
}

QString StationFolder::weatherFile() const
{
    return dataFile(QStringLiteral("weather.dat"));
}

QString StationFolder::catalogueFile(const QString& serverCode) const
{
    return dataFile(serverCode + QStringLiteral(".dat"));
}

QString StationFolder::formatFile(const QString& mainServerCode) const
{
    return dataFile(mainServerCode + QStringLiteral(".fmt"));
}

QString StationFolder::blocksFile() const
{
    return dataFile(QStringLiteral("bloques.prg"));
}

QString StationFolder::weeklyFile() const
{
    return dataFile(QStringLiteral("prgdia.prg"));
}

QString StationFolder::scheduleName(const QString& name)
{
    return fileNamePart(name);
}

QString StationFolder::scheduleFile(const QString& name) const
{
    return dataFile(scheduleName(name) + QStringLiteral(".ppc"));
}

QStringList StationFolder::scheduleNames() const
{
    QStringList names;
    // Only regular files matching *.ppc count; chopped(4) removes the four characters of ".ppc",
    // so the names can be passed back to scheduleFile.
    for (const QString& f : QDir(dataDir()).entryList({QStringLiteral("*.ppc")}, QDir::Files))
        names.append(f.chopped(4));
    return names;
}

QString StationFolder::layoutFile(const QString& userId) const
{
    // Joined onto dataDir directly rather than through dataFile, so only the data folder's
    // spelling is resolved, not the file name.
    return dataDir() + QLatin1Char('/') + fileNamePart(userId) + QStringLiteral(".ini");
}

QString StationFolder::activityLogFile(const QString& userId, const QDate& date) const
{
    QString user = fileNamePart(userId);
    user.remove(QChar(0));
    // The date is written dd-MM-yyyy, the exact layout readLogFileName checks: user, "&", ten
    // characters, ".bck".
    return dataDir() + QLatin1Char('/') + user + QLatin1Char('&') +
           date.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(".bck");
}

QString StationFolder::airJournalFile() const
{
    return dataFile(QStringLiteral("onair.journal"));
}

QString StationFolder::airLockFile() const
{
    return dataFile(QStringLiteral("onair.lock"));
}

QString StationFolder::asRunFile(const QDate& date) const
{
    return dataFile(QStringLiteral("asrun-") + date.toString(QStringLiteral("yyyy-MM-dd")) +
                    QStringLiteral(".tsv"));
}

QString StationFolder::stationLogFile() const
{
    return dataFile(QStringLiteral("station.log"));
}

QString StationFolder::apiTokensFile() const
{
    return dataFile(QStringLiteral("apitokens.tsv"));
}

QString StationFolder::configFile() const
{
    return dataFile(QStringLiteral("kelvaro.conf"));
}

QString StationFolder::legacyConfigFile() const
{
    return dataFile(QStringLiteral("kelvaro.ini"));
}

QString StationFolder::guidePageName(bool english)
{
    return english ? QStringLiteral("readme_eng.htm") : QStringLiteral("readme_es.htm");
}

QString StationFolder::guidePage(bool english) const
{
    return path(guidePageName(english));
}

QString StationFolder::coverFolder() const
{
    return path(QStringLiteral("Imgs"));
}

QString StationFolder::weatherPage() const
{
    return path(QStringLiteral("weather.htm"));
}

QString StationFolder::weatherIconFile(const QString& name) const
{
    return path(QStringLiteral("Imgs/WeatherImgs/") + fileNamePart(name) + QStringLiteral(".gif"));
}

std::optional<StationFolder::LogFileName> StationFolder::readLogFileName(const QString& fileName)
{
    // user, "&", dd-mm-yyyy (10), ".bck" (4)
    constexpr qsizetype kTail = 1 + 10 + 4;
    // The name must be longer than the 15-character tail, so the user part has at least one
    // character.
    if (fileName.size() <= kTail || !fileName.endsWith(QLatin1String(".bck")))
        return std::nullopt;
    // Example: "ann&dd-mm-yyyy.bck" has 18 characters, so amp = 18 - 15 = 3, the index of "&".
    const qsizetype amp = fileName.size() - kTail;
    if (fileName[amp] != QLatin1Char('&'))
        return std::nullopt;
    const QStringView d = QStringView(fileName).mid(amp + 1, 10);
    // Positions 2 and 5 must be dashes and the other eight must be digits, so the toInt calls
    // below read only digits.
    for (qsizetype i = 0; i < 10; ++i) {
        const bool dash = i == 2 || i == 5;
        if (dash ? d[i] != QLatin1Char('-') : !(d[i] >= QLatin1Char('0') && d[i] <= QLatin1Char('9')))
            return std::nullopt;
    }
    // Year, month and day are cut from the yyyy, mm and dd parts; a day past its month's end fails
    // isValid and the name is refused.
    const QDate date(d.mid(6, 4).toInt(), d.mid(3, 2).toInt(), d.mid(0, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return LogFileName{fileName.left(amp), date};
}

bool StationFolder::ensureExists() const
{
    // The root as the umask makes it; data/ (the settings, the library, the logs) for the station's
    // user only.
    if (!makePath(m_root))
        return false;
    // data/ is made after the root it lies in; a failure at either step returns false before the
    // next step runs.
    const QString data = dataDir();
    if (!makePrivatePath(data))
        return false;
    // tightenFolder runs on data/ whether or not makePrivatePath has just created it.
    tightenFolder(data);
    return true;
}

} // namespace kelvaro
