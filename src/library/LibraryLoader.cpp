#include "LibraryLoader.h"

#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include "GenreCatalog.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace kelvaro {

namespace {
// A text column that must not be Null.
bool text(const QSqlQuery& q, int column, QString& out)
{
    const QVariant v = q.value(column);
    if (v.isNull())
        return false;
    out = v.toString();
    return true;
}
bool whole(const QSqlQuery& q, int column, qint32& out)
{
    const QVariant v = q.value(column);
    if (v.isNull())
        return false;
    bool ok = false;
    out = v.toInt(&ok);
    return ok;
}
} // namespace

struct LibraryLoader::MusicColumns
{
    explicit MusicColumns(const QSqlRecord& r)
        : id(r.indexOf(QStringLiteral("Id"))), artist(r.indexOf(QStringLiteral("Artista"))),
          seconds(r.indexOf(QStringLiteral("Duracion"))), title(r.indexOf(QStringLiteral("Tema"))),
          path(r.indexOf(QStringLiteral("Nom_Fisico"))), intro(r.indexOf(QStringLiteral("Intro"))),
          outro(r.indexOf(QStringLiteral("Outro"))), bitRate(r.indexOf(QStringLiteral("BitRate"))),
          channels(r.indexOf(QStringLiteral("Canales"))), freq(r.indexOf(QStringLiteral("Freq"))),
          playOver(r.indexOf(QStringLiteral("Pisador"))), genre(r.indexOf(QStringLiteral("Cod_Gen")))
    {
    }
    int id, artist, seconds, title, path, intro, outro, bitRate, channels, freq, playOver, genre;
};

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

bool LibraryLoader::readCovers(QSqlQuery& c, Covers& covers)
{
    if (!c.isActive())
        return false;
    const QSqlRecord rec = c.record();
    const int id = rec.indexOf(QStringLiteral("Id"));
    const int file = rec.indexOf(QStringLiteral("NomFisico"));
    while (c.next()) {
        const QVariant name = c.value(file);
        if (!name.isNull()) // a cover row without a file name gives no cover
            covers.insert(CaseInsensitiveKey{c.value(id).toString()}, name.toString());
    }
    return true;
}

bool LibraryLoader::addMusicRow(const QSqlQuery& q, const MusicColumns& c, clsAudios& audios,
                                const Covers& covers)
{
    QString id, s;
    if (!text(q, c.id, id))
        return false;
    clsAudio* a = audios.Add(id);
    if (!a)
        return false; // the id is already in this genre
    // Fields in the order they are read; a Null ends the genre after the audio was added.
    if (!text(q, c.artist, a->Artist))
        return false;
    if (!whole(q, c.seconds, a->Seconds) || !text(q, c.title, a->Title) || !text(q, c.path, a->Path) ||
        !whole(q, c.intro, a->Intro) || !whole(q, c.outro, a->Outro))
        return false;
    if (!text(q, c.bitRate, s))
        return false;
    a->BitRate = intern(s);
    if (!text(q, c.channels, s))
        return false;
    a->Channels = intern(s);
    if (!text(q, c.freq, s))
        return false;
    a->Freq = intern(s);
    a->PlayOver = q.value(c.playOver).toString(); // Null: no play-over
    const auto cover = covers.constFind(CaseInsensitiveKey{id});
    if (cover != covers.constEnd())
        a->Cover = m_coverFolder + *cover;
    return true;
}

bool LibraryLoader::loadMusic(clsAudios& audios, const QString& genre, const QString& server)
{
    Covers covers;
    QSqlQuery c = m_db.selectCoversOfGenre(genre);
    if (!readCovers(c, covers))
        return false;
    QSqlQuery q = m_db.selectMusicOfGenre(genre, server);
    if (!q.isActive())
        return false;
    const MusicColumns columns(q.record());
    while (q.next())
        if (!addMusicRow(q, columns, audios, covers))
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
    QSqlQuery c = m_db.selectAllCovers();
    if (!readCovers(c, covers))
        return false;
    QSqlQuery q = m_db.selectMusicOfServer(srv.SrvName);
    if (!q.isActive())
        return false;
    const MusicColumns columns(q.record());
    while (q.next() && !open.isEmpty()) {
        const QString genre = q.value(columns.genre).toString();
        const auto it = open.constFind(genre);
        if (it == open.constEnd())
            continue;
        if (!addMusicRow(q, columns, **it, covers))
            open.remove(genre); // this genre's loading ends here; the others go on
    }
    return true;
}

bool LibraryLoader::loadClips(clsAudios& audios, const QString& genre)
{
    QSqlQuery q = m_db.selectClipsOfGenre(*genreTypeOfCode(genre), genre);
    if (!q.isActive())
        return false;
    const QSqlRecord rec = q.record();
    const int cId = rec.indexOf(QStringLiteral("Id")), cName = rec.indexOf(QStringLiteral("Nombre")),
              cSeconds = rec.indexOf(QStringLiteral("Duracion")),
              cPath = rec.indexOf(QStringLiteral("NomFisico"));
    while (q.next()) {
        QString id;
        if (!text(q, cId, id))
            return false;
        clsAudio* a = audios.Add(id);
        if (!a || !text(q, cName, a->Artist) || !whole(q, cSeconds, a->Seconds) || !text(q, cPath, a->Path))
            return false;
    }
    return true;
}

} // namespace kelvaro
