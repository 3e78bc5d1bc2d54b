#pragma once
// The library database's schema as data: the statements that make its tables, the version they
// are, the columns the station reads of each library table, and the rows a new library starts
// with (the first user, the weather locations). LibraryDb makes and checks the schema from these;
// the stores beside each subsystem hold the statements that read and write the rows.

#include "StationConfig.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kelvaro::schema {

// The version of the schema, kept in SchemaVersion. A library made before the version was kept
// has the tables of version 1 and no SchemaVersion.
constexpr int kVersion = 1;

// The CREATE TABLE and CREATE INDEX statements, in the order they are run, as SQLite takes them
// (schemaStatement() turns them into PostgreSQL's).
QStringList statements();
// The station's tables, in the order the schema makes them.
QStringList tableNames();
// The CREATE TABLE statement of one of them; empty for a name that is not the station's.
QString createStatement(const QString& table);
// The columns the station reads of a library table (Musik, Comercial, Jingles, Otros, Imgs); none
// for the others.
QStringList readColumns(const QString& table);

// A row a new library starts with: the statement and its values.
struct SeedRow
{
    QString sql;
    QVariantList values;
};
// The first user (an administrator with every permission, named and given a password by the
// station's configuration, the password stored hashed) and the weather locations.
QList<SeedRow> seedRows(const StationConfig& config);

} // namespace kelvaro::schema
