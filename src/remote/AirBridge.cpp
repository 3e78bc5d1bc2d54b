/*
 * Turns the on-air players' signals into AirSnapshot values emitted through changed. attach
 * connects to the current music and commercial playouts and drops the connections of earlier ones.
 * Their signals update the current item and the counters, and mark kinds of change through note.
 * note gathers bursts behind a zero-interval single-shot timer, so they lead to one publish, which
 * builds a full snapshot and clears the mask. A one-second timer adds dead air and underruns from
 * the audio engine, recounts the library every minute and publishes. A 100 ms timer emits meter
 * levels, but only while listeners are registered.
 */
#include "AirBridge.h"

#include "audio/AudioEngine.h"
#include "audio/QDX.h"
#include "audio/realtime/EngineRate.h"
#include "base/Helpers.h"
#include "library/LibraryModel.h"
#include "onair/CommercialPlayout.h"
#include "onair/MusicPlayout.h"
#include "onair/OnAirDesk.h"
#include "onair/OnAirRuntime.h"
#include "onair/OnAirSession.h"
#include "station/Station.h"
#include "storage/GenreType.h"
#include "stream/AirStream.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>

namespace kelvaro {

// Monotonic milliseconds, independent of the station clock; used for sample times and the library
// recount interval.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

constexpr int kFiguresMs = 1000;
constexpr int kLevelsMs = 100;
constexpr qint64 kLibraryEveryMs = 60 * 1000;

// A time tag is checked first, so it wins over any Tema value; then the play-over marker and the
// Jingles theme, else a song.
QString rowKind(const MusicRow& row)
{
    if (row.tag().isTime())
        return QStringLiteral("time");
    if (row.Tema == RowTag::kPlayOver)
        return QStringLiteral("playover");
    if (row.Tema == QLatin1String("Jingles"))
        return QStringLiteral("jingle");
    return QStringLiteral("song");
}

// Length and position of what a player's main voice plays, in seconds; false when unknown.
bool voiceFigures(const audio::QDX* qdx, double* length, double* position, bool* playing)
{
    // No figures for a missing, uninitialised or halted player.
    if (!qdx || !qdx->isInitialised() || qdx->Halted())
        return false;
    const qint64 bps = qdx->BytesPerSecond();
    // Guards the division: e.g. 176400 bytes per second and 52920000 length bytes give 300 s.
    if (bps <= 0 || qdx->LengthBytes() <= 0)
        return false;
    *length = double(qdx->LengthBytes()) / double(bps);
    *position = double(qdx->PositionBytes()) / double(bps);
    *playing = qdx->Playing();
    return true;
}

} // namespace

AirBridge::AirBridge(OnAirRuntime& onAir, QObject* parent) : QObject(parent), m_onAir(onAir)
{
    // Registration lets AirSnapshot travel through queued connections.
    qRegisterMetaType<kelvaro::AirSnapshot>();
    // Zero-interval single shot: every note made in one pass of the event loop ends in a single
    // publish.
    m_publishSoon.setSingleShot(true);
    m_publishSoon.setInterval(0);
    connect(&m_publishSoon, &QTimer::timeout, this, &AirBridge::publish);
    m_figures.setInterval(kFiguresMs);
    connect(&m_figures, &QTimer::timeout, this, &AirBridge::sampleFigures);
    m_figures.start();
    m_levels.setInterval(kLevelsMs);
    connect(&m_levels, &QTimer::timeout, this, &AirBridge::sampleLevels);
    m_levels.start();
}

AirBridge::~AirBridge() = default;

void AirBridge::followSession(OnAirSession& session)
{
    // Attaches once; unlike followDesk, nothing here re-attaches if the session's players change.
    attach(&session.music(), &session.commercials());
}

void AirBridge::followDesk(OnAirDesk& desk)
{
    m_desk = &desk;
    // The desk can replace its players; each replacement re-attaches to the current pair.
    connect(&desk, &OnAirDesk::playersChanged, this, [this] {
        if (m_desk)
            attach(m_desk->music(), m_desk->commercials());
    });
    attach(desk.music(), desk.commercials());
}

QuickPlay* AirBridge::quickPlay() const
{
    // Null when no desk is followed, or when the desk has not made one.
    return m_desk ? m_desk->quickPlayIfMade() : nullptr;
}

