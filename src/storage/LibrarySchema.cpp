/*
 * Keeps the library schema as one fixed array of SQL statements and derives the rest from it. The
 * table names and each table's CREATE statement are found by matching the statement text, so a
 * table added to the array shows up in both lookups with nothing else to change. The columns read
 * from each table come from a separate hand-kept map, which must be kept in step with the
 * statements by hand. The seed rows combine a user built from the configuration with two fixed
 * lists of weather locations. Every function is stateless, returns a fresh list and can be called
 * in any order.
 */
#include "LibrarySchema.h"

#include "PasswordHash.h"

#include <QHash>
#include <QRegularExpression>

namespace kelvaro::schema {
namespace {

// Order matters: statements() hands these out as listed, so each CREATE INDEX runs after the
// CREATE TABLE of its table, and tableNames() reports tables in this same order. The quoted "None"
// column is quoted the same way in seedRows' INSERT.
const char* const kStatements[] = {
    "CREATE TABLE IF NOT EXISTS Musik (Id VARCHAR(10) PRIMARY KEY, Tema TEXT, Artista TEXT, Duracion "
    "INTEGER, "
    "Cod_Gen VARCHAR(6), Server VARCHAR(6), Nom_Fisico TEXT, Canales TEXT, Freq TEXT, BitRate TEXT, "
    "Intro INTEGER DEFAULT 0, Outro INTEGER DEFAULT 0, Pisador TEXT)",
    "CREATE INDEX IF NOT EXISTS Musik_Genre ON Musik (Cod_Gen, Server, Id)",
    "CREATE INDEX IF NOT EXISTS Musik_File ON Musik (Nom_Fisico)",
    "CREATE INDEX IF NOT EXISTS Musik_Server ON Musik (Server, Id)",
    "CREATE TABLE IF NOT EXISTS Comercial (Id VARCHAR(10) PRIMARY KEY, Nombre TEXT, Descripcion TEXT, "
    "Duracion INTEGER, NomFisico TEXT, Server VARCHAR(6), CodGenero VARCHAR(6))",
    "CREATE INDEX IF NOT EXISTS Comercial_Genre ON Comercial (CodGenero)",
    "CREATE TABLE IF NOT EXISTS Jingles (Id VARCHAR(10) PRIMARY KEY, Nombre TEXT, Descripcion TEXT, "
    "Duracion INTEGER, NomFisico TEXT, Server VARCHAR(6), CodGenero VARCHAR(6))",
    "CREATE INDEX IF NOT EXISTS Jingles_Genre ON Jingles (CodGenero)",
    "CREATE TABLE IF NOT EXISTS Otros (Id VARCHAR(10) PRIMARY KEY, Nombre TEXT, Duracion INTEGER, "
    "NomFisico TEXT, Server VARCHAR(6), CodGenero VARCHAR(6))",
    "CREATE INDEX IF NOT EXISTS Otros_Genre ON Otros (CodGenero)",
    "CREATE TABLE IF NOT EXISTS Imgs (Id VARCHAR(10) PRIMARY KEY, NomFisico TEXT)",
    "CREATE TABLE IF NOT EXISTS Usrs (Id VARCHAR(8) PRIMARY KEY, Pass TEXT, Cargo VARCHAR(50), "
    "Setting VARCHAR(17), Todas BOOLEAN DEFAULT FALSE, \"None\" BOOLEAN DEFAULT FALSE)",
    "CREATE TABLE IF NOT EXISTS tblWeatherCountry (CountryKey VARCHAR(10), CountryName TEXT)",
    "CREATE TABLE IF NOT EXISTS tblWeatherCity (LocationCode VARCHAR(9), CountryKey VARCHAR(10), CityName "
    "TEXT)",
    "CREATE TABLE IF NOT EXISTS SchemaVersion (Version INTEGER)",
    // Not one of the library's first tables: older libraries have none until a figure is stored.
    // The cues and the figures' origin came later: a table without them gets them then.
    "CREATE TABLE IF NOT EXISTS Loudness (Server VARCHAR(6), Id VARCHAR(10), Integrated DOUBLE PRECISION, "
    "TruePeak DOUBLE PRECISION, Seconds DOUBLE PRECISION, Measured TEXT, CueIn DOUBLE PRECISION, "
    "CueOut DOUBLE PRECISION, Origin TEXT, PRIMARY KEY (Server, Id))",
    // The tags the library does not keep in its own tables; made like Loudness, by the first row.
    "CREATE TABLE IF NOT EXISTS AudioTags (Server VARCHAR(6), Id VARCHAR(10), Album TEXT, Year TEXT, "
    "Genre TEXT, Composer TEXT, Isrc TEXT, Label TEXT, Comment TEXT, PRIMARY KEY (Server, Id))",
};

// One tblWeatherCity row. Each entry below uses a country key that is also listed in kCountries.
struct City
{
    // Written unchanged as LocationCode, so it must fit that column's VARCHAR(9).
    const char* code;
    const char* country;
    const char* name;
};

// Key and name pairs for tblWeatherCountry. The names go through fromUtf8 because "España" has a
// non-ASCII letter, while the keys go through fromLatin1.
const char* const kCountries[][2] = {
    {"AR", "Argentina"},      {"CL", "Chile"},         {"CO", "Colombia"},
    {"ES", "España"},         {"MX", "Mexico"},        {"PE", "Peru"},
    {"UK", "United Kingdom"}, {"US", "United States"}, {"VE", "Venezuela"},
};

// Inserted in this order, one row each, after all the countries.
const City kCities[] = {
    {"ARBA0009", "AR", "Buenos Aires"}, {"ARCB0035", "AR", "Cordoba"},   {"CIXX0020", "CL", "Santiago"},
    {"COXX0004", "CO", "Bogota"},       {"COXX0026", "CO", "Medellin"},  {"SPXX0050", "ES", "Madrid"},
    {"SPXX0015", "ES", "Barcelona"},    {"MXDF0132", "MX", "Mexico DF"}, {"MXJO0043", "MX", "Guadalajara"},
    {"PEXX0011", "PE", "Lima"},         {"UKXX0085", "UK", "London"},    {"USNY0996", "US", "New York"},
    {"USCA0638", "US", "Los Angeles"},  {"USFL0316", "US", "Miami"},     {"VEXX0008", "VE", "Caracas"},
    {"VEXX0018", "VE", "Maracaibo"},
};

// The table a CREATE TABLE statement makes; empty for an index.
QString tableMadeBy(const QString& sql)
{
    // Anchored at the start, so "CREATE INDEX ..." never matches and yields an empty name. \w+
    // stops at the space before the column list, giving for example "Musik". The regex is static
    // so the pattern is compiled once.
    static const QRegularExpression table(QStringLiteral("^CREATE TABLE IF NOT EXISTS (\\w+)"));
    const QRegularExpressionMatch m = table.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// Every statement, indexes included, in array order, so a caller running them in turn makes each
// table before its indexes.
QStringList statements()
{
    QStringList out;
    for (const char* sql : kStatements)
        out.append(QLatin1String(sql));
    return out;
}

// Gives Musik, Comercial, Jingles, Otros, Imgs, Usrs, tblWeatherCountry, tblWeatherCity,
// SchemaVersion, Loudness and AudioTags: eleven names, with the six index statements skipped.
QStringList tableNames()
{
    QStringList names;
    for (const char* sql : kStatements)
        if (const QString name = tableMadeBy(QLatin1String(sql)); !name.isEmpty())
            names.append(name);
    return names;
}

// A linear scan where the first match wins. The comparison ignores case, so "musik" returns the
// Musik statement.
QString createStatement(const QString& table)
{
    for (const char* sql : kStatements)
        if (tableMadeBy(QLatin1String(sql)).compare(table, Qt::CaseInsensitive) == 0)
            return QLatin1String(sql);
    return {};
}

// Unlike createStatement, the lookup is case-sensitive: "musik" gives an empty list. Comercial,
// Jingles and Otros share one six-column list, so Descripcion is never among the columns read.
QStringList readColumns(const QString& table)
{
    const QStringList clip = {QStringLiteral("Id"),       QStringLiteral("Nombre"),
                              QStringLiteral("Duracion"), QStringLiteral("NomFisico"),
                              QStringLiteral("Server"),   QStringLiteral("CodGenero")};
    static const QHash<QString, QStringList> expected = {
        {QStringLiteral("Musik"),
         {QStringLiteral("Id"), QStringLiteral("Tema"), QStringLiteral("Artista"), QStringLiteral("Duracion"),
          QStringLiteral("Cod_Gen"), QStringLiteral("Server"), QStringLiteral("Nom_Fisico"),
          QStringLiteral("Canales"), QStringLiteral("Freq"), QStringLiteral("BitRate"),
          QStringLiteral("Intro"), QStringLiteral("Outro"), QStringLiteral("Pisador")}},
        {QStringLiteral("Comercial"), clip},
        {QStringLiteral("Jingles"), clip},
        {QStringLiteral("Otros"), clip},
        {QStringLiteral("Imgs"), {QStringLiteral("Id"), QStringLiteral("NomFisico")}},
    };
    // value() gives an empty list for any name not in the map, such as Usrs or Loudness.
    return expected.value(table);
}

// 26 rows in all: the user, then 9 countries, then 16 cities. Values bind to the ? placeholders by
// position.
QList<SeedRow> seedRows(const StationConfig& config)
{
    QList<SeedRow> rows;
    // left(8) keeps the id within Usrs.Id's VARCHAR(8). hashPassword draws a new salt on every
    // call, so two calls give different hashes. The Setting string, nine 2s separated by commas,
    // is 17 characters, exactly its column's width.
    rows.append({QStringLiteral("INSERT INTO Usrs (Id, Pass, Cargo, Setting, Todas, \"None\") "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {config.seedUserId.left(8), hashPassword(config.seedUserPassword),
                  QStringLiteral("Administrador"), QStringLiteral("2,2,2,2,2,2,2,2,2"), true, false}});
    // These INSERTs name no columns, so the values follow the column order of the CREATE
    // statements: CountryKey, CountryName here, then LocationCode, CountryKey, CityName for the
    // cities.
    for (const auto& c : kCountries)
        rows.append({QStringLiteral("INSERT INTO tblWeatherCountry VALUES (?, ?)"),
                     {QString::fromLatin1(c[0]), QString::fromUtf8(c[1])}});
    for (const City& c : kCities)
        rows.append(
            {QStringLiteral("INSERT INTO tblWeatherCity VALUES (?, ?, ?)"),
             {QString::fromLatin1(c.code), QString::fromLatin1(c.country), QString::fromUtf8(c.name)}});
    return rows;
}

} // namespace kelvaro::schema
