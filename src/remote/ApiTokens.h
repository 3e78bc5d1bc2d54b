#pragma once
// The API tokens scripts use instead of a login: each has a name and its own permission flags,
// and is shown once when it is made. data/apitokens.tsv keeps only a SHA-256 of each (a token is
// 32 random bytes, so no slow hash is needed), one line per token: name, the nine flags as
// Usrs.Setting writes them, "sha256$" and the hash in hex, when it was made (ISO); readable by
// the station's user only. kelvaroctl adds, lists and revokes them; the web server checks a token
// against the file as it is now (read again whenever it changed), so a revoked token stops at
// once. Any thread; each object on one.

#include "users/Permissions.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelvaro {

class StationFolder;

struct ApiToken
{
    QString name;
    PermissionFlags flags;
    QByteArray hash; // SHA-256 of the token, 32 bytes
    QDateTime created;
};

class ApiTokens
{
public:
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kMaxNameLength = 32;

    explicit ApiTokens(const StationFolder& station);

    // Letters, digits, ".", "_" and "-", 1 to kMaxNameLength, starting with a letter or digit.
    static bool validName(const QString& name);
    // "music,commercials,auto-manual" (names of the flags, or "all"), or the nine values
    // "1,0,…" as the users command takes them; nothing (error set) otherwise.
    static std::optional<PermissionFlags> parseFlags(const QString& text, QString* error = nullptr);
    // The names of the granted flags, comma-separated ("none" when there is none).
    static QString flagNames(const PermissionFlags& flags);

    // The tokens in the file; nothing (error set) when it cannot be read. A missing file has none.
    std::optional<QList<ApiToken>> list(QString* error = nullptr) const;
    // Makes a token and stores its hash; the token itself is returned, and never kept anywhere.
    // Nothing (error set) when the name is not valid or taken, or the file cannot be written.
    std::optional<QString> add(const QString& name, const PermissionFlags& flags, const QDateTime& now,
                               QString* error = nullptr);
    // Removes the token of that name; false (error set) when there is none or the file cannot be
    // written.
    bool revoke(const QString& name, QString* error = nullptr);

    // The stored token a presented one matches; nothing for an unknown, revoked or malformed one.
    // Reads the file again when it changed since the last look.
    std::optional<ApiToken> verify(const QString& presented);

private:
    bool write(const QList<ApiToken>& tokens, QString* error) const;

    QString m_path;
    // verify()'s copy of the file, and what the file looked like when it was read.
    QList<ApiToken> m_cache;
    QDateTime m_cachedModified;
    qint64 m_cachedSize = -1;
    bool m_cached = false;
};

} // namespace kelvaro