void AirBridge::attach(MusicPlayout* music, CommercialPlayout* commercials)
{
    // The same pair again keeps its connections, but still runs the catch-up and the full note
    // below.
    if (music != m_music || commercials != m_commercials) {
        // Old connections are dropped, so signals from replaced players no longer reach the
        // bridge.
        for (const QMetaObject::Connection& c : std::as_const(m_playerConnections))
            disconnect(c);
        m_playerConnections.clear();
        m_music = music;
        m_commercials = commercials;
        auto& c = m_playerConnections;
        if (music) {
            c << connect(music, &MusicPlayout::rowStarted, this, &AirBridge::musicStarted);
            c << connect(music, &MusicPlayout::rowEnded, this, &AirBridge::musicEnded);
            c << connect(music, &MusicPlayout::onAirChanged, this, [this] { note(AirChange::Mode); });
            c << connect(music, &MusicPlayout::controlsChanged, this, [this] { note(AirChange::Mode); });
            const MusicList* list = &music->list();
            // Every kind of list change marks the queue as changed.
            const auto queue = [this] { note(AirChange::Queue); };
            c << connect(list, &MusicList::rowsInserted, this, queue);
            c << connect(list, &MusicList::rowsRemoved, this, queue);
            c << connect(list, &MusicList::rowsMoved, this, queue);
            c << connect(list, &MusicList::rowChanged, this, queue);
            c << connect(list, &MusicList::reset, this, queue);
        }
        if (commercials) {
            c << connect(commercials, &CommercialPlayout::itemStarted, this, &AirBridge::commercialStarted);
            c << connect(commercials, &CommercialPlayout::itemEnded, this, &AirBridge::commercialEnded);
            c << connect(commercials, &CommercialPlayout::breakStarted, this, [this] {
                // A started break counts as aired; missed breaks are counted separately below.
                ++m_breaksAired;
                note(AirChange::Break | AirChange::Schedule);
            });
            c << connect(commercials, &CommercialPlayout::breakEnded, this,
                         [this] { note(AirChange::Break | AirChange::Schedule); });
            c << connect(commercials, &CommercialPlayout::breakMissed, this, [this] {
                ++m_breaksMissed;
                note(AirChange::Schedule);
            });
            c << connect(commercials, &CommercialPlayout::stateChanged, this,
                         [this] { note(AirChange::Mode | AirChange::Schedule); });
            c << connect(commercials, &CommercialPlayout::scheduleLoaded, this,
                         [this] { note(AirChange::Schedule); });
            c << connect(commercials, &CommercialPlayout::currentRowChanged, this,
                         [this] { note(AirChange::Schedule); });
        }
    }
    // Players opened before the bridge followed them: the row on air as the list shows it.
    if (!m_hasItem && m_music && m_onAir.Aire2OnAir && m_music->onAirRow() > 0) {
        const MusicRow& row = m_music->list().row(m_music->onAirRow());
        AirItem item;
        item.kind = rowKind(row);
        item.artist = row.Artista;
        // Only songs carry a title; for the other kinds Tema holds the marker that rowKind
        // matched.
        item.title = item.kind == QLatin1String("song") ? row.Tema : QString();
        item.server = row.tag().server();
        item.genre = row.tag().genre();
        item.id = row.tag().id();
        item.started = m_onAir.station().clock().now();
        itemStarted(item);
    }
    // Always marks mode, queue and schedule, so listeners rebuild everything after any attach.
    note(AirChange::Mode | AirChange::Queue | AirChange::Schedule);
}

void AirBridge::musicStarted(const AiredItem& aired)
{
    AirItem item;
    item.kind = airKindName(aired.kind);
    item.artist = aired.artist;
    item.title = aired.title;
    item.server = aired.server;
    item.genre = aired.genre;
    item.id = aired.id;
    item.file = aired.file;
    item.started = aired.started;
    const Station& station = m_onAir.station();
    // Covers are looked up only for songs, and only when the station has a library.
    if (aired.kind == AirKind::Song && station.Biblio) {
        if (const clsAudio* audio = station.Biblio->findAudio(aired.server, aired.genre, aired.id))
            item.cover = audio->Cover;
    }
    if (m_music) {
        double length = -1, position = -1;
        bool playing = false;
        // A song takes its length from the player; when the player gives no figures, every kind
        // except Time falls back to the library seconds of the on-air row.
        if (aired.kind == AirKind::Song && voiceFigures(m_music->player(), &length, &position, &playing))
            item.length = length;
        else if (aired.kind != AirKind::Time) {
            // The file not yet described: the length the library gives the row.
            const int row = m_music->onAirRow();
            bool ok = false;
            const int seconds = row > 0 ? m_music->list().row(row).tag().seconds(&ok) : 0;
            if (ok && seconds > 0)
                item.length = seconds;
        }
    }
    // Silence counts nothing.
    switch (aired.kind) {
    case AirKind::Song:
        ++m_songs;
        break;
    case AirKind::Jingle:
        ++m_jingles;
        break;
    case AirKind::PlayOver:
        ++m_playOvers;
        break;
    case AirKind::Time:
        ++m_times;
        break;
    case AirKind::Silence:
        break;
    }
    itemStarted(item);
}

