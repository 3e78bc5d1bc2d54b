/*
 * Builds the in-memory library from the station's catalogue files and its database. LoadAll makes
 * each server's genres from its catalogue, fills all music genres in one pass over the server's
 * music rows, and fills each clip genre with its own query. LoadGenreAudios empties a single genre
 * and fills it again. Rows that cannot become a usable audio are passed over and reported, with
 * table and place, to the damage record when one was given. Checks of a table's columns are cached
 * per loader, and repeated format strings are shared through intern until LoadAll ends.
 */
#include "LibraryLoader.h"

#include "library/LibraryStore.h"
#include "storage/LibraryDb.h"
#include "storage/SettingsFiles.h"
#include "storage/StationFolder.h"

#include "AudioPaths.h"
#include "GenreCatalog.h"

namespace kelvaro {

LibraryLoader::LibraryLoader(const StationFolder& station, LibraryDb& db, ReadDamage* damage)
    : m_station(station), m_coverFolder(station.coverFolder() + QLatin1Char('/')), m_db(db), m_damage(damage)
{
}

std::unique_ptr<clsBiblio> LibraryLoader::LoadAll(const ServerTable& servers)
{
    auto biblio = std::make_unique<clsBiblio>();
    for (int i = 1; i <= servers.ServerCount; ++i) {
        const ServerRecord& rec = servers.at(i);
        clGeneros catalogue;
        // The catalogue is read even with the database closed, so servers and genres appear
        // without audios.
        catalogue.CargarGeneros(m_station.catalogueFile(rec.Code), m_damage);
        clsSrv* srv = biblio->AddServer(rec.Code, m_station.serverFolder(rec.Path));
        if (!srv)
            continue; // a code listed twice: its first record stands
        for (const clEstrucGenero& g : catalogue)
            srv->GensInSrv.AddGen(g.CodGenero);
        // A closed database leaves every genre empty, yet the loop still goes on to add the
        // remaining servers.
        if (!m_db.isOpen())
            continue;
        loadServerMusic(*srv);
        for (const clEstrucGenero& g : catalogue)
            if (const auto type = genreTypeOfCode(g.CodGenero); type && *type != GenreType::Music)
                loadClips(srv->GensInSrv.Item(g.CodGenero)->AudiosInGen, g.CodGenero);
    }
    // The interned strings are forgotten at the end of each full load, so the next load builds its
    // own set.
    m_interned.clear();
    return biblio;
}

void LibraryLoader::passedOver(const QString& table, const QString& place, const QString& problem)
{
    if (m_damage)
        m_damage->passedOver(QStringLiteral("table %1 of %2").arg(table, m_db.connectionText()), place,
                             problem);
}

bool LibraryLoader::tableReadable(const QString& table)
{
    const auto known = m_readable.constFind(table);
    if (known != m_readable.constEnd())
        return *known;
    // missingColumns is asked at most once per table for each loader. A lone "*" means the whole
    // table is missing, and that chooses the message.
    const QStringList missing = m_db.missingColumns(table);
    const bool readable = missing.isEmpty();
    m_readable.insert(table, readable);
    if (!readable)
        passedOver(table, {},
                   missing == QStringList{QStringLiteral("*")}
                       ? QStringLiteral("the table is missing: none of its audios can be loaded")
                       : QStringLiteral("the column %1 is missing: none of its rows can be loaded")
                             .arg(missing.join(QStringLiteral(", "))));
    return readable;
}

QString LibraryLoader::intern(const QString& s)
{
    // This is a linear search over at most 64 strings. Once 64 are held, new values are returned
    // as given and are not remembered.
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
    // An unknown server or genre counts as success, with nothing to load.
    if (!g)
        return true;
    // The genre is emptied before the database is checked, so with a closed database it ends up
    // empty and false is returned.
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
// A cover row without a file name gives no cover.
void addCover(const StoredCover& c, QHash<CaseInsensitiveKey, QString>& covers)
{
    // Covers are keyed by audio Id, letter case aside, and a Null Id keys as empty text. A file
    // name that leaves the folder also gives no cover.
    if (c.NomFisico && staysInFolder(*c.NomFisico))
        covers.insert(CaseInsensitiveKey{c.Id.value_or(QString())}, *c.NomFisico);
}

// The first of the named columns that is Null (or, for a number, holds none).
template <class T>
QString nullColumn(std::initializer_list<std::pair<const std::optional<T>*, const char*>> columns)
{
    // Columns are checked in the order given, and only the first Null is named. So a row with both
    // Artista and Tema Null is reported for Artista.
    for (const auto& [value, name] : columns)
        if (!*value)
            return QLatin1String(name);
    return {};
}
} // namespace

void LibraryLoader::addMusicRow(const StoredMusic& r, clsAudios& audios, const Covers& covers)
{
    const QString table = QStringLiteral("Musik");
    const QString genre = r.Cod_Gen.value_or(QString());
    // An Id of only spaces counts as missing.
    if (!r.Id || r.Id->trimmed().isEmpty()) {
        passedOver(table, QStringLiteral("a row of genre %1 without Id").arg(genre),
                   QStringLiteral("an audio needs its Id (row passed over)"));
        return;
    }
    const QString place = QStringLiteral("row %1").arg(*r.Id);
    // A Null where the station always writes a value, or a length that is no number: the row is
    // no audio the air can use.
    QString bad = nullColumn<QString>({{&r.Artista, "Artista"},
                                       {&r.Tema, "Tema"},
                                       {&r.Nom_Fisico, "Nom_Fisico"},
                                       {&r.BitRate, "BitRate"},
                                       {&r.Canales, "Canales"},
                                       {&r.Freq, "Freq"}});
    // The number columns are checked only when every text column holds a value, so each report
    // names exactly one column.
    if (bad.isEmpty())
        bad = nullColumn<qint32>({{&r.Duracion, "Duracion"}, {&r.Intro, "Intro"}, {&r.Outro, "Outro"}});
    if (!bad.isEmpty()) {
        passedOver(table, place, QStringLiteral("its %1 is Null or no number (row passed over)").arg(bad));
        return;
    }
    // A negative length is refused, but a length of zero is let through.
    if (*r.Duracion < 0) {
        passedOver(table, place,
                   QStringLiteral("its length %1 is negative (row passed over)").arg(*r.Duracion));
        return;
    }
    if (!staysInFolder(*r.Nom_Fisico)) {
        passedOver(table, place,
                   QStringLiteral("its file name \"%1\" leaves the server's folder (row passed over)")
                       .arg(*r.Nom_Fisico));
        return;
    }
    // Add gives nullptr for an Id already taken by an earlier row of the same list, so the first
    // row stands.
    clsAudio* a = audios.Add(*r.Id);
    if (!a) {
        passedOver(
            table, place,
            QStringLiteral("its Id is that of an earlier row of genre %1 (row passed over)").arg(genre));
        return;
    }
    a->Artist = *r.Artista;
    a->Seconds = *r.Duracion;
    a->Title = *r.Tema;
    a->Path = *r.Nom_Fisico;
    a->Intro = *r.Intro;
    a->Outro = *r.Outro;
    a->BitRate = intern(*r.BitRate);
    a->Channels = intern(*r.Canales);
    a->Freq = intern(*r.Freq);
    a->PlayOver = r.Pisador.value_or(QString()); // Null: no play-over
    // A play-over that leaves the folder does not cost the song. It is cleared and reported as
    // corrected rather than passed over.
    if (!a->PlayOver.isEmpty() && !staysInFolder(a->PlayOver)) {
        if (m_damage)
            m_damage->corrected(
                QStringLiteral("table Musik of %1").arg(m_db.connectionText()), place,
                QStringLiteral("its play-over \"%1\" leaves the clips' folder: the song plays "
                               "without it")
                    .arg(a->PlayOver));
        a->PlayOver.clear();
    }
    // The cover's file name is joined to the cover folder, which already ends in a slash.
    const auto cover = covers.constFind(CaseInsensitiveKey{*r.Id});
    if (cover != covers.constEnd())
        a->Cover = m_coverFolder + *cover;
}

bool LibraryLoader::loadMusic(clsAudios& audios, const QString& genre, const QString& server)
{
    // An unreadable Musik table was already reported in tableReadable. It leaves the genre empty
    // but still counts as success, and only a failed query returns false.
    if (!tableReadable(QStringLiteral("Musik")))
        return true;
    // Only this genre's cover rows are read here. They are read before the music rows so that each
    // row can find its cover.
    const auto coverRows = LibraryStore(m_db).selectCoversOfGenre(genre);
    if (!coverRows)
        return false;
    Covers covers;
    for (const StoredCover& c : *coverRows)
        addCover(c, covers);
    const auto music = LibraryStore(m_db).selectMusicOfGenre(genre, server);
    if (!music)
        return false;
    for (const StoredMusic& r : *music)
        addMusicRow(r, audios, covers);
    return true;
}

bool LibraryLoader::loadServerMusic(clsSrv& srv)
{
    // The music genres of this server, by exact code as the database compares them.
    QHash<QString, clsAudios*> open;
    // A row whose Cod_Gen differs from the catalogue's code even in letter case, or names no music
    // genre of the catalogue, is skipped without a report in the pass below.
    for (clsGenre& g : srv.GensInSrv)
        if (genreTypeOfCode(g.GenName) == GenreType::Music)
            open.insert(g.GenName, &g.AudiosInGen);
    if (open.isEmpty() || !tableReadable(QStringLiteral("Musik")))
        return true;

    Covers covers;
    // A missing Imgs table gives songs without covers rather than failing. A cover read that fails
    // makes the whole server's load fail.
    if (tableReadable(QStringLiteral("Imgs")) &&
        !LibraryStore(m_db).readAllCovers([&covers](const StoredCover& c) { addCover(c, covers); }))
        return false;
    // The callback always returns true, so a bad row is reported and passed over but never stops
    // the read.
    return LibraryStore(m_db).readMusicOfServer(srv.SrvName, [this, &open, &covers](const StoredMusic& r) {
        const auto it = open.constFind(r.Cod_Gen.value_or(QString()));
        if (it != open.constEnd())
            addMusicRow(r, **it, covers);
        return true;
    });
}

bool LibraryLoader::loadClips(clsAudios& audios, const QString& genre)
{
    // Both callers pass only codes that have a type, so the type can be taken without a check.
    const GenreType type = *genreTypeOfCode(genre);
    const QString table = LibraryStore::tableOf(type);
    if (!tableReadable(table))
        return true;
    const auto clips = LibraryStore(m_db).selectClipsOfGenre(type, genre);
    if (!clips)
        return false;
    for (const StoredClip& r : *clips) {
        // Clip rows go through the same Id, Null, folder and duplicate checks as music rows, but
        // keep only name, length and file.
        if (!r.Id || r.Id->trimmed().isEmpty()) {
            passedOver(table, QStringLiteral("a row of genre %1 without Id").arg(genre),
                       QStringLiteral("an audio needs its Id (row passed over)"));
            continue;
        }
        const QString place = QStringLiteral("row %1").arg(*r.Id);
        QString bad = nullColumn<QString>({{&r.Nombre, "Nombre"}, {&r.NomFisico, "NomFisico"}});
        if (bad.isEmpty())
            bad = nullColumn<qint32>({{&r.Duracion, "Duracion"}});
        if (!bad.isEmpty()) {
            passedOver(table, place,
                       QStringLiteral("its %1 is Null or no number (row passed over)").arg(bad));
            continue;
        }
        if (!staysInFolder(*r.NomFisico)) {
            passedOver(
                table, place,
                QStringLiteral("its file name \"%1\" leaves its folder (row passed over)").arg(*r.NomFisico));
            continue;
        }
        clsAudio* a = audios.Add(*r.Id);
        if (!a) {
            passedOver(
                table, place,
                QStringLiteral("its Id is that of an earlier row of genre %1 (row passed over)").arg(genre));
            continue;
        }
        a->Artist = *r.Nombre;
        a->Seconds = *r.Duracion;
        a->Path = *r.NomFisico;
    }
    return true;
}

} // namespace kelvaro
