/*
 * Keeps the importer's choices as indexes, with -1 meaning none. The server is a 0-based position
 * in m_servers. The genre is a 0-based position in that server's catalogue, while the catalogue's
 * Item counts from 1. Choosing a server reloads its catalogue and forgets the genre and the
 * library's files, and picking a genre forgets those files too. So loadLibraryFiles must run again
 * after either choice before inLibrary or toRead answers from the library.
 */
#include "ImportSession.h"

#include "AudioPaths.h"

#include "library/LibraryStore.h"
#include "storage/LibraryDb.h"

namespace kelvaro {

ImportSession::ImportSession(const StationFolder& station, const ServerTable& servers,
                             const QString& mainServerCode, AudioIdSource ids)
    : m_station(station), m_batch(servers, station, std::move(ids))
{
    // The server table counts from 1. The main server is the first whose trimmed code matches, and
    // its index is counted in m_servers from 0.
    for (int i = 1; i <= servers.ServerCount; ++i) {
        const ServerRecord& r = servers.at(i);
        if (m_mainIndex < 0 && r.Code.trimmed() == mainServerCode.trimmed())
            m_mainIndex = int(m_servers.size());
        m_servers.append({r.Code, r.Name, r.Path});
    }
}

bool ImportSession::chooseServer(int index)
{
    // With no server chosen (-1), clearAll's call here fails, and the genre and files it would
    // reset stay as they were.
    if (index < 0 || index >= m_servers.size())
        return false;
    m_server = index;
    m_genre = -1;
    m_libraryFiles.clear();
    // The catalogue is reset before the new server's file is loaded into it.
    m_catalogue = clGeneros();
    m_catalogue.CargarGeneros(m_station.catalogueFile(serverCode()));
    return true;
}

QStringList ImportSession::genreNames() const
{
    QStringList out;
    for (const clEstrucGenero& g : m_catalogue)
        out.append(g.sNombre);
    return out;
}

bool ImportSession::pickGenre(int position)
{
    // Item counts from 1, so position 0 asks for the first genre. A position past the end, or -1,
    // finds none and nothing changes.
    if (position == m_genre || !m_catalogue.Item(position + 1))
        return false;
    m_genre = position;
    m_libraryFiles.clear();
    return true;
}

QString ImportSession::genreCode() const
{
    const clEstrucGenero* g = m_catalogue.Item(m_genre + 1);
    return g ? g->CodGenero : QString();
}

QString ImportSession::genreName() const
{
    const clEstrucGenero* g = m_catalogue.Item(m_genre + 1);
    return g ? g->sNombre : QString();
}

std::optional<GenreType> ImportSession::genreType() const
{
    return genreTypeOfCode(genreCode());
}

QString ImportSession::pickFolder() const
{
    const auto type = genreType();
    return type ? audioFolder(serverPath(), *type) : QString();
}

const clsAudios* ImportSession::shownAudios() const
{
    return m_genre >= 0 ? m_batch.audios(serverCode(), genreCode()) : nullptr;
}

void ImportSession::clearAll()
{
    m_batch.rebuild();
    chooseServer(m_server);
}

bool ImportSession::loadLibraryFiles(LibraryDb& db, QString* error)
{
    m_libraryFiles.clear();
    const auto type = genreType();
    // With no genre shown, or a code of no known type, the set stays empty and success is
    // returned, so then no file counts as in the library.
    if (!type)
        return true;
    const std::optional<QSet<QString>> files = LibraryStore(db).filesOfServer(*type, serverCode(), error);
    if (!files)
        return false;
    // Names are stored lower-case and inLibrary lowers its argument, so "Song.MP3" matches a
    // stored "song.mp3".
    for (const QString& f : *files)
        m_libraryFiles.insert(f.toLower());
    return true;
}

bool ImportSession::inLibrary(const QString& fileName) const
{
    return m_libraryFiles.contains(fileName.toLower());
}

QStringList ImportSession::toRead(const QStringList& chosen, bool again, int* passedOver) const
{
    QStringList out;
    int over = 0;
    for (const QString& name : chosen) {
        // With again false, names the library holds are counted and left out. For example, chosen
        // {a, b, c} with b held gives {a, c} and a passedOver of 1.
        if (!again && inLibrary(name))
            ++over;
        else
            out.append(name);
    }
    if (passedOver)
        *passedOver = over;
    return out;
}

} // namespace kelvaro
