#include "LibraryLoader.h"

#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include "GenreCatalog.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace kelvaro {

LibraryLoader::LibraryLoader(const StationFolder& station, LibraryDb& db)
    : m_station(station), m_coverFolder(station.path(QStringLiteral("Imgs")) + QLatin1Char('/')), m_db(db)
{
}

std::unique_ptr<clsBiblio> LibraryLoader::LoadAll(const ServerTable& servers)
{
    auto biblio = std::make_unique<clsBiblio>();
    for (int i = 1; i <= servers.ServerCount; ++i) {
        const ServerRecord& rec = servers.at(i);
        clGeneros catalogue;
        catalogue.CargarGeneros(m_station.dataFile(rec.Code + QStringLiteral(".dat")));
        clsSrv* srv = biblio->AddServer(rec.Code, rec.Path);
        if (!srv)
            continue; // a code listed twice: its first record stands
        for (const clEstrucGenero& g : catalogue) {
            srv->GensInSrv.AddGen(g.CodGenero);
            LoadGenreAudios(*biblio, g.CodGenero, rec.Code);
        }
    }
    m_interned.clear();
    return biblio;
}

const QString& LibraryLoader::intern(const QString& s)
{
    return *m_interned.insert(s);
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
    return *type == GenreType::Music ? loadMusic(g->AudiosInGen, genre, server) : loadClips(g->AudiosInGen, genre);
}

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

bool LibraryLoader::loadMusic(clsAudios& audios, const QString& genre, const QString& server)
{
    QHash<QString, QString> covers;
    {
        QSqlQuery c = m_db.selectCoversOfGenre(genre);
        if (!c.isActive())
            return false;
        const QSqlRecord rec = c.record();
        const int id = rec.indexOf(QStringLiteral("Id"));
        const int file = rec.indexOf(QStringLiteral("NomFisico"));
        while (c.next()) {
            const QVariant name = c.value(file);
            if (name.isNull())
                return false;
            covers.insert(c.value(id).toString().toCaseFolded(), name.toString());
        }
    }

    QSqlQuery q = m_db.selectMusicOfGenre(genre, server);
    if (!q.isActive())
        return false;
    const QSqlRecord rec = q.record();
    const int cId = rec.indexOf(QStringLiteral("Id")), cArtist = rec.indexOf(QStringLiteral("Artista")),
              cSeconds = rec.indexOf(QStringLiteral("Duracion")), cTitle = rec.indexOf(QStringLiteral("Tema")),
              cPath = rec.indexOf(QStringLiteral("Nom_Fisico")), cIntro = rec.indexOf(QStringLiteral("Intro")),
              cOutro = rec.indexOf(QStringLiteral("Outro")), cBitRate = rec.indexOf(QStringLiteral("BitRate")),
              cChannels = rec.indexOf(QStringLiteral("Canales")), cFreq = rec.indexOf(QStringLiteral("Freq")),
              cPlayOver = rec.indexOf(QStringLiteral("Pisador"));
    QString s;
    while (q.next()) {
        QString id;
        if (!text(q, cId, id))
            return false;
        clsAudio* a = audios.Add(id);
        if (!a)
            return false; // the id is already in this genre
        if (!text(q, cArtist, s))
            return false;
        a->Artist = intern(s);
        if (!whole(q, cSeconds, a->Seconds) || !text(q, cTitle, a->Title) || !text(q, cPath, a->Path) ||
            !whole(q, cIntro, a->Intro) || !whole(q, cOutro, a->Outro))
            return false;
        if (!text(q, cBitRate, s))
            return false;
        a->BitRate = intern(s);
        if (!text(q, cChannels, s))
            return false;
        a->Channels = intern(s);
        if (!text(q, cFreq, s))
            return false;
        a->Freq = intern(s);
        a->PlayOver = q.value(cPlayOver).toString(); // Null: no play-over
        const auto cover = covers.constFind(id.toCaseFolded());
        if (cover != covers.constEnd())
            a->Cover = m_coverFolder + *cover;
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
              cSeconds = rec.indexOf(QStringLiteral("Duracion")), cPath = rec.indexOf(QStringLiteral("NomFisico"));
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