void AirBridge::musicEnded(const AiredItem& aired)
{
    // Ends the current item only when kind, start and file all match, so a late end for an item
    // already replaced by a newer one is ignored.
    if (m_hasItem && m_item.kind == airKindName(aired.kind) && m_item.started == aired.started &&
        m_item.file == aired.file)
        itemEnded(m_item.serial);
}

void AirBridge::commercialStarted(const AsRunItem& spot)
{
    AirItem item;
    item.kind = AsRunItem::kindName(spot.kind);
    item.artist = spot.artist;
    item.title = spot.title;
    item.server = spot.server;
    item.genre = spot.genre;
    item.id = spot.id;
    item.block = spot.block;
    item.file = spot.file;
    item.started = spot.start;
    double length = -1, position = -1;
    bool playing = false;
    if (m_commercials && voiceFigures(&m_commercials->player(), &length, &position, &playing))
        item.length = length;
    ++m_spots;
    itemStarted(item);
}

void AirBridge::commercialEnded(const AsRunItem& spot)
{
    // Same matching as musicEnded, but only while the current item's kind is commercial.
    if (m_hasItem && m_item.kind == QLatin1String("commercial") && m_item.started == spot.start &&
        m_item.file == spot.file)
        itemEnded(m_item.serial);
}

void AirBridge::itemStarted(const AirItem& started)
{
    m_item = started;
    // Each start gets a fresh serial; itemEnded compares it to ignore ends of earlier items.
    m_item.serial = ++m_serial;
    m_hasItem = true;
    m_lastItemStart = started.started;
    note(AirChange::Item);
}

void AirBridge::itemEnded(quint64 serial)
{
    if (serial != m_item.serial)
        return;
    m_hasItem = false;
    note(AirChange::Item);
}

quint64 AirBridge::highestUid() const
{
    // A running maximum kept in the member: it never falls, even after rows with high uids are
    // removed.
    if (m_music)
        for (const MusicRow& row : m_music->list().rows())
            m_highestUid = qMax(m_highestUid, row.uid);
    return m_highestUid;
}

void AirBridge::note(int changes)
{
    // Bits add up until the next publish; a running timer is left alone.
    m_pending |= changes;
    if (!m_publishSoon.isActive())
        m_publishSoon.start();
}

void AirBridge::publishNow()
{
    // The library is counted first if it never has been, then the snapshot goes out at once and
    // the queued publish is cancelled.
    if (m_libraryCountedMs < 0) {
        m_libraryCountedMs = steadyMs();
        countLibrary();
    }
    m_publishSoon.stop();
    publish();
}

void AirBridge::publish()
{
    // The mask is cleared before the snapshot is built, so notes made while listeners handle
    // changed go into the next publish.
    const int changes = std::exchange(m_pending, 0);
    Q_EMIT changed(snapshot(), changes);
}

void AirBridge::sampleProgress(AirSnapshot& s) const
{
    s.sampledMs = steadyMs();
    if (!s.hasItem)
        return;
    double length = -1, position = -1;
    bool playing = false;
    const audio::QDX* qdx = nullptr;
    // The player is chosen by kind; any other kind is timed from its start.
    if (s.item.kind == QLatin1String("song") && m_music)
        qdx = m_music->player();
    else if (s.item.kind == QLatin1String("commercial") && m_commercials)
        qdx = &m_commercials->player();
    if (qdx) {
        if (voiceFigures(qdx, &length, &position, &playing)) {
            s.item.length = length;
            s.position = position;
            s.playing = playing;
        }
        // When a player gives no figures, the item keeps its length and no wall-clock estimate is
        // used.
        return;
    }
    // Clips and the spoken time: the time since they started.
    if (s.item.started.isValid()) {
        // Elapsed time, at least 0 and capped at a known length: started 12.5 s ago with length 10
        // gives position 10.
        s.position = qMax<qint64>(0, s.item.started.msecsTo(m_onAir.station().clock().now())) / 1000.0;
        if (s.item.length >= 0)
            s.position = qMin(s.position, s.item.length);
        s.playing = true;
    }
}

