/*
 * Hashes passwords with argon2id through the reference library and verifies both that format and
 * PBKDF2-SHA256, choosing the scheme from the stored string's prefix. New hashes get a fresh
 * 16-byte system-random salt and fixed cost settings. needsRehash compares a stored hash's prefix
 * against those same constants, so changing them marks every older hash for rehashing. Paths that
 * find nothing to verify still run one argon2 hash.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <argon2.h>

namespace kelvaro {
namespace {
// argon2id with 19 MiB, two passes, one lane: the least current guidance asks for, and about
// 40 ms a check here.
constexpr uint32_t kTimeCost = 2;
// In KiB: 19456.
constexpr uint32_t kMemoryKiB = 19 * 1024;
constexpr uint32_t kLanes = 1;
constexpr size_t kSaltLength = 16;
constexpr size_t kKeyLength = 32;

const QString kPbkdf2Scheme = QStringLiteral("pbkdf2-sha256");

QByteArray randomSalt()
{
    // Sixteen bytes fill exactly four quint32 words. The pointer cast relies on the length staying
    // a multiple of 4.
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + salt.size()));
    return salt;
}

QString argon2Hash(const QByteArray& password, const QByteArray& salt)
{
    // The buffer size includes the terminating NUL. fromLatin1 on constData stops at the first
    // NUL, so trailing zeros are dropped.
    const size_t encodedLength =
        argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, uint32_t(salt.size()), kKeyLength, Argon2_id);
    QByteArray encoded(qsizetype(encodedLength), '\0');
    const int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, password.constData(),
                                         size_t(password.size()), salt.constData(), size_t(salt.size()),
                                         kKeyLength, encoded.data(), encodedLength);
    if (rc != ARGON2_OK)
        return {};
    return QString::fromLatin1(encoded.constData());
}

bool verifyPbkdf2(const QString& password, const QStringList& parts)
{
    bool ok = false;
    // The caller guarantees four parts. The iteration count is bounded to 1..10,000,000 so a
    // stored row cannot demand unbounded work.
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // Derives as many bytes as the stored key holds, so a 32-byte stored key is compared against
    // 32 derived bytes.
    const QByteArray actual = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, expected.size());
    if (expected.size() != actual.size() || expected.isEmpty())
        return false;
    // ORs the XOR of every byte pair with no early exit, so the time taken does not depend on
    // where the first difference lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

// A stored argon2id hash whose settings are within sane bounds (a damaged or hostile row must
// not make a check take gigabytes or minutes).
bool saneArgon2(const QByteArray& encoded)
{
    // "$argon2id$v=19$m=..,t=..,p=..$salt$key" splits into six pieces, the first empty, so
    // parts[3] holds the settings. Each value must be a positive integer; m is capped at 1048576
    // KiB, t at 64 and p at 16.
    const QList<QByteArray> parts = encoded.split('$');
    if (parts.size() != 6 || parts[1] != "argon2id")
        return false;
    for (const QByteArray& kv : parts[3].split(',')) {
        const QList<QByteArray> p = kv.split('=');
        bool ok = false;
        const qint64 v = p.size() == 2 ? p[1].toLongLong(&ok) : 0;
        if (!ok || v < 1)
            return false;
        if ((p[0] == "m" && v > 1024 * 1024) || (p[0] == "t" && v > 64) || (p[0] == "p" && v > 16))
            return false;
    }
    return true;
}
} // namespace

QString hashPassword(const QString& password)
{
    return argon2Hash(password.toUtf8(), randomSalt());
}

bool verifyPassword(const QString& password, const QString& stored)
{
    if (stored.startsWith(QLatin1String("$argon2id$"))) {
        const QByteArray encoded = stored.toLatin1();
        if (!saneArgon2(encoded)) {
            verifyAgainstNothing(password);
            return false;
        }
        const QByteArray pw = password.toUtf8();
        // argon2id_verify reads the cost settings and salt from the encoded string itself, so
        // hashes made with other settings still verify.
        return argon2id_verify(encoded.constData(), pw.constData(), size_t(pw.size())) == ARGON2_OK;
    }
    const QStringList parts = stored.split(QLatin1Char('$'));
    // For example, "pbkdf2-sha256$100000$<salt>$<key>" splits into exactly four parts.
    if (parts.size() == 4 && parts[0] == kPbkdf2Scheme)
        return verifyPbkdf2(password, parts);
    verifyAgainstNothing(password);
    return false;
}

void verifyAgainstNothing(const QString& password)
{
    // A hash of its own, with the settings of a real one.
    static const QByteArray salt(kSaltLength, '\x5a');
    (void)argon2Hash(password.toUtf8(), salt);
}

bool needsRehash(const QString& stored)
{
    // With the constants above this is "$argon2id$v=19$m=19456,t=2,p=1$". Any PBKDF2 hash, and any
    // argon2 hash with other settings, fails the prefix check.
    const QString wanted =
        QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=%3$").arg(kMemoryKiB).arg(kTimeCost).arg(kLanes);
    return !stored.startsWith(wanted);
}

} // namespace kelvaro
