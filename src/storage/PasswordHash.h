#pragma once
// Password hashes as the user table stores them. New ones are argon2id
// ("$argon2id$v=19$m=…,t=…,p=…$<salt>$<key>", the reference library's encoding); older stations'
// salted PBKDF2-SHA256 hashes ("pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>") still
// verify. A check costs the same work whether or not there is a hash to check against.

#include <QString>

namespace kelvaro {

QString hashPassword(const QString& password);
// Constant-time comparison against a stored hash; a value that is not such a hash never matches.
bool verifyPassword(const QString& password, const QString& stored);
// The work of one check against nothing: a login for an id that does not exist costs as much as
// one that does.
void verifyAgainstNothing(const QString& password);
// Whether a stored hash is of an older kind or weaker settings than new ones get.
bool needsRehash(const QString& stored);

} // namespace kelvaro
