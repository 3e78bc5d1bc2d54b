#include "LibraryLoader.h"

#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include "GenreCatalog.h"

namespace kelvaro {

LibraryLoader::LibraryLoader(const StationFolder& station, LibraryDb& db)
    : m_station(station), m_coverFolder(station.coverFolder() + QLatin1Char('/')), m_db(db)
{
}

std::unique_ptr<clsBiblio> LibraryLoader::LoadAll(const ServerTable& servers)
{
    auto biblio = std::make_unique<clsBiblio>();
    for (int i = 1; i <= servers.ServerCount; ++i) {
        const ServerRecord& rec = servers.at(i);
        clGeneros catalogue;
        catalogue.CargarGeneros(m_station.catalogueFile(rec.Code));
        clsSrv* srv = biblio->AddServer(rec.Code, rec.Path);
        if (!srv)
            continue; // a code listed twice: its first record stands
        for (const clEstrucGenero& g : catalogue)
            srv->GensInSrv.AddGen(g.CodGenero);
        if (!m_db.isOpen())
            continue;
        loadServerMusic(*srv);
        for (const clEstrucGenero& g : catalogue)
            if (const auto type = genreTypeOfCode(g.CodGenero); type && *type != GenreType::Music)
                loadClips(srv->GensInSrv.Item(g.CodGenero)->AudiosInGen, g.CodGenero);
    }
    m_interned.clear();
    return biblio;
}

QString LibraryLoader::intern(const QString& s)
{
    for (const QString& known : m_interned)
        if (known == s)
            return known;
    if (m_interned.size() < 64)
        m_interned.push_back(s);
    return s;
}

bool LibraryLoader::LoadGenreAudios(clsBiblio& biblio, const QString& genre, const QString& server)
{
    clsSrv* srv = biblio.Item(server);
    clsGenre* g = srv ? srv->GensInSrv.Item(genre) : nullptr;
    if (!g)
        return true;
    g->AudiosInGen.LimpiarTodo();
    if (!m_db.isOpen())
        return false;
    const auto type = genreTypeOfCode(genre);
    if (!type)
        return true;
    return *type == GenreType::Music ? loadMusic(g->AudiosInGen, genre, server)
                                     : loadClips(g->AudiosInGen, genre);
}

namespace {
// Sets out to the column's value; false for a Null.
template <class T> bool take(const std::optional<T>& column, T& out)
{
    if (!column)
        return false;
    out = *column;
    return true;
}

// A cover row without a file name gives no cover.
void addCover(const StoredCover& c, QHash<CaseInsensitiveKey, QString>& covers)
{
    if (c.NomFisico)
        covers.insert(CaseInsensitiveKey{c.Id.value_or(QString())}, *c.NomFisico);
}
} // namespace

bool LibraryLoader::addMusicRow(const StoredMusic& r, clsAudios& audios, const Covers& covers)
{
    if (!r.Id)
        return false;
    clsAudio* a = audios.Add(*r.Id);
    if (!a)
        return false; // the id is already in this genre
    // Fields in the order they are read; a Null ends the genre after the audio was added.
    if (!take(r.Artista, a->Artist) || !take(r.Duracion, a->Seconds) || !take(r.Tema, a->Title) ||
        !take(r.Nom_Fisico, a->Path) || !take(r.Intro, a->Intro) || !take(r.Outro, a->Outro))
        return false;
    for (const auto& [column, field] : {std::pair{&r.BitRate, &a->BitRate},
                                        std::pair{&r.Canales, &a->Channels}, std::pair{&r.Freq, &a->Freq}}) {
        if (!*column)
            return false;
        *field = intern(**column);
    }
    a->PlayOver = r.Pisador.value_or(QString()); // Null: no play-over
    const auto cover = covers.constFind(CaseInsensitiveKey{*r.Id});
    if (cover != covers.constEnd())
        a->Cover = m_coverFolder + *cover;
    return true;
}

bool LibraryLoader::loadMusic(clsAudios& audios, const QString& genre, const QString& server)
{
    const auto coverRows = m_db.selectCoversOfGenre(genre);
    if (!coverRows)
        return false;
    Covers covers;
    for (const StoredCover& c : *coverRows)
        addCover(c, covers);
    const auto music = m_db.selectMusicOfGenre(genre, server);
    if (!music)
        return false;
    for (const StoredMusic& r : *music)
        if (!addMusicRow(r, audios, covers))
            return false;
    return true;
}

bool LibraryLoader::loadServerMusic(clsSrv& srv)
{
    // The music genres of this server, by exact code as the database compares them.
    QHash<QString, clsAudios*> open;
    for (clsGenre& g : srv.GensInSrv)
        if (genreTypeOfCode(g.GenName) == GenreType::Music)
            open.insert(g.GenName, &g.AudiosInGen);
    if (open.isEmpty())
        return true;

    Covers covers;
    if (!m_db.readAllCovers([&covers](const StoredCover& c) { addCover(c, covers); }))
        return false;
    return m_db.readMusicOfServer(srv.SrvName, [this, &open, &covers](const StoredMusic& r) {
        const QString genre = r.Cod_Gen.value_or(QString());
        const auto it = open.constFind(genre);
        if (it != open.constEnd() && !addMusicRow(r, **it, covers))
            open.remove(genre); // this genre's loading ends here; the others go on
        return !open.isEmpty();
    });
}

bool LibraryLoader::loadClips(clsAudios& audios, const QString& genre)
{
    const auto clips = m_db.selectClipsOfGenre(*genreTypeOfCode(genre), genre);
    if (!clips)
        return false;
    for (const StoredClip& r : *clips) {
        if (!r.Id)
            return false;
        clsAudio* a = audios.Add(*r.Id);
        if (!a || !take(r.Nombre, a->Artist) || !take(r.Duracion, a->Seconds) || !take(r.NomFisico, a->Path))
            return false;
    }
    return true;
}

} // namespace kelvaro
