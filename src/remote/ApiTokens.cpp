/*
 * Keeps the API tokens as tab-separated lines in one file and checks presented tokens against
 * them. add and revoke each read the whole file through list, change the list in memory and write
 * it all back through QSaveFile, so a reader sees either the old file or the new one. verify keeps
 * its own parsed copy and reads the file again only when its modification time or size differs
 * from the last look. Only SHA-256 hashes are stored; the token text exists only in add's return
 * value. Lines that do not parse are skipped, and the next write leaves them out.
 */
#include "ApiTokens.h"

#include "base/PathResolver.h"
#include "storage/RecordCodec.h"
#include "storage/StationFolder.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace kelvaro {

namespace {

const QString kHashPrefix = QStringLiteral("sha256$");
const QString kTokenPrefix = QStringLiteral("kvt_");

// The flags' names, in the order of their numbers.
const char* const kFlagNames[PermissionFlags::kCount] = {
    "commercials",          "music",  "users",    "options",    "music-schedules",
    "commercial-schedules", "genres", "importer", "auto-manual"};

// SHA-256 of the UTF-8 bytes gives 32 bytes, the same form parseLine reads back from the file.
QByteArray hashOf(const QString& token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // Hashes of different lengths return at once, so only equal-length hashes go through the full
    // comparison.
    if (a.size() != b.size())
        return false;
    // Every byte pair is XORed into diff, so the loop runs the whole length whether the hashes
    // differ early, late or not at all.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A line needs exactly four tab-separated fields, a valid name, and a third field starting with
// "sha256$" whose hex gives exactly 32 bytes. An unparsable creation time does not reject the
// line; it leaves created invalid.
std::optional<ApiToken> parseLine(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() != 4 || !ApiTokens::validName(f[0]) || !f[2].startsWith(kHashPrefix))
        return std::nullopt;
    ApiToken t;
    t.name = f[0];
    t.flags = PermissionFlags::fromSetting(f[1]);
    t.hash = QByteArray::fromHex(f[2].mid(kHashPrefix.size()).toLatin1());
    t.created = QDateTime::fromString(f[3], Qt::ISODate);
    if (t.hash.size() != 32)
        return std::nullopt;
    return t;
}

} // namespace

// The file's path is taken once; the file itself is read only when asked.
ApiTokens::ApiTokens(const StationFolder& station) : m_path(station.apiTokensFile()) {}

// The pattern is built once. Its first character must be a letter or digit and it allows
// kMaxNameLength - 1 more, so with 32 a name has 1 to 32 characters.
bool ApiTokens::validName(const QString& name)
{
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,%1}$").arg(kMaxNameLength - 1));
    return re.match(name).hasMatch();
}

// The digit form applies only when there are exactly kCount parts, each a single 0, 1 or 2. "0"
// denies and either other digit grants, so 2 is stored as 1. Otherwise each part is a flag name,
// matched without regard to case. "all" grants everything, "none" adds nothing, so "none,music"
// gives music only, and one unknown name fails the whole text. Text with only commas or nothing
// yields "no flags given".
std::optional<PermissionFlags> ApiTokens::parseFlags(const QString& text, QString* error)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    PermissionFlags flags;
    static const QRegularExpression digits(QStringLiteral("^[0-2]$"));
    bool allDigits = parts.size() == PermissionFlags::kCount;
    for (const QString& p : parts)
        allDigits = allDigits && digits.match(p.trimmed()).hasMatch();
    if (allDigits) {
        for (int i = 0; i < PermissionFlags::kCount; ++i)
            flags.setValue(i, parts[i].trimmed() == QLatin1String("0") ? 0 : 1);
        return flags;
    }
    if (parts.isEmpty()) {
        if (error)
            *error = QStringLiteral("no flags given");
        return std::nullopt;
    }
    for (const QString& raw : parts) {
        const QString p = raw.trimmed().toLower();
        if (p == QLatin1String("all")) {
            for (int i = 0; i < PermissionFlags::kCount; ++i)
                flags.setValue(i, 1);
            continue;
        }
        if (p == QLatin1String("none"))
            continue;
        int found = -1;
        for (int i = 0; i < PermissionFlags::kCount; ++i)
            if (p == QLatin1String(kFlagNames[i]))
                found = i;
        if (found < 0) {
            if (error) {
                QStringList names;
                for (const char* n : kFlagNames)
                    names << QLatin1String(n);
                *error = QStringLiteral("unknown flag \"%1\" (one of %2, all, none, or nine values 1,0,…)")
                             .arg(raw.trimmed(), names.join(QStringLiteral(", ")));
            }
            return std::nullopt;
        }
        flags.setValue(found, 1);
    }
    return flags;
}

