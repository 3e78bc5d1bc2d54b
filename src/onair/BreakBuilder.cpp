/*
 * Fills the music list with breaks built from the station's format, weekly programme or hour
 * blocks. start() resets the state (keeping the artist clock) and loads the jingles, play-over
 * clips, genre rotation and artists. BuildBreak() first follows the programme, then finds playable
 * genres, falling back to random programming and then to any music genre of the station. It then
 * appends songs, play-over pairs, jingles and time rows while advancing a clock. The artist clock
 * in m_state is shared by the ArtistSeparation views made per call. Database trouble is signalled
 * only when it starts or stops.
 */
#include "BreakBuilder.h"

#include "base/Helpers.h"
#include "base/Logging.h"
#include "base/PathResolver.h"
#include "library/AudioPaths.h"
#include "library/GenreCatalog.h"
#include "library/LibraryModel.h"
#include "library/LibraryStore.h"
#include "station/Station.h"
#include "storage/ActivityLog.h"
#include "storage/LibraryDb.h"
#include "storage/StationLog.h"

namespace kelvaro {
namespace {

QString salida(const QDateTime& t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

QString tagOf(const QString& server, const QString& genre, const QString& id, int seconds,
              const QString& marker = QString())
{
    QStringList f{server, genre, id, QString::number(seconds)};
    if (!marker.isEmpty())
        f.append(marker);
    // Server "S1", genre "G", id "7" and 215 seconds give "S1^G^7^215"; a marker becomes a fifth
    // field.
    return f.join(QLatin1Char('^'));
}

bool sameBlock(const std::optional<HourBlock>& a, const std::optional<HourBlock>& b)
{
    // Two absent blocks are the same block; two present ones are compared by their line() text.
    return a.has_value() == b.has_value() && (!a || a->line() == b->line());
}

int wholeField(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Text that is not a number gives 0, and negative numbers clamp to 0.
    return ok ? qMax(0, n) : 0;
}

} // namespace

BreakBuilder::BreakBuilder(Station& station, MusicList& list, RandomSource& random, QObject* parent)
    : QObject(parent), m_station(station), m_list(list), m_random(random)
{
}

BreakBuilder::~BreakBuilder() = default;

void BreakBuilder::setMusicLog(PlayHistory* history, const QString& userId)
{
    m_history = history;
    m_userId = userId;
}

QDateTime BreakBuilder::now() const
{
    return m_station.clock().now();
}

int BreakBuilder::programType() const
{
    const int t = toWhole(m_station.settings.MusicProgramType);
    // Any other setting value programs at random (0).
    return t == 1 || t == 2 ? t : 0;
}

clsSrv* BreakBuilder::mainServer() const
{
    return m_station.Biblio ? m_station.Biblio->Item(m_station.servers.MainServer.Code) : nullptr;
}

void BreakBuilder::start()
{
    // The artist clock outlives the reset, so the separation holds across a restart of the
    // builder.
    const QHash<QString, QDateTime> keep = m_state.ArtistClock;
    m_state = BreakState();
    m_state.ArtistClock = keep;
    m_programType = programType();
    m_state.ProgrammingMode = m_programType;
    m_state.BlockRecheck = m_programType;
    m_jingleGenre.clear();
    // Cleared so that followProgramme() looks the block up at the first break.
    m_blockLooked = false;
    useJingleSettings(m_station.settings.IdentGenre, toWhole(m_station.settings.IdentEverySongs),
                      m_station.settings.JinglesPerIdent);
    LoadJingleList(m_station.settings.PlayOverGenre, m_state.PlayOverList);
    FillVGens();
    LoadMusik();
}

void BreakBuilder::useJingleSettings(const QString& genre, int every, int count)
{
    // The countdown restarts only when the interval changes or has run out, so a new block with
    // the same interval keeps counting.
    if (every != m_identEvery || m_untilIdent <= 0) {
        m_identEvery = qMax(0, every);
        m_untilIdent = m_identEvery;
    }
    m_jinglesPerIdent = qMax(0, count);
    const QString code = genre.trimmed();
    // The jingles are reloaded only when the genre code changes.
    if (code != m_jingleGenre) {
        m_jingleGenre = code;
        if (!LoadJingleList(code, m_state.JingleList))
            m_state.JingleList.clear(); // never jingles of another genre under this one's code
    }
}

void BreakBuilder::setFormatLabel(const QString& label)
{
    if (label == m_formatLabel)
        return;
    m_formatLabel = label;
    Q_EMIT formatLabelChanged(label);
}

void BreakBuilder::applyRandom()
{
    // FormatIndex 0 means random; BuildBreak() falls back to random only when it is not 0.
    m_state.FormatIndex = 0;
    setFormatLabel(QStringLiteral("F m t : Random"));
    m_state.GenreList.clear();
    clGeneros catalogue;
    ReadDamage damage;
    catalogue.CargarGeneros(m_station.folder().catalogueFile(m_station.servers.MainServer.Code), &damage);
    m_station.noteDamage(damage);
    for (const clEstrucGenero& g : catalogue)
        if (g.bTipo == quint8(GenreType::Music))
            m_state.GenreList.append(g.sNombre);
    // -1 makes the rotation start again from its first genre.
    m_state.RotationIndex = -1;
}

void BreakBuilder::FillVGens()
{
    const Settings& s = m_station.settings;
    const QDateTime at = now();
    switch (m_state.ProgrammingMode) {
    case 1: {
        m_programmeDay = at.date();
        m_state.TimeRowsAllowed = true;
        useJingleSettings(s.IdentGenre, toWhole(s.IdentEverySongs), s.JinglesPerIdent);
        QStringList days;
        ReadDamage damage;
        LoadPrgDia(m_station.folder().weeklyFile(), days, &damage);
        m_station.noteDamage(damage);
        const int day = weekdayIndex(at.date());
        const QString entry = days.value(day);
        // An empty day, "Random" or a format that is not found falls through to random
        // programming.
        if (!entry.isEmpty() && entry != QLatin1String("Random") && SetEstilo(entry)) {
            const Texts texts = m_station.texts();
            // A day index below 5 is labelled with the Monday-to-Friday text, any other with the
            // weekend text.
            setFormatLabel(QStringLiteral("[") + texts(day < 5 ? TextId::MondayToFriday : TextId::Weekend) +
                           QStringLiteral("] ") + entry);
            return;
        }
        break;
    }
    case 2: {
        QStringList lines;
        ReadDamage damage;
        LoadBloques(m_station.folder().blocksFile(), lines, &damage);
        m_station.noteDamage(damage);
        m_state.CurrentBlock = blockAt(parseBlocks(lines), at.time());
        // Set even when no block is in force, so followProgramme() can tell "no block" from "not
        // looked yet".
        m_blockLooked = true;
        if (const std::optional<HourBlock>& b = m_state.CurrentBlock) {
            // The block in force governs the jingles and the spoken time, whatever its format.
            useJingleSettings(b->Categoria, wholeField(b->Cada), wholeField(b->Cantidad));
            m_state.TimeRowsAllowed = b->InsHr;
            // The label names the block's format before it is looked up; if the format is not
            // found, applyRandom() replaces the label.
            if (b->Fmt != QLatin1String("Random")) {
                setFormatLabel(QStringLiteral("F m t : ") + b->span() + QStringLiteral(" / ") + b->Fmt);
                if (SetEstilo(b->Fmt))
                    return;
            }
            applyRandom();
            return;
        }
        useJingleSettings(s.IdentGenre, toWhole(s.IdentEverySongs), s.JinglesPerIdent);
        break;
    }
    default:
        useJingleSettings(s.IdentGenre, toWhole(s.IdentEverySongs), s.JinglesPerIdent);
        break;
    }
    // Reached only when no format was applied.
    m_state.TimeRowsAllowed = true;
    applyRandom();
}

bool BreakBuilder::SetEstilo(const QString& name)
{
    QList<FmtRec> formats;
    ReadDamage damage;
    LoadFmts(m_station.folder().formatFile(m_station.settings.MainServerCode), formats, &damage);
    m_station.noteDamage(damage);
    for (int p = 0; p < formats.size(); ++p) {
        if (formats[p].sNombre != name)
            continue;
        // The index is kept one-based so that 0 stays free for random.
        m_state.FormatIndex = p + 1;
        m_state.GenreList = formats[p].rotation();
        m_state.RotationIndex = -1;
        return true;
    }
    // An unknown name leaves one empty genre name, which GenreCodesOf() drops, so the break finds
    // no source and falls back.
    m_state.GenreList = QStringList{QString()};
    m_state.RotationIndex = -1;
    return false;
}

bool BreakBuilder::chooseFormat(const QString& name)
{
    QList<FmtRec> formats;
    ReadDamage damage;
    LoadFmts(m_station.folder().formatFile(m_station.settings.MainServerCode), formats, &damage);
    m_station.noteDamage(damage);
    // The name is checked first, so an unknown format changes nothing.
    if (!findFormat(formats, name))
        return false;
    SetEstilo(name);
    setFormatLabel(QStringLiteral("F m t : ") + name);
    LoadMusik();
    return true;
}

void BreakBuilder::SetRandom()
{
    m_state.ProgrammingMode = 0;
    FillVGens();
    LoadMusik();
}

void BreakBuilder::followProgramme()
{
    if (m_programType == 2) {
        QStringList lines;
        ReadDamage damage;
        LoadBloques(m_station.folder().blocksFile(), lines, &damage);
        m_station.noteDamage(damage);
        const std::optional<HourBlock> block = blockAt(parseBlocks(lines), now().time());
        // On a change of block, mode 2 is forced again and the operator's choice gives way to the
        // new block.
        if (m_blockLooked && sameBlock(block, m_state.CurrentBlock))
            return; // the same block: what is in force (the operator's choice too) holds
        m_state.ProgrammingMode = 2;
    } else if (m_programType == 1) {
        // The weekly programme is reloaded once per day.
        if (m_programmeDay == now().date())
            return;
        m_state.ProgrammingMode = 1;
    } else {
        return;
    }
    FillVGens();
    LoadMusik();
}

QStringList BreakBuilder::GenreCodesOf(QStringList& genreList) const
{
    clGeneros catalogue;
    ReadDamage damage;
    catalogue.CargarGeneros(m_station.folder().catalogueFile(m_station.servers.MainServer.Code), &damage);
    m_station.noteDamage(damage);
    QHash<QString, QString> codeOf;
    for (const clEstrucGenero& g : catalogue)
        if (g.bTipo == quint8(GenreType::Music) && !codeOf.contains(g.sNombre))
            codeOf.insert(g.sNombre, g.CodGenero);
    QStringList found, codes;
    for (const QString& name : std::as_const(genreList)) {
        const auto it = codeOf.constFind(name);
        if (it == codeOf.constEnd())
            continue;
        found.append(name);
        codes.append(*it);
    }
    // Names without a code are dropped, so names and codes line up index by index.
    genreList = found;
    return codes;
}

bool BreakBuilder::fileThere(const clsSrv& server, const clsAudio& audio)
{
    // One file listing per server name, kept until BuildBreak() clears m_files.
    auto& files = m_files[server.SrvName];
    if (!files)
        files = std::make_shared<FolderFiles>(server.SrvPath);
    return staysInFolder(audio.Path) && files->contains(audio.Path);
}

QList<BreakBuilder::Source> BreakBuilder::playable(const QStringList& codes)
{
    QList<Source> usable;
    clsSrv* srv = mainServer();
    if (!srv)
        return usable;
    for (const QString& c : codes) {
        const clsGenre* g = srv->GensInSrv.Item(c);
        if (!g)
            continue;
        for (const clsAudio& a : g->AudiosInGen) {
            if (fileThere(*srv, a)) {
                // One source per genre with at least one file there; the first file found is
                // enough.
                usable.append({srv, c});
                break;
            }
        }
    }
    return usable;
}

QList<BreakBuilder::Source> BreakBuilder::anyPlayableMusic()
{
    QList<Source> usable;
    if (!m_station.Biblio)
        return usable;
    QList<clsSrv*> servers;
    // The main server comes first, so its genres lead the list.
    if (clsSrv* main = mainServer())
        servers.append(main);
    for (clsSrv& srv : *m_station.Biblio)
        if (&srv != mainServer())
            servers.append(&srv);
    for (clsSrv* srv : servers) {
        for (const clsGenre& g : srv->GensInSrv) {
            if (genreTypeOfCode(g.GenName) != GenreType::Music)
                continue;
            for (const clsAudio& a : g.AudiosInGen) {
                if (fileThere(*srv, a)) {
                    usable.append({srv, g.GenName});
                    break;
                }
            }
        }
    }
    return usable;
}

void BreakBuilder::fallingBack(const QString& cause, const QString& why)
{
    // Each cause is said only once for the life of the builder.
    if (m_fallbacksSaid.contains(cause))
        return;
    m_fallbacksSaid.insert(cause);
    qCWarning(lcOnAir).noquote() << why;
    StationLog(m_station.folder()).write(QStringLiteral("kelvaro on air"), why, now());
}

int BreakBuilder::NextGenreIndex(int u)
{
    if (u < 0)
        return 0;
    // Mode 0: any index from 0 to u alike, and qMin keeps it at u.
    if (m_state.ProgrammingMode == 0)
        return qMin(u, int(m_random.next() * (u + 1))); // any of them, the first too
    if (m_state.ProgrammingMode == 1 || m_state.ProgrammingMode == 2) {
        // With u 2 the rotation goes -1 to 0, 0 to 1, then 1 to 2 and resets to -1, so the next
        // call gives 0 again.
        int index = ++m_state.RotationIndex;
        if (index > u)
            index = 0; // the list got shorter since
        m_state.RotationIndex = index >= u ? -1 : index;
        return index;
    }
    return 0;
}

ArtistSeparation BreakBuilder::separation()
{
    return ArtistSeparation(m_state.ArtistClock, m_station.settings.RepeatAfterMinutes);
}

bool BreakBuilder::IsRecentArtist(const QString& artist, const QDateTime& at)
{
    // take() books the artist at at when it is free, so this call both checks and records.
    return !separation().take(artist, at);
}

void BreakBuilder::recordPlayed(const QString& artist, const QDateTime& at)
{
    separation().recordPlayed(artist, at);
}

bool BreakBuilder::AddSongRow(const clsAudio& audio, QDateTime& clock, const QString& genre,
                              const QString& server, bool checkRepeat, int position)
{
    if (checkRepeat && IsRecentArtist(audio.Artist, clock))
        return false;
    MusicRow r;
    r.kind = MusicRowKind::Song;
    r.Artista = audio.Artist;
    r.Tema = audio.Title;
    r.Salida = salida(clock);
    r.icon = QStringLiteral("audio");
    r.RowTag = tagOf(server, genre, audio.Id, audio.Seconds);
    // Position 0 appends, so a row cannot be inserted at the very front this way.
    if (position > 0)
        m_list.insert(position, r);
    else
        m_list.append(r);
    // A negative length never moves the clock back.
    clock = clock.addSecs(qMax(0, audio.Seconds));
    return true;
}

QString BreakBuilder::playOverName(const QString& playOverFile) const
{
    for (const ClipRecord& c : m_state.PlayOverList)
        if (c.NomFisico == playOverFile)
            return c.Nombre;
    // Without a clip of that file name, the file name itself is shown.
    return playOverFile;
}

bool BreakBuilder::AddPlayOverPair(const clsAudio& audio, QDateTime& clock, const QString& server,
                                   const QString& genre, bool checkRepeat)
{
    if (checkRepeat && IsRecentArtist(audio.Artist, clock))
        return false;
    MusicRow marker;
    marker.kind = MusicRowKind::PlayOverMarker;
    marker.Artista = playOverName(audio.PlayOver);
    marker.Tema = RowTag::kPlayOver;
    marker.Salida = salida(clock);
    marker.icon = QStringLiteral("attach3");
    marker.RowTag = tagOf(server, genre, audio.Id, 3, RowTag::kPlayOver);
    marker.indent = 1;
    m_list.append(marker);
    clock = clock.addSecs(3);
    MusicRow song;
    song.kind = MusicRowKind::Song;
    song.Artista = audio.Artist;
    song.Tema = audio.Title;
    song.Salida = salida(clock);
    song.icon = QStringLiteral("audio");
    song.RowTag = tagOf(server, genre, audio.Id, audio.Seconds, RowTag::kPlayOver);
    song.indent = 1;
    m_list.append(song);
    clock = clock.addSecs(qMax(0, audio.Seconds));
    return true;
}

void BreakBuilder::countIdentification(QDateTime& clock, const QString& server)
{
    if (m_identEvery <= 0)
        return;
    --m_untilIdent;
    // A refused draw counts too; still, one identification at most between two songs.
    if (m_untilIdent > 0 || !m_songSinceIdent)
        return;
    addJingles(clock, server);
    m_untilIdent = m_identEvery;
    m_songSinceIdent = false;
}

void BreakBuilder::addJingles(QDateTime& clock, const QString& server)
{
    const QList<ClipRecord>& jingles = m_state.JingleList;
    if (jingles.isEmpty())
        return;
    for (int j = 0; j < m_jinglesPerIdent; ++j) {
        // The qMin keeps the draw inside the list even if next() reached 1.
        const ClipRecord& c = jingles[qMin(int(jingles.size()) - 1, int(m_random.next() * jingles.size()))];
        MusicRow r;
        r.kind = MusicRowKind::Jingle;
        r.Artista = c.Nombre;
        r.Tema = QStringLiteral("Jingles");
        r.Salida = salida(clock);
        r.icon = QStringLiteral("mic");
        r.RowTag = tagOf(server, m_jingleGenre, c.Id, c.Duracion, RowTag::kIdentify);
        m_list.append(r);
        clock = clock.addSecs(qMax(0, c.Duracion));
    }
}

void BreakBuilder::addTimeRow(QDateTime& clock)
{
    // The clock moves 3 seconds before the time row's start time is taken.
    clock = clock.addSecs(3);
    MusicRow r;
    r.kind = MusicRowKind::Time;
    r.Artista = m_station.texts()(TextId::ExactTime);
    r.Salida = salida(clock);
    r.icon = QStringLiteral("clock");
    r.RowTag = RowTag::kTimeTag;
    m_list.append(r);
}

void BreakBuilder::failed()
{
    // The text holds '/'-separated parts: the first three become the message lines and the fourth
    // the title.
    const QStringList parts = m_station.texts()(TextId::BreakCannotBeBuilt).split(QLatin1Char('/'));
    const QString text = parts.mid(0, 3).join(QLatin1Char('\n'));
    const QString title = parts.value(3).trimmed();
    const QString server = m_station.servers.MainServer.Code;
    qCWarning(lcOnAir).noquote() << "no music break could be built: no song in any music genre"
                                 << (server.isEmpty() ? QStringLiteral("(the library has no server)")
                                                      : QStringLiteral("of server ") + server);
    Q_EMIT notice(title, text);
}

bool BreakBuilder::BuildBreak(int minutes)
{
    const Settings& s = m_station.settings;
    // The music log is written before each break is built, and only when AuditMusic is 1.
    if (m_history && toWhole(s.AuditMusic) == 1) {
        QString error;
        if (!m_history->WriteMusicLog(ActivityLog(m_station.folder()), m_userId, now().date(), &error))
            qCWarning(lcOnAir).noquote() << "the music log cannot be written:" << error;
    }
    followProgramme();
    m_files.clear(); // files come and go between breaks
    QList<Source> sources = playable(GenreCodesOf(m_state.GenreList));
    // The first fallback applies only when a named format was in force; random programming without
    // sources goes straight to any music of the station.
    if (sources.isEmpty() && m_state.FormatIndex != 0) {
        fallingBack(QStringLiteral("format ") + m_formatLabel,
                    QStringLiteral("no song of the format in force (%1) can be played (its genres are empty, "
                                   "their rows damaged or their files missing): random programming")
                        .arg(m_formatLabel.trimmed()));
        applyRandom();
        sources = playable(GenreCodesOf(m_state.GenreList));
        LoadMusik();
    }
    if (sources.isEmpty()) {
        sources = anyPlayableMusic();
        if (!sources.isEmpty())
            fallingBack(
                QStringLiteral("station"),
                QStringLiteral("no music genre of the main server %1 has a song that can be played: the "
                               "music comes from every playable music genre of the station")
                    .arg(m_station.servers.MainServer.Code.trimmed()));
    }
    if (sources.isEmpty()) {
        failed();
        return false;
    }
    const QString jingleServer = mainServer()
                                     ? mainServer()->SrvName
                                     : sources.first().server->SrvName; // jingles are the main server's
    const int timeEvery = toWhole(s.TimeAnnounceMinutes) * 60;
    QDateTime clock = now();
    // Clamped to 1 to 1440 minutes, in seconds: 30 gives 1800.
    qint64 remaining = qint64(qBound(1, minutes, 24 * 60)) * 60;
    int songs = 0;
    int relaxed = 0;
    int passes = 0;
    m_list.beginBatch();
    // Every genre of sources has a playable song, so every pass adds one.
    while (remaining > 2 && songs < kMaxSongsPerBreak && passes++ < 4 * kMaxSongsPerBreak) {
        const Source from = sources.value(NextGenreIndex(int(sources.size()) - 1));
        const QString genreCode = from.code;
        const QString server = from.server->SrvName;
        const clsGenre* genre = from.server->GensInSrv.Item(genreCode);
        const int c = genre ? genre->AudiosInGen.Count() : 0;
        if (c == 0)
            continue; // cannot be: playable looked
        const auto candidate = [&](int index) {
            // AudiosInGen items are numbered from 1, so index 0 is item 1.
            const clsAudio* a = genre->AudiosInGen.Item(index + 1);
            return ArtistSeparation::Candidate{a->Artist, fileThere(*from.server, *a), a->PlayOver.isEmpty()};
        };
        // choose() already books the artist at clock, so the rows below are added without checking
        // the repeat again.
        const ArtistSeparation::Choice choice = separation().choose(c, candidate, clock, m_random);
        if (choice.index < 0)
            continue;
        const clsAudio* taken = genre->AudiosInGen.Item(choice.index + 1);
        if (taken->PlayOver.isEmpty())
            AddSongRow(*taken, clock, genreCode, server, false, 0);
        else
            AddPlayOverPair(*taken, clock, server, genreCode, false);
        const bool refused = choice.refused;
        if (choice.relaxed)
            ++relaxed;
        m_songSinceIdent = true;
        // The identification counts songs, and a refused draw before a song as one more; a
        // play-over pair does not count.
        if (taken->PlayOver.isEmpty()) {
            if (refused)
                countIdentification(clock, jingleServer);
            countIdentification(clock, jingleServer);
        }
        ++songs;
        // Each song takes at least one second off, so songs of length 0 cannot keep the loop
        // going.
        remaining -= qMax(1, taken->Seconds);
        // Time rows appear only in modes 1 and 2; TimeTally lives in m_state, so it carries over
        // from break to break until start().
        if (m_state.ProgrammingMode != 0 && m_state.TimeRowsAllowed && timeEvery > 0) {
            m_state.TimeTally += qMax(0, taken->Seconds);
            if (m_state.TimeTally >= timeEvery) {
                addTimeRow(clock);
                m_state.TimeTally = 0;
            }
        }
    }
    m_list.endBatch();
    if (relaxed > 0) {
        // m_relaxedDraws adds up across breaks.
        m_relaxedDraws += relaxed;
        qCInfo(lcOnAir).noquote() << "relaxed draws:" << relaxed << "of" << songs
                                  << "songs had no artist free of the repeat rule";
    }
    return true;
}

void BreakBuilder::LoadMusik()
{
    QStringList genres = m_state.GenreList;
    const QStringList codes = GenreCodesOf(genres);
    const FolderFiles files(m_station.folder().serverFolder(m_station.servers.MainServer.Path));
    LibraryDb db(m_station.folder(), m_station.config());
    QString error;
    QHash<QString, QDateTime> artists;
    QSet<QString> taken; // artists as the rows spell them, once one of their files was found
    bool any = false;
    const bool read = db.open(&error) && LibraryStore(db).readArtistsOfGenres(
                                             codes, m_station.servers.MainServer.Code,
                                             [&](const QString& artist, const QString& file) {
                                                 any = true;
                                                 // Only the first spelling of an artist whose file is
                                                 // in the folder is taken; the lower-case key keeps
                                                 // the time the clock already had.
                                                 if (taken.contains(artist) || !files.contains(file))
                                                     return;
                                                 taken.insert(artist);
                                                 const QString key = artist.toLower();
                                                 if (artists.constFind(key) == artists.constEnd())
                                                     artists.insert(key, m_state.ArtistClock.value(key));
                                             },
                                             &error);
    databaseRead(read, error);
    if (!read) {
        qCWarning(lcOnAir).noquote() << "the artists of the genres in force cannot be read:" << error;
        return;
    }
    // When the genres gave no rows at all, the old clock is kept; otherwise it holds only artists
    // with a file there, with their times.
    if (any)
        m_state.ArtistClock = std::move(artists);
}

bool BreakBuilder::LoadJingleList(const QString& genre, QList<ClipRecord>& list)
{
    const QString code = genre.trimmed();
    // No genre code empties the list and counts as success.
    if (code.isEmpty()) {
        list.clear();
        return true;
    }
    const std::optional<GenreType> type = genreTypeOfCode(code);
    LibraryDb db(m_station.folder(), m_station.config());
    QString error;
    std::optional<QList<StoredClip>> rows;
    if (db.open(&error))
        rows = LibraryStore(db).selectPlayOverClips(type.value_or(GenreType::Jingle), code, &error);
    databaseRead(rows.has_value(), error);
    if (!rows) {
        qCWarning(lcOnAir).noquote() << "the clips of genre" << code << "cannot be read:" << error;
        return false;
    }
    list.clear();
    ReadDamage damage;
    for (const StoredClip& c : *rows) {
        // A row without its id or file name cannot be played: named, and left out.
        if (!c.Id || c.Id->isEmpty() || !c.NomFisico || c.NomFisico->isEmpty()) {
            damage.passedOver(
                QStringLiteral("table %1 of %2")
                    .arg(LibraryStore::tableOf(type.value_or(GenreType::Jingle)), db.connectionText()),
                QStringLiteral("row %1").arg(c.Id.value_or(QStringLiteral("without Id"))),
                QStringLiteral("its Id or NomFisico is Null (row passed over)"));
            continue;
        }
        list.append(ClipRecord{*c.Id, c.Nombre.value_or(QString()), c.Descripcion.value_or(QString()),
                               c.Duracion.value_or(0), *c.NomFisico});
    }
    m_station.noteDamage(damage);
    return true;
}

void BreakBuilder::databaseRead(bool ok, const QString& error)
{
    const QString problem = ok ? QString() : (error.isEmpty() ? QStringLiteral("?") : error);
    // The signal goes out only when the database starts or stops failing.
    if (problem.isEmpty() == m_databaseProblem.isEmpty())
        return; // still answering, or still not: said already
    m_databaseProblem = problem;
    Q_EMIT databaseProblemChanged(problem);
}

} // namespace kelvaro
