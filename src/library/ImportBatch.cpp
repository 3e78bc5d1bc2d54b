#include "ImportBatch.h"

#include "GenreCatalog.h"
#include "LoudnessScan.h"

#include "storage/LibraryDb.h"

namespace kelvaro {

namespace {
// Attempts at an unused id before giving up: a working id source needs one or two.
constexpr int kIdAttempts = 1000;
} // namespace

ImportBatch::ImportBatch(const ServerTable& servers, const StationFolder& station, AudioIdSource ids)
    : m_servers(servers), m_station(station),
      m_ids(ids ? std::move(ids) : AudioIdSource(&clsAudios::newAudioId))
{
    rebuild();
}

void ImportBatch::rebuild()
{
    m_biblio = std::make_unique<clsBiblio>();
    m_usedIds.clear();
    m_paths.clear();
    m_loudness.clear();
    for (int i = 1; i <= m_servers.ServerCount; ++i) {
        const ServerRecord& r = m_servers.at(i);
        clsSrv* srv = m_biblio->AddServer(r.Code, r.Path);
        if (!srv)
            continue; // a code listed twice: its first record stands
        clGeneros catalogue;
        catalogue.CargarGeneros(m_station.catalogueFile(r.Code));
        for (const clEstrucGenero& g : catalogue)
            srv->GensInSrv.AddGen(g.CodGenero);
    }
}

QString ImportBatch::key(const QString& server, const QString& genre)
{
    return server.toUpper() + QLatin1Char('^') + genre.toUpper();
}

clsGenre* ImportBatch::genreOf(const QString& server, const QString& genre) const
{
    const clsSrv* srv = m_biblio->Item(server);
    return srv ? srv->GensInSrv.Item(genre) : nullptr;
}

const clsAudios* ImportBatch::audios(const QString& server, const QString& genre) const
{
    const clsGenre* g = genreOf(server, genre);
    return g ? &g->AudiosInGen : nullptr;
}

int ImportBatch::count() const
{
    int n = 0;
    for (const clsSrv& s : *m_biblio)
        for (const clsGenre& g : s.GensInSrv)
            n += g.AudiosInGen.Count();
    return n;
}

const QSet<QString>& ImportBatch::livePaths(const QString& server, const QString& genre,
                                            const clsBiblio* live)
{
    if (live != m_liveSeen) {
        m_live.clear();
        m_liveSeen = live;
    }
    const QString k = key(server, genre);
    auto it = m_live.find(k);
    if (it == m_live.end()) {
        QSet<QString> paths;
        const clsSrv* srv = live ? live->Item(server) : nullptr;
        const clsGenre* g = srv ? srv->GensInSrv.Item(genre) : nullptr;
        if (g) {
            paths.reserve(g->AudiosInGen.Count());
            for (const clsAudio& a : g->AudiosInGen)
                paths.insert(a.Path);
        }
        it = m_live.insert(k, paths);
    }
    return *it;
}

const clsAudio* ImportBatch::add(const QString& server, const QString& genre, const ImportedFile& file,
                                 const clsBiblio* live)
{
    clsGenre* g = genreOf(server, genre);
    const auto type = genreTypeOfCode(genre);
    if (!g || !type || !file.ok())
        return nullptr;
    const QString prefix(genreLetter(*type));
    clsAudio* a = nullptr;
    for (int attempt = 0; attempt < kIdAttempts && !a; ++attempt) {
        const QString id = m_ids(prefix);
        if (!m_usedIds.contains(id.toUpper()))
            a = g->AudiosInGen.Add(id);
    }
    if (!a)
        return nullptr;
    m_usedIds.insert(a->Id.toUpper());
    a->Artist = file.artist;
    a->Title = file.title;
    a->Seconds = file.seconds;
    a->BitRate = file.bitRate;
    a->Freq = file.freq;
    a->Channels = file.channels;
    a->Path = file.fileName;
    if (file.loudness)
        m_loudness.insert(a->Id.toUpper(), *file.loudness);
    ++m_paths[key(server, genre)][file.fileName];
    livePaths(server, genre, live); // known while the live library is the one the operator sees
    return a;
}

ImportRepeat ImportBatch::repeatOf(const QString& server, const QString& genre, int position) const
{
    const clsGenre* g = genreOf(server, genre);
    const clsAudio* a = g ? g->AudiosInGen.Item(position) : nullptr;
    if (!a)
        return ImportRepeat::None;
    const QString k = key(server, genre);
    const auto live = m_live.constFind(k);
    if (live != m_live.constEnd() && live->contains(a->Path))
        return ImportRepeat::InGenre;
    return m_paths.value(k).value(a->Path) > 1 ? ImportRepeat::InBatch : ImportRepeat::None;
}

bool ImportBatch::setTexts(const QString& server, const QString& genre, int position, const QString& artist,
                           const QString& title)
{
    clsGenre* g = genreOf(server, genre);
    clsAudio* a = g ? g->AudiosInGen.Item(position) : nullptr;
    if (!a)
        return false;
    a->Artist = artist;
    a->Title = title;
    return true;
}

void ImportBatch::forget(const QString& server, const QString& genre, const clsAudio& a)
{
    m_usedIds.remove(a.Id.toUpper());
    m_loudness.remove(a.Id.toUpper());
    QHash<QString, int>& paths = m_paths[key(server, genre)];
    if (--paths[a.Path] <= 0)
        paths.remove(a.Path);
}

bool ImportBatch::remove(const QString& server, const QString& genre, int position)
{
    clsGenre* g = genreOf(server, genre);
    const clsAudio* a = g ? g->AudiosInGen.Item(position) : nullptr;
    if (!a)
        return false;
    forget(server, genre, *a);
    return g->AudiosInGen.Remove(QString::number(position));
}

void ImportBatch::clearGenre(const QString& server, const QString& genre)
{
    clsGenre* g = genreOf(server, genre);
    if (!g)
        return;
    for (const clsAudio& a : g->AudiosInGen) {
        m_usedIds.remove(a.Id.toUpper());
        m_loudness.remove(a.Id.toUpper());
    }
    m_paths.remove(key(server, genre));
    g->AudiosInGen.LimpiarTodo();
}

QList<ImportRow> ImportBatch::rows() const
{
    QList<ImportRow> out;
    for (const clsSrv& s : *m_biblio)
        for (const clsGenre& g : s.GensInSrv) {
            const auto type = genreTypeOfCode(g.GenName);
            if (!type)
                continue;
            for (const clsAudio& a : g.AudiosInGen) {
                const auto measured = m_loudness.constFind(a.Id.toUpper());
                out.append({*type, s.SrvName, g.GenName, a.Id, a.Artist, a.Title, a.Path, a.Channels, a.Freq,
                            a.BitRate, a.Seconds,
                            measured == m_loudness.constEnd()
                                ? std::nullopt
                                : std::optional<audio::LoudnessFigures>(*measured)});
            }
        }
    return out;
}

bool saveImportRows(LibraryDb& db, QList<ImportRow>& rows, const AudioIdSource& idSource,
                    ImportSaveFailure* failure)
{
    const AudioIdSource ids = idSource ? idSource : AudioIdSource(&clsAudios::newAudioId);
    const auto fail = [&](const ImportRow* row, const QString& detail) {
        db.rollback();
        if (failure) {
            failure->row = row ? std::optional<ImportRow>(*row) : std::nullopt;
            failure->detail = detail;
        }
        return false;
    };
    QString why;
    if (!db.beginTransaction(&why))
        return fail(nullptr, why);
    QSet<QString> used;
    used.reserve(rows.size());
    const QDateTime measuredAt = QDateTime::currentDateTime();
    for (ImportRow& r : rows) {
        const QString prefix(genreLetter(r.type));
        for (int attempt = 0;; ++attempt) {
            if (attempt == kIdAttempts)
                return fail(&r, QStringLiteral("no unused id could be made"));
            if (!used.contains(r.id.toUpper())) {
                const std::optional<bool> taken = db.audioIdExists(r.type, r.id, &why);
                if (!taken)
                    return fail(&r, why);
                if (!*taken)
                    break;
            }
            r.id = ids(prefix);
        }
        used.insert(r.id.toUpper());
        const bool inserted =
            r.type == GenreType::Music
                ? db.insertMusic({r.id, r.title, r.artist, r.seconds, r.genre, r.server, r.path, r.channels,
                                  r.freq, r.bitRate},
                                 &why)
                : db.insertClip(r.type, {r.id, r.artist.trimmed(), r.seconds, r.path, r.server, r.genre},
                                &why);
        if (!inserted)
            return fail(&r, why);
        if (r.loudness && !db.storeLoudness(loudnessRowOf(r.server, r.id, *r.loudness, measuredAt), &why))
            return fail(&r, why);
    }
    if (!db.commit(&why))
        return fail(nullptr, why);
    return true;
}

} // namespace kelvaro
