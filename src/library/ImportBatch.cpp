#include "ImportBatch.h"

#include "GenreCatalog.h"
#include "LoudnessScan.h"

#include "library/LibraryStore.h"
#include "library/LoudnessStore.h"
#include "library/TagStore.h"
#include "storage/LibraryDb.h"

#include <algorithm>
#include <vector>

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
    m_live.clear(); // the live library may have changed in place since
    m_liveSeen = nullptr;
    m_extras.clear();
    for (int i = 1; i <= m_servers.ServerCount; ++i) {
        const ServerRecord& r = m_servers.at(i);
        clsSrv* srv = m_biblio->AddServer(r.Code, m_station.serverFolder(r.Path));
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
    m_extras.insert(a->Id.toUpper(), file.extras);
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
    m_extras.remove(a.Id.toUpper());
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
        m_extras.remove(a.Id.toUpper());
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
                out.append({*type, s.SrvName, g.GenName, a.Id, a.Artist, a.Title, a.Path, a.Channels, a.Freq,
                            a.BitRate, a.Seconds, m_extras.value(a.Id.toUpper())});
            }
        }
    return out;
}

namespace {

// Inserts rows (all of one type) in one statement, or all at once (copy: the database's quickest
// way, for many rows); why says what failed.
bool insertRows(LibraryDb& db, ImportRow* const* rows, qsizetype n, QString* why, bool copy = false)
{
    if (rows[0]->type == GenreType::Music) {
        QList<NewMusicRow> music;
        music.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const ImportRow& r = *rows[i];
            music.append({r.id, r.title, r.artist, r.seconds, r.genre, r.server, r.path, r.channels, r.freq,
                          r.bitRate});
        }
        return copy ? LibraryStore(db).copyMusicRows(music, why)
                    : LibraryStore(db).insertMusicRows(music, why);
    }
    QList<ClipRow> clips;
    clips.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const ImportRow& r = *rows[i];
        clips.append({r.id, r.artist.trimmed(), r.seconds, r.path, r.server, r.genre});
    }
    return copy ? LibraryStore(db).copyClipRows(rows[0]->type, clips, why)
                : LibraryStore(db).insertClipRows(rows[0]->type, clips, why);
}

} // namespace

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

    // The ids given out, upper-case, per table, with those found in the table.
    QHash<int, QSet<QString>> used;
    const auto usedOf = [&](GenreType type) -> QSet<QString>& { return used[int(type)]; };
    // Gives r an id not in taken (and adds it); false when none could be made.
    const auto giveUnusedId = [&](ImportRow& r, QSet<QString>& taken) {
        const QString prefix(genreLetter(r.type));
        for (int attempt = 0; taken.contains(r.id.toUpper()); ++attempt) {
            if (attempt == kIdAttempts)
                return false;
            r.id = ids(prefix);
        }
        taken.insert(r.id.toUpper());
        return true;
    };
    // Ids unused among the rows, then in their tables: the table is asked about the rows' ids
    // (a statement for many), rows whose id it holds get another, and it is asked again about those.
    std::vector<ImportRow*> unchecked;
    unchecked.reserve(size_t(rows.size()));
    for (ImportRow& r : rows) {
        if (!giveUnusedId(r, usedOf(r.type)))
            return fail(&r, QStringLiteral("no unused id could be made"));
        unchecked.push_back(&r);
    }
    for (int round = 0; !unchecked.empty(); ++round) {
        if (round == kIdAttempts)
            return fail(unchecked.front(), QStringLiteral("no unused id could be made"));
        QHash<int, QStringList> asked;
        for (const ImportRow* r : unchecked)
            asked[int(r->type)].append(r->id);
        QHash<int, QSet<QString>> inTable;
        for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
            const std::optional<QSet<QString>> found =
                LibraryStore(db).takenAudioIds(GenreType(it.key()), it.value(), &why);
            if (!found)
                return fail(unchecked.front(), why);
            inTable.insert(it.key(), *found);
        }
        std::vector<ImportRow*> again;
        for (ImportRow* r : unchecked)
            if (inTable.value(int(r->type)).contains(r->id)) {
                if (!giveUnusedId(*r, usedOf(r->type)))
                    return fail(r, QStringLiteral("no unused id could be made"));
                again.push_back(r);
            }
        unchecked = std::move(again);
    }

    // One row on its own: another station sharing the library may have taken its id since the
    // table was asked; the row then gets another one. Any other failure ends the save.
    const auto insertOne = [&](ImportRow& r) {
        for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
            QString insertWhy;
            ImportRow* const one = &r;
            if (!db.savepoint(&why))
                return false;
            if (insertRows(db, &one, 1, &insertWhy))
                return db.releaseSavepoint(&why);
            if (!db.rollbackToSavepoint(&why) || !db.releaseSavepoint(&why))
                return false;
            const std::optional<bool> taken = LibraryStore(db).audioIdExists(r.type, r.id, &why);
            if (!taken)
                return false;
            why = insertWhy;
            if (!*taken || !giveUnusedId(r, usedOf(r.type)))
                return false;
        }
        why = QStringLiteral("no unused id could be made");
        return false;
    };

    // Table by table in id order (the tables' indexes grow in order, far quicker than at random
    // places). Each table's rows are tried first all at once (on PostgreSQL one COPY), behind one
    // savepoint; when that fails they are undone and go again in runs of rows, one statement and
    // one savepoint each, and a run that fails then has its rows go in one by one, to retry a
    // taken id or to name the row that failed.
    std::vector<ImportRow*> order;
    order.reserve(size_t(rows.size()));
    for (ImportRow& r : rows)
        order.push_back(&r);
    std::sort(order.begin(), order.end(), [](const ImportRow* a, const ImportRow* b) {
        return a->type != b->type ? a->type < b->type : a->id.compare(b->id, Qt::CaseSensitive) < 0;
    });
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t from = 0; from < order.size();) {
        size_t to = from + 1;
        while (to < order.size() && to - from < size_t(LibraryStore::kRowsPerInsert) &&
               order[to]->type == order[from]->type)
            ++to;
        runs.emplace_back(from, to);
        from = to;
    }
    if (!db.savepoint(&why))
        return fail(nullptr, why);
    bool whole = true;
    for (size_t from = 0; from < order.size() && whole;) {
        size_t to = from + 1;
        while (to < order.size() && order[to]->type == order[from]->type)
            ++to;
        whole = insertRows(db, order.data() + from, qsizetype(to - from), &why, true);
        from = to;
    }
    if (whole) {
        if (!db.releaseSavepoint(&why))
            return fail(nullptr, why);
    } else {
        if (!db.rollbackToSavepoint(&why) || !db.releaseSavepoint(&why))
            return fail(nullptr, why);
        for (const auto& [from, to] : runs) {
            if (!db.savepoint(&why))
                return fail(order[from], why);
            if (insertRows(db, order.data() + from, qsizetype(to - from), &why)) {
                if (!db.releaseSavepoint(&why))
                    return fail(order[from], why);
            } else {
                if (!db.rollbackToSavepoint(&why) || !db.releaseSavepoint(&why))
                    return fail(order[from], why);
                for (size_t i = from; i < to; ++i)
                    if (!insertOne(*order[i]))
                        return fail(order[i], why);
            }
        }
    }
    // What goes beside the rows, under the ids they went in with. Tags are stored for every audio
    // read with its tags, so that no row left by an earlier audio of that id stays.
    const QDateTime measuredAt = QDateTime::currentDateTime();
    for (ImportRow& r : rows) {
        const ImportExtras& x = r.extras;
        if (x.loudness || x.cueIn) {
            LoudnessRow row =
                loudnessRowOf(r.server, r.id, x.loudness.value_or(audio::LoudnessFigures{}), measuredAt);
            if (!x.loudness) // cues alone: figures Null, as for silence, and not counted as measured
                row.measured.clear();
            row.seconds = x.lengthSeconds > 0 ? x.lengthSeconds : row.seconds;
            row.cueIn = x.cueIn;
            row.cueOut = x.cueOut;
            row.fromReplayGain = x.loudnessFromReplayGain;
            if (!LoudnessStore(db).storeLoudness(row, &why))
                return fail(&r, why);
        }
        if (x.tags &&
            !TagStore(db).storeTags(TagRow{r.server, r.id, x.tags->album, x.tags->year, x.tags->genre,
                                           x.tags->composer, x.tags->isrc, x.tags->label, x.tags->comment},
                                    &why))
            return fail(&r, why);
        if (r.type == GenreType::Music && !x.coverFile.isEmpty() &&
            !LibraryStore(db).replaceCover(r.id, x.coverFile, &why))
            return fail(&r, why);
    }
    if (!db.commit(&why))
        return fail(nullptr, why);
    return true;
}

} // namespace kelvaro