AirSnapshot AirBridge::snapshot() const
{
    AirSnapshot s;
    const Station& station = m_onAir.station();
    s.at = station.clock().now();
    s.languageBase = station.LanguageBase;
    s.hasItem = m_hasItem;
    if (m_hasItem)
        s.item = m_item;
    sampleProgress(s);

    if (m_music) {
        const MusicList& list = m_music->list();
        const int onAir = m_music->onAirRow();
        s.queue.reserve(list.count());
        // Queue rows are numbered from 1 to count; position matches that numbering.
        for (int i = 1; i <= list.count(); ++i) {
            const MusicRow& row = list.row(i);
            QueueRow q;
            q.uid = row.uid;
            q.position = i;
            q.kind = rowKind(row);
            q.artist = row.Artista;
            q.title = q.kind == QLatin1String("song") ? row.Tema : QString();
            q.salida = row.Salida;
            bool ok = false;
            const int seconds = row.tag().seconds(&ok);
            // -1 when the row's tag gives no seconds.
            q.seconds = ok ? seconds : -1;
            q.onAir = i == onAir;
            m_highestUid = qMax(m_highestUid, row.uid);
            s.queue.append(q);
        }
        s.musicOpen = m_music->openState() == MusicPlayout::OpenState::Open;
        s.musicOnAir = m_onAir.Aire2OnAir;
        s.musicManual = m_music->ManualMode();
        s.talkOver = m_music->TalkOn();
    }
    if (m_commercials) {
        const CommercialPlayout& c = *m_commercials;
        // Open whenever a commercial playout is attached, whatever its state.
        s.commercialsOpen = true;
        s.commercialsOnAir = m_onAir.Aire1OnAir;
        s.commercialsManual = c.mode() == CommercialPlayout::Mode::Manual;
        switch (c.state()) {
        case CommercialPlayout::State::Idle:
            s.commercialsState = QStringLiteral("idle");
            break;
        case CommercialPlayout::State::WaitingForMusic:
            s.commercialsState = QStringLiteral("waiting-for-music");
            break;
        case CommercialPlayout::State::Playing:
            s.commercialsState = QStringLiteral("playing");
            break;
        }
        s.scheduleName = c.scheduleName();
        s.nextBlock = c.nextBlock();
        // No running block while idle, so no block is marked on-air then.
        s.runningBlock = c.state() != CommercialPlayout::State::Idle ? c.runningBlock() : QString();
        if (!s.nextBlock.isEmpty())
            s.nextBlockDue = s.at.addSecs(c.countdownSeconds());
        const QDate today = s.at.date();
        // Blocks listed before the next one are past. E.g. blocks 09:00, 10:00 and 11:00 with next
        // 10:00 and none running give past, next and coming. With no next block, every block not
        // on air is past.
        bool beforeNext = !s.nextBlock.isEmpty();
        const CommercialList& list = c.list();
        for (int i = 1; i <= list.count(); ++i) {
            const CommercialRow& row = list.row(i);
            if (row.isBlock()) {
                ScheduleBlock b;
                b.time = row.blockTime;
                // A due time is set only when the block time parses as HH:mm, dated today.
                const QTime t = QTime::fromString(row.blockTime, QStringLiteral("HH:mm"));
                if (t.isValid())
                    b.due = QDateTime(today, t);
                if (!s.runningBlock.isEmpty() && b.time == s.runningBlock)
                    b.status = QStringLiteral("on-air");
                else if (b.time == s.nextBlock) {
                    b.status = QStringLiteral("next");
                    beforeNext = false;
                } else if (s.nextBlock.isEmpty() || beforeNext)
                    b.status = QStringLiteral("past");
                else
                    b.status = QStringLiteral("coming");
                s.blocks.append(b);
            } else if (!s.blocks.isEmpty()) {
                s.blocks.last().commercials.append({row.name, row.seconds});
            }
        }
    }
    s.quickPlayOpen = quickPlay() != nullptr;

    // streamOn is the configured wish; the figures below come from the stream object when one
    // exists.
    s.streamOn = station.config().stream.on;
    if (const audio::AirStream* stream = m_onAir.stream()) {
        s.streamConnected = stream->connected();
        s.streamWhere = stream->where();
        s.streamConnections = stream->connections();
        s.streamOutages = stream->outages();
    }

    s.songs = m_songs;
    s.jingles = m_jingles;
    s.playOvers = m_playOvers;
    s.times = m_times;
    s.commercials = m_spots;
    s.breaksAired = m_breaksAired;
    s.breaksMissed = m_breaksMissed;
    s.deadAirSeconds = m_deadAirSeconds;
    s.underruns = m_underruns;
    s.lastItemStart = m_lastItemStart;
    // Moves the wall-clock start onto the steady scale: sampledMs minus the elapsed time. A start
    // in the future gives sampledMs itself.
    if (m_lastItemStart.isValid())
        s.lastItemStartMs = s.sampledMs - qMax<qint64>(0, m_lastItemStart.msecsTo(s.at));
    s.libraryMusic = m_library[0];
    s.libraryCommercials = m_library[1];
    s.libraryJingles = m_library[2];
    s.libraryOther = m_library[3];
    return s;
}

