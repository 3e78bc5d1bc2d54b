/*
 * Reads, each time it is asked, the lists the programming editors choose from: format names from a
 * server's format file, genre names and jingle genres from the main server's catalogue, and
 * commercial names and lengths from the library database. Nothing is cached, so every call loads
 * the file or opens the database again.
 */
#include "EditorSources.h"

#include "ProgrammeFiles.h"

#include "library/GenreCatalog.h"
#include "library/LibraryStore.h"
#include "station/Station.h"
#include "storage/LibraryDb.h"

namespace kelvaro {

namespace {
clGeneros mainServerCatalogue(const Station& station)
{
    clGeneros catalogue;
    // Genres come from the catalogue of servers.MainServer's code, while formatNames reads the
    // format file of settings.MainServerCode.
    catalogue.CargarGeneros(station.folder().catalogueFile(station.servers.MainServer.Code));
    return catalogue;
}
} // namespace

QStringList formatNames(const Station& station)
{
    QList<FmtRec> formats;
    LoadFmts(station.folder().formatFile(station.settings.MainServerCode), formats);
    QStringList names;
    for (const FmtRec& f : formats)
        names.append(f.sNombre);
    return names;
}

QStringList formatsNamingGenre(const StationFolder& folder, const QString& serverCode,
                               const QString& genreName)
{
    QList<FmtRec> formats;
    LoadFmts(folder.formatFile(serverCode), formats);
    QStringList names;
    for (const FmtRec& f : formats)
        if (!f.deleted && f.rotation().contains(genreName))
            names.append(f.sNombre.trimmed());
    return names;
}

QStringList genreNames(const Station& station)
{
    QStringList names;
    for (const clEstrucGenero& g : mainServerCatalogue(station))
        names.append(g.sNombre);
    return names;
}

QList<QPair<QString, QString>> jingleGenres(const Station& station)
{
    QList<QPair<QString, QString>> jingles;
    for (const clEstrucGenero& g : mainServerCatalogue(station))
        if (g.type() == GenreType::Jingle)
            jingles.append({g.CodGenero, g.sNombre});
    return jingles;
}

std::optional<QList<QPair<QString, int>>> libraryCommercials(const Station& station, QString* error)
{
    LibraryDb db(station.folder(), station.config());
    if (!db.open(error))
        return std::nullopt;
    const auto rows = LibraryStore(db).selectCommercials(error);
    if (!rows)
        return std::nullopt;
    QList<QPair<QString, int>> commercials;
    for (const StoredClip& c : *rows)
        commercials.append({c.Nombre.value_or(QString()), c.Duracion.value_or(0)});
    return commercials;
}

} // namespace kelvaro
