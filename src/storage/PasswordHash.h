#pragma once
// Salted PBKDF2-SHA256 password hashes as the user table stores them:
// "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".

#include <QString>

namespace kelvaro {

QString hashPassword(const QString& password);
// Constant-time comparison against a stored hash; a value that is not such a hash never matches.
bool verifyPassword(const QString& password, const QString& stored);

} // namespace kelvaro
