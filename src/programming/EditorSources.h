#pragma once
// What the programming editors offer to choose from, read from the station when an editor opens:
// the main server's formats and genres, and the library's commercials. UI thread.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

class Station;
class StationFolder;

// The format names of the main server's format file, in file order.
QStringList formatNames(const Station& station);
// The names of the main server's genres, in catalogue order.
QStringList genreNames(const Station& station);
// (code, name) of the main server's jingle genres, in catalogue order.
QList<QPair<QString, QString>> jingleGenres(const Station& station);
// The names of the formats in a server's format file whose rotation names a genre (exactly, as
// the break builder looks genres up), in file order.
QStringList formatsNamingGenre(const StationFolder& folder, const QString& serverCode,
                               const QString& genreName);
// (name, seconds) of the library's commercials; nothing (error set) when the library cannot be read.
std::optional<QList<QPair<QString, int>>> libraryCommercials(const Station& station,
                                                             QString* error = nullptr);

} // namespace kelvaro