// A flag counts as granted when its value is 1 or 2.
QString ApiTokens::flagNames(const PermissionFlags& flags)
{
    QStringList names;
    for (int i = 0; i < PermissionFlags::kCount; ++i)
        if (flags.value(i) == 1 || flags.value(i) == 2)
            names << QLatin1String(kFlagNames[i]);
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

// A missing file is an empty list, not an error. Size and kind are checked before reading, and the
// read itself is capped again. Lines are trimmed, so CRLF endings parse, and empty lines are
// skipped.
std::optional<QList<ApiToken>> ApiTokens::list(QString* error) const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return QList<ApiToken>();
    if (!info.isFile() || info.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("%1 is no token file (not a regular file, or larger than %2 bytes)")
                         .arg(m_path)
                         .arg(kMaxFileBytes);
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readRegularFile(m_path, kMaxFileBytes);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("%1 cannot be read").arg(m_path);
        return std::nullopt;
    }
    QList<ApiToken> tokens;
    for (const QString& line : QString::fromUtf8(*bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (std::optional<ApiToken> t = parseLine(line.trimmed()))
            tokens.append(*t);
    return tokens;
}

// Each token becomes one line, and the whole file is replaced. QSaveFile writes beside the target
// and only commit puts the new file in place, so any failure here leaves the old file as it was.
// The owner-only permissions are set before any content is written.
bool ApiTokens::write(const QList<ApiToken>& tokens, QString* error) const
{
    QByteArray bytes;
    for (const ApiToken& t : tokens)
        bytes += (t.name + QLatin1Char('\t') + t.flags.toSetting() + QLatin1Char('\t') + kHashPrefix +
                  QString::fromLatin1(t.hash.toHex()) + QLatin1Char('\t') + t.created.toString(Qt::ISODate) +
                  QLatin1Char('\n'))
                     .toUtf8();
    makePath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(m_path, f.errorString());
        return false;
    }
    return true;
}

// Name and duplicates are checked first. 32 random bytes come from the system generator, filled as
// eight 32-bit words, and encoded as unpadded base64url: 43 characters after the "kvt_" prefix.
// The token is returned only after its hash has been written.
std::optional<QString> ApiTokens::add(const QString& name, const PermissionFlags& flags, const QDateTime& now,
                                      QString* error)
{
    if (!validName(name)) {
        if (error)
            *error =
                QStringLiteral("\"%1\" is no token name (letters, digits, \".\", \"_\", \"-\", up to %2)")
                    .arg(name)
                    .arg(kMaxNameLength);
        return std::nullopt;
    }
    std::optional<QList<ApiToken>> tokens = list(error);
    if (!tokens)
        return std::nullopt;
    for (const ApiToken& t : *tokens) {
        if (t.name == name) {
            if (error)
                *error = QStringLiteral("a token named \"%1\" exists; revoke it first").arg(name);
            return std::nullopt;
        }
    }
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(random.data()),
                                         reinterpret_cast<quint32*>(random.data() + random.size()));
    const QString token = kTokenPrefix + QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding |
                                                                             QByteArray::OmitTrailingEquals));
    ApiToken t;
    t.name = name;
    t.flags = flags;
    t.hash = hashOf(token);
    t.created = now;
    tokens->append(t);
    if (!write(*tokens, error))
        return std::nullopt;
    return token;
}

// Every line with that name is removed; the file is written only when at least one was there.
bool ApiTokens::revoke(const QString& name, QString* error)
{
    std::optional<QList<ApiToken>> tokens = list(error);
    if (!tokens)
        return false;
    const qsizetype before = tokens->size();
    tokens->removeIf([&name](const ApiToken& t) { return t.name == name; });
    if (tokens->size() == before) {
        if (error)
            *error = QStringLiteral("there is no token named \"%1\"").arg(name);
        return false;
    }
    return write(*tokens, error);
}

// Tokens without the prefix or longer than 128 characters are refused before the file is touched.
// A missing file compares as an invalid time and size -1. A file that cannot be read is cached as
// empty, so nothing verifies until the file changes. The loop checks every stored hash without
// stopping early.
std::optional<ApiToken> ApiTokens::verify(const QString& presented)
{
    if (!presented.startsWith(kTokenPrefix) || presented.size() > 128)
        return std::nullopt;
    const QFileInfo info(m_path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (!m_cached || modified != m_cachedModified || size != m_cachedSize) {
        QString error;
        std::optional<QList<ApiToken>> tokens = list(&error);
        // A file that cannot be read grants nothing.
        m_cache = tokens.value_or(QList<ApiToken>());
        m_cachedModified = modified;
        m_cachedSize = size;
        m_cached = true;
    }
    const QByteArray hash = hashOf(presented);
    std::optional<ApiToken> found;
    for (const ApiToken& t : std::as_const(m_cache))
        if (sameBytes(t.hash, hash))
            found = t;
    return found;
}

} // namespace kelvaro
