#pragma once
// data/kelvaro.ini: what the station's record files do not hold — the database connection, the
// web-service hosts and keys, the login window's initial texts and the seeded first user.
// Every value has a default; init() writes the defaults out so an administrator can edit them.

#include <QString>

namespace kelvaro {

class StationFolder;

struct DatabaseConfig
{
    QString driver = QStringLiteral("QSQLITE");  // or QPSQL for a library shared between studios
    QString name = QStringLiteral("kelvaro.db"); // SQLite: file in data/; PostgreSQL: database name
    QString host;
    int port = 0;
    QString user; // PostgreSQL passwords come from libpq's own sources (~/.pgpass, PGPASSWORD)
};

struct StationConfig
{
    DatabaseConfig database;

    QString weatherHost = QStringLiteral("http://xoap.weather.com");
    QString weatherImageHost = QStringLiteral("http://image.weather.com");
    QString translationHost = QStringLiteral("http://translate.google.com");
    QString connectivityCheckUrl = QStringLiteral("http://www.debian.org/");
    QString coverSearchHost = QStringLiteral("http://webservices.amazon.com");
    QString weatherKey = QStringLiteral("3ad0e86b1c45f29e0b7d68c2a4e1f590");
    QString coverSearchSubscriptionId = QStringLiteral("Q7TKXW2RLPV5JC8DZS3M");

    QString loginDefaultId = QStringLiteral("user");
    QString loginDefaultPassword = QStringLiteral("40917263");
    QString seedUserId = QStringLiteral("user");
    QString seedUserPassword = QStringLiteral("40917263");

    static QString filePath(const StationFolder& station);
    static StationConfig load(const StationFolder& station);
    // Writes every key that the file does not hold yet, with its current value.
    bool writeMissingKeys(const StationFolder& station) const;
};

} // namespace kelvaro