void AirBridge::sampleFigures()
{
    audio::AudioEngine* engine = nullptr;
    if (m_music && m_music->player())
        engine = m_music->player()->engine();
    if (!engine && m_commercials)
        engine = m_commercials->player().engine();
    if (engine) {
        const quint64 silent = engine->silentFrames();
        const quint64 underruns = engine->underruns();
        // A new engine becomes the baseline, so its counters are never diffed against the old
        // engine's.
        if (engine != m_engine) { // a new engine counts from its own start
            m_engine = engine;
            m_lastSilent = silent;
            m_lastUnderruns = underruns;
        }
        // Dead air counts only while either output is on air; silent frames divided by the engine
        // rate give seconds, so one rate's worth of frames adds 1 s.
        if (silent >= m_lastSilent && (m_onAir.Aire1OnAir || m_onAir.Aire2OnAir))
            m_deadAirSeconds += double(silent - m_lastSilent) / double(audio::kEngineRate);
        // A counter that went backwards adds nothing; the baseline is still reset below.
        if (underruns >= m_lastUnderruns)
            m_underruns += underruns - m_lastUnderruns;
        m_lastSilent = silent;
        m_lastUnderruns = underruns;
    }
    const qint64 now = steadyMs();
    // Recounts on the first tick and then at least 60 s apart.
    if (m_libraryCountedMs < 0 || now - m_libraryCountedMs >= kLibraryEveryMs) {
        m_libraryCountedMs = now;
        countLibrary();
    }
    // Publishes every second even with an empty mask, so progress and counters refresh; changes
    // may then be 0.
    publish();
}

void AirBridge::countLibrary()
{
    // Zeroed first, so a station without a library reports zeros.
    for (qint64& n : m_library)
        n = 0;
    const Station& station = m_onAir.station();
    if (!station.Biblio)
        return;
    for (const clsSrv& srv : *station.Biblio)
        for (const clsGenre& g : srv.GensInSrv)
            if (const std::optional<GenreType> type = genreTypeOfCode(g.GenName))
                m_library[int(*type)] += g.AudiosInGen.Count();
}

void AirBridge::sampleLevels()
{
    // No work while nobody listens; the count is read atomically.
    if (m_levelListeners.load() <= 0)
        return;
    int left = 0, right = 0;
    // Each channel takes the louder of the two players.
    const auto take = [&](const audio::QDX* qdx) {
        if (qdx && qdx->isInitialised()) {
            left = qMax(left, qdx->LevelLeft());
            right = qMax(right, qdx->LevelRight());
        }
    };
    if (m_music)
        take(m_music->player());
    if (m_commercials)
        take(&m_commercials->player());
    // Levels are scaled by 128 and capped at 1: 64 gives 0.5, 200 gives 1.0.
    Q_EMIT levels(qMin(1.0, left / 128.0), qMin(1.0, right / 128.0));
}

} // namespace kelvaro
