/*
 * Reads and writes the station's INI configuration through QSettings. textKeys() pairs each text
 * key with the field it fills, so load, writeMissingKeys and the legacy migration walk one table.
 * Numeric and boolean keys are read one by one, and a value out of range or not a number keeps the
 * default. load first tries migrateLegacyFile. Every writer checks readableIni, makes the file
 * owner-only with makePrivateFile, syncs, and then sets the permissions again.
 */
#include "StationConfig.h"

#include "StationFolder.h"
#include "base/Logging.h"
#include "base/PathResolver.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <functional>
#include <vector>

namespace kelvaro {
namespace {

// One text key: its name in the file and a function returning a reference to the field, so the
// same entry serves both reading into and writing from a StationConfig.
struct Key
{
    const char* name;
    std::function<QString&(StationConfig&)> text;
};

// Only text keys belong here: load converts each entry with toString(), so a numeric key added
// here would get no range check.
std::vector<Key> textKeys()
{
    return {
        {"database/driver", [](StationConfig& c) -> QString& { return c.database.driver; }},
        {"database/name", [](StationConfig& c) -> QString& { return c.database.name; }},
        {"database/host", [](StationConfig& c) -> QString& { return c.database.host; }},
        {"database/user", [](StationConfig& c) -> QString& { return c.database.user; }},
        {"weather/provider", [](StationConfig& c) -> QString& { return c.weatherProvider; }},
        {"hosts/openMeteo", [](StationConfig& c) -> QString& { return c.openMeteoHost; }},
        {"hosts/weather", [](StationConfig& c) -> QString& { return c.weatherHost; }},
        {"hosts/weatherImages", [](StationConfig& c) -> QString& { return c.weatherImageHost; }},
        {"hosts/translation", [](StationConfig& c) -> QString& { return c.translationHost; }},
        {"hosts/connectivityCheck", [](StationConfig& c) -> QString& { return c.connectivityCheckUrl; }},
        {"cover/provider", [](StationConfig& c) -> QString& { return c.coverProvider; }},
        {"hosts/musicBrainz", [](StationConfig& c) -> QString& { return c.musicBrainzHost; }},
        {"hosts/coverArt", [](StationConfig& c) -> QString& { return c.coverArtHost; }},
        {"hosts/coverSearch", [](StationConfig& c) -> QString& { return c.coverSearchHost; }},
        {"services/weatherKey", [](StationConfig& c) -> QString& { return c.weatherKey; }},
        {"services/coverSearchSubscriptionId",
         [](StationConfig& c) -> QString& { return c.coverSearchSubscriptionId; }},
        {"login/defaultId", [](StationConfig& c) -> QString& { return c.loginDefaultId; }},
        {"login/seedUserId", [](StationConfig& c) -> QString& { return c.seedUserId; }},
        {"login/seedUserPassword", [](StationConfig& c) -> QString& { return c.seedUserPassword; }},
    };
}

const char* const kPortKey = "database/port";
const char* const kTimeoutKey = "database/timeout";
const char* const kCoverTimeoutKey = "services/coverSearchTimeoutSeconds";

// The keys migration looks for in the legacy file: the three integer keys and every name from
// textKeys(). Others, such as the onair/ and stream/ keys, stay in the legacy file.
QStringList configKeys()
{
    QStringList keys{QLatin1String(kPortKey), QLatin1String(kTimeoutKey), QLatin1String(kCoverTimeoutKey)};
    for (const Key& k : textKeys())
        keys.append(QLatin1String(k.name));
    return keys;
}

// A settings file QSettings may read: a regular file of a sane size, or none at all.
bool readableIni(const QString& path, bool missingIsFine)
{
    const QFileInfo f(path);
    // A dangling symbolic link fails exists() but passes isSymLink(), so it is not taken as
    // missing; isFile() then follows the link and is false, so it is refused.
    if (!f.exists() && !f.isSymLink())
        return missingIsFine;
    return f.isFile() && f.size() <= StationConfig::kMaxFileBytes;
}

// Creates path empty and readable by its owner only when it does not exist; tightens it when it
// does (it holds the station's keys). A symbolic link there is refused: the settings writer would
// write what it points to.
bool makePrivateFile(const QString& path)
{
    // Checked before exists(), which follows the link and would see only its target.
    if (QFileInfo(path).isSymLink())
        return false;
    if (!QFileInfo::exists(path)) {
        if (!makePath(QFileInfo(path).absolutePath()))
            return false;
        QFile f(path);
        // NewOnly makes the open fail when a file appeared after the exists() check, instead of
        // opening it.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    // Also runs for a file that already existed, which tightens wider permissions it was created
    // with.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void loadStream(const QSettings& ini, StreamConfig& s, const QString& path)
{
    // stream/on has no check; each other value replaces the default only when it is present and
    // valid.
    s.on = ini.value(QStringLiteral("stream/on"), false).toBool();
    const QString host = ini.value(QStringLiteral("stream/host")).toString().trimmed();
    if (!host.isEmpty())
        s.host = host;
    bool whole = false;
    const int port = ini.value(QStringLiteral("stream/port")).toInt(&whole);
    if (whole && port >= 1 && port <= 65535)
        s.port = port;
    QString mount = ini.value(QStringLiteral("stream/mount")).toString().trimmed();
    // For example "live" becomes "/live", while "/live" stays as it is.
    if (!mount.isEmpty())
        s.mount = mount.startsWith(QLatin1Char('/')) ? mount : QLatin1Char('/') + mount;
    const QString user = ini.value(QStringLiteral("stream/user")).toString().trimmed();
    if (!user.isEmpty())
        s.user = user;
    const QString format = ini.value(QStringLiteral("stream/format")).toString().trimmed();
    // Lowercased, so "MP3" becomes "mp3"; it is not checked against any list.
    if (!format.isEmpty())
        s.format = format.toLower();
    const int bitrate = ini.value(QStringLiteral("stream/bitrate")).toInt(&whole);
    // Only exact members of kBitrates pass: 128 is taken, while 100 keeps the value already in s.
    if (whole && std::find(std::begin(StreamConfig::kBitrates), std::end(StreamConfig::kBitrates), bitrate) !=
                     std::end(StreamConfig::kBitrates))
        s.bitrate = bitrate;
    // Read without a check: an absent key gives an empty string, which names no file.
    s.passwordFile = ini.value(QStringLiteral("stream/passwordFile")).toString().trimmed();
    // Only the key's presence is tested; its value is never read or logged.
    if (ini.contains(QStringLiteral("stream/password")))
        qCWarning(lcStorage).noquote() << "stream/password in" << path
                                       << "is ignored: the source password is read from the file named by "
                                          "stream/passwordFile, or from"
                                       << StreamConfig::kPasswordVariable;
}

} // namespace

QString StationConfig::filePath(const StationFolder& station)
{
    return station.configFile();
}

QString StationConfig::legacyFilePath(const StationFolder& station)
{
    return station.legacyConfigFile();
}

bool StationConfig::readable(const StationFolder& station)
{
    return readableIni(filePath(station), true);
}

bool StationConfig::migrateLegacyFile(const StationFolder& station, QString* error)
{
    const QString target = filePath(station);
    const QString legacyPath = legacyFilePath(station);
    // Returns true with nothing done when kelvaro.conf exists or the legacy file is missing or not
    // readable.
    if (QFileInfo::exists(target) || !readableIni(legacyPath, false))
        return true;
    QStringList found;
    {
        const QSettings legacy(legacyPath, QSettings::IniFormat);
        for (const QString& key : configKeys())
            if (legacy.contains(key))
                found.append(key);
        if (found.isEmpty())
            return true; // a layout of a user called kelvaro, nothing of the configuration
    }
    // fail() removes the target, so no half-written kelvaro.conf remains, and load then reads the
    // legacy file instead.
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("cannot move the configuration from %1 to %2").arg(legacyPath, target);
        QFile::remove(target);
        return false;
    };
    if (!makePrivateFile(target))
        return fail();
    {
        QSettings legacy(legacyPath, QSettings::IniFormat);
        QSettings conf(target, QSettings::IniFormat);
        for (const QString& key : found)
            conf.setValue(key, legacy.value(key));
        conf.sync();
        // Keys leave the legacy file only after kelvaro.conf has synced without error, so a failed
        // write loses none of them.
        if (conf.status() != QSettings::NoError)
            return fail();
        for (const QString& key : found)
            legacy.remove(key);
        legacy.sync();
        // Empty means the file held only configuration; a file that also holds a window layout
        // keeps those keys.
        if (legacy.allKeys().isEmpty())
            QFile::remove(legacyPath);
    }
    // Set again after the writes because the settings writer replaces the file.
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner) || fail();
}

// Path choice: when migration succeeds, or fails with no legacy file left, kelvaro.conf is read;
// when it fails with the legacy file still present, the legacy file is read.
StationConfig StationConfig::load(const StationFolder& station)
{
    // A station folder that cannot be written keeps its configuration where it is, and is read there.
    const QString path = migrateLegacyFile(station) || !QFileInfo::exists(legacyFilePath(station))
                             ? filePath(station)
                             : legacyFilePath(station);
    StationConfig c;
    // For a FIFO, a folder, a dangling link or a file over kMaxFileBytes, the defaults are
    // returned without opening anything.
    if (!readableIni(path, true))
        return c;
    QSettings ini(path, QSettings::IniFormat);
    for (const Key& k : textKeys()) {
        QString& field = k.text(c);
        // The field's own default is the fallback, so an absent key keeps it, while a present but
        // empty key gives an empty string.
        field = ini.value(QLatin1String(k.name), field).toString();
    }
    // No check here: a value that is not a number becomes 0 through toInt().
    c.database.port = ini.value(QLatin1String(kPortKey), c.database.port).toInt();
    bool ok = false;
    const int databaseTimeout = ini.value(QLatin1String(kTimeoutKey), c.database.timeoutSeconds).toInt(&ok);
    // Zero, a negative value or a value that is not a number keeps the default of 5 seconds.
    if (ok && databaseTimeout > 0)
        c.database.timeoutSeconds = databaseTimeout;
    bool whole = false;
    const int timeout = ini.value(QLatin1String(kCoverTimeoutKey)).toInt(&whole);
    if (whole && timeout > 0 && timeout <= 600)
        c.coverSearchTimeoutSeconds = timeout;
    c.silenceWatchdog.on = ini.value(QStringLiteral("onair/silenceWatchdog"), false).toBool();
    const double threshold = ini.value(QStringLiteral("onair/silenceThresholdDb")).toDouble(&ok);
    // For example -50 is taken, while 0 or -95 keeps the default.
    if (ok && threshold >= -90.0 && threshold <= -1.0)
        c.silenceWatchdog.thresholdDb = threshold;
    const int silence = ini.value(QStringLiteral("onair/silenceSeconds")).toInt(&whole);
    if (whole && silence >= 1 && silence <= 600)
        c.silenceWatchdog.seconds = silence;
    const double cueThreshold = ini.value(QStringLiteral("library/silenceThresholdDb")).toDouble(&ok);
    // A narrower range than the on-air threshold: -90 to -20.
    if (ok && cueThreshold >= -90.0 && cueThreshold <= -20.0)
        c.cueSilenceDb = cueThreshold;
    c.nowPlaying = ini.value(QStringLiteral("onair/nowPlaying"), false).toBool();
    c.air.airDevice = ini.value(QStringLiteral("audio/airDevice")).toString().trimmed();
    c.air.cueDevice = ini.value(QStringLiteral("audio/cueDevice")).toString().trimmed();
    const int takeover = ini.value(QStringLiteral("onair/deadAirTakeoverSeconds")).toInt(&whole);
    // 0 is accepted here; the header reads it as never taking over.
    if (whole && takeover >= 0 && takeover <= AirConfig::kMaxTakeoverSeconds)
        c.air.deadAirTakeoverSeconds = takeover;
    const int wait = ini.value(QStringLiteral("onair/waitForSongEndSeconds")).toInt(&whole);
    if (whole && wait >= 0 && wait <= AirConfig::kMaxWaitSeconds)
        c.air.waitForSongEndSeconds = wait;
    c.loudness.on = ini.value(QStringLiteral("onair/loudness"), false).toBool();
    // Tested with contains() so an absent key is never refused. An empty value is stored as a pair
    // of quotes, because an empty refusedTarget means no refusal.
    if (ini.contains(QStringLiteral("onair/loudnessTarget"))) {
        const QString target = ini.value(QStringLiteral("onair/loudnessTarget")).toString();
        if (!LoudnessConfig::parseTarget(target, &c.loudness.targetLufs))
            c.loudness.refusedTarget = target.isEmpty() ? QStringLiteral("\"\"") : target;
    }
    loadStream(ini, c.stream, path);
    return c;
}

bool StationConfig::writeMissingKeys(const StationFolder& station) const
{
    const QString path = filePath(station);
    if (!readable(station) || !makePrivateFile(path))
        return false;
    // k.text needs a non-const StationConfig, and this method is const, so the fields are read
    // through a copy.
    StationConfig copy = *this;
    QSettings ini(path, QSettings::IniFormat);
    // Only absent keys are written, so values an administrator edited stay. The silence, cue,
    // loudness, stream and air keys are never written here.
    for (const Key& k : textKeys())
        if (!ini.contains(QLatin1String(k.name)))
            ini.setValue(QLatin1String(k.name), k.text(copy));
    if (!ini.contains(QLatin1String(kPortKey)))
        ini.setValue(QLatin1String(kPortKey), database.port);
    if (!ini.contains(QLatin1String(kTimeoutKey)))
        ini.setValue(QLatin1String(kTimeoutKey), database.timeoutSeconds);
    if (!ini.contains(QLatin1String(kCoverTimeoutKey)))
        ini.setValue(QLatin1String(kCoverTimeoutKey), coverSearchTimeoutSeconds);
    ini.sync();
    // The settings writer replaces the file; keep the replacement private too.
    return ini.status() == QSettings::NoError &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool StationConfig::writeDatabase(const StationFolder& station) const
{
    const QString path = filePath(station);
    if (!readable(station) || !makePrivateFile(path))
        return false;
    QSettings ini(path, QSettings::IniFormat);
    // All six database keys are replaced, whatever the file held before.
    ini.setValue(QStringLiteral("database/driver"), database.driver);
    ini.setValue(QStringLiteral("database/name"), database.name);
    ini.setValue(QStringLiteral("database/host"), database.host);
    ini.setValue(QStringLiteral("database/user"), database.user);
    ini.setValue(QLatin1String(kPortKey), database.port);
    ini.setValue(QLatin1String(kTimeoutKey), database.timeoutSeconds);
    ini.sync();
    return ini.status() == QSettings::NoError &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool StationConfig::writeAir(const StationFolder& station) const
{
    const QString path = filePath(station);
    if (!readable(station) || !makePrivateFile(path))
        return false;
    QSettings ini(path, QSettings::IniFormat);
    // Writes all four air keys, replacing any held; the other onair/ keys are left alone.
    ini.setValue(QStringLiteral("audio/airDevice"), air.airDevice);
    ini.setValue(QStringLiteral("audio/cueDevice"), air.cueDevice);
    ini.setValue(QStringLiteral("onair/deadAirTakeoverSeconds"), air.deadAirTakeoverSeconds);
    ini.setValue(QStringLiteral("onair/waitForSongEndSeconds"), air.waitForSongEndSeconds);
    ini.sync();
    return ini.status() == QSettings::NoError &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool LoudnessConfig::parseTarget(const QString& text, double* target, QString* error)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The negated form also refuses a NaN, for which both comparisons are false. On refusal
    // *target is left unchanged, so load keeps -16.
    if (!ok || !(value >= kMinTarget && value <= kMaxTarget)) {
        if (error)
            *error = QStringLiteral("the loudness target must be a number from %1 to %2 LUFS")
                         .arg(kMinTarget)
                         .arg(kMaxTarget);
        return false;
    }
    *target = value;
    return true;
}

QString LoudnessConfig::refusal() const
{
    if (refusedTarget.isEmpty())
        return {};
    // For a file giving "-3": "onair/loudnessTarget -3 in kelvaro.conf is refused: the target must
    // be from -40 to -5 LUFS; -16 LUFS applies".
    return QStringLiteral(
               "onair/loudnessTarget %1 in kelvaro.conf is refused: the target must be from %2 to %3 "
               "LUFS; %4 LUFS applies")
        .arg(refusedTarget)
        .arg(kMinTarget)
        .arg(kMaxTarget)
        .arg(targetLufs);
}

} // namespace kelvaro
