#include "MusicPlayout.h"

#include "AirLoudness.h"
#include "CommercialPlayout.h"
#include "OnAirRuntime.h"
#include "SilenceWatchdog.h"
#include "TimeAnnouncer.h"

#include "audio/MediaGraph.h"
#include "audio/QDX.h"
#include "base/Helpers.h"
#include "base/Logging.h"
#include "base/PathResolver.h"
#include "library/AudioPaths.h"
#include "library/LibraryModel.h"
#include "station/Station.h"
#include "storage/GenreType.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace kelvaro {
namespace {

// How often an automatic player with nothing left to play tries again to build a break.
constexpr qint64 kRetryEmptyMs = 10000;
// The waits for the end of what plays tick every 100 ms; when the end of a song followed by a
// clip, of a clip, of a time clip or of what fades out for a break comes before the next tick,
// the tick is moved onto the end: these are not crossfaded, and the next row starts as the sound
// ends instead of up to a whole tick later, which the air would hear as a gap.
constexpr int kMusicTickMs = 100;
// How long a file found missing is taken as missing without looking again.
constexpr qint64 kRecheckMissingMs = 5 * 60 * 1000;

enum class RowKind
{
    Song,
    Marker,
    Jingle,
    Time,
};

// What a row is, by the marks the list's rows carry: a time row by its tag, a marker or a jingle
// by its Tema.
RowKind kindOf(const MusicRow& row)
{
    if (row.tag().isTime())
        return RowKind::Time;
    if (row.Tema == RowTag::kPlayOver)
        return RowKind::Marker;
    if (row.Tema == QLatin1String("Jingles"))
        return RowKind::Jingle;
    return RowKind::Song;
}

// Hundredths of a decibel for a volume 0..100 (the clip players' scale).
long clipVolume(int volume)
{
    if (volume <= 0)
        return -10000;
    return std::lround(2000.0 * std::log10(double(qMin(volume, 100)) / 100.0));
}

QString kiloHertz(const QString& freq)
{
    bool ok = false;
    const double hz = freq.trimmed().toDouble(&ok);
    return ok ? QString::number(hz / 1000.0, 'g', 6) : freq;
}

} // namespace

QString airKindName(AirKind kind)
{
    switch (kind) {
    case AirKind::Song:
        return QStringLiteral("song");
    case AirKind::Jingle:
        return QStringLiteral("jingle");
    case AirKind::PlayOver:
        return QStringLiteral("playover");
    case AirKind::Time:
        return QStringLiteral("time");
    case AirKind::Silence:
        return QStringLiteral("silence");
    }
    return QString();
}

AsRunItem asRunItem(const AiredItem& aired)
{
    AsRunItem item;
    switch (aired.kind) {
    case AirKind::Song:
        item.kind = AsRunItem::Kind::Song;
        break;
    case AirKind::Jingle:
        item.kind = AsRunItem::Kind::Jingle;
        break;
    case AirKind::PlayOver:
        item.kind = AsRunItem::Kind::PlayOver;
        break;
    case AirKind::Time:
        item.kind = AsRunItem::Kind::Time;
        break;
    case AirKind::Silence:
        item.kind = AsRunItem::Kind::Silence;
        break;
    }
    item.start = aired.started;
    item.artist = aired.artist;
    item.title = aired.title;
    item.server = aired.server;
    item.genre = aired.genre;
    item.id = aired.id;
    item.file = aired.file;
    item.note = aired.note;
    return item;
}

MusicPlayout::MusicPlayout(OnAirRuntime& onAir, RandomSource& random, const QString& userId, QObject* parent)
    : QObject(parent), TmPlayer(QStringLiteral("TmPlayer"), 100, [this] { onPlayerTick(); }),
      tmChek(QStringLiteral("tmChek"), 100, [this] { onCheckTick(); }),
      TmFade(QStringLiteral("TmFade"), 100, [this] { onFadeTick(); }),
      tmInOut(QStringLiteral("tmInOut"), 1000, [this] { onIntroTick(); }),
      tmStop(QStringLiteral("tmStop"), 100, [this] { onStopTick(); }),
      tmHabla(QStringLiteral("tmHabla"), 100, [this] { onTalkTick(); }),
      tmPisador(QStringLiteral("tmPisador"), 100, [this] { onClipTick(); }),
      tmAire2toAire1(QStringLiteral("tmAire2toAire1"), 500, [this] { onBreakFadeTick(); }),
      tmHora(QStringLiteral("tmHora"), 100, [this] { onTimeTick(); }), m_onAir(onAir),
      m_station(onAir.station()), m_random(random), m_userId(userId), m_log(m_station.folder())
{
    m_builder = std::make_unique<BreakBuilder>(m_station, m_list, m_random);
    m_builder->setMusicLog(&m_history, m_userId);
    connect(m_builder.get(), &BreakBuilder::notice, this, [this](const QString& title, const QString& text) {
        if (m_breakNoticeShown)
            return; // said once until a break can be built again
        m_breakNoticeShown = true;
        Q_EMIT notice(title, text);
    });
    connect(&m_onAir.announcer(), &TimeAnnouncer::finished, this, [this] {
        if (m_waitingForTime)
            timeSpoken();
    });
    // Whoever changes the list (the builder, the operator, the player itself), the marks, the
    // start times and the count follow.
    connect(&m_list, &MusicList::rowsInserted, this, &MusicPlayout::listChanged);
    connect(&m_list, &MusicList::rowsRemoved, this, &MusicPlayout::listChanged);
    connect(&m_list, &MusicList::rowsMoved, this, &MusicPlayout::listChanged);
    connect(&m_list, &MusicList::reset, this, &MusicPlayout::listChanged);
}

MusicPlayout::~MusicPlayout()
{
    blockSignals(true); // nobody hears of rows ending while the player goes
    if (m_openState != OpenState::Closed) {
        setOnAir(false);
        close();
    }
}

QList<PartTimer*> MusicPlayout::timers()
{
    return {&TmPlayer, &tmChek, &TmFade, &tmInOut, &tmStop, &tmHabla, &tmPisador, &tmAire2toAire1, &tmHora};
}

// --- opening and closing ---

bool MusicPlayout::open()
{
    if (m_openState == OpenState::Open)
        return true;
    if (!m_station.Biblio || m_station.Biblio->CountServer() == 0) {
        m_openState = OpenState::NoServer;
        return false;
    }
    m_history = PlayHistory(m_station.clock().today());
    m_qdx = std::make_unique<audio::QDX>(m_onAir.audio());
    m_qdx->setDevice(m_onAir.airDevice);
    m_qdx->Init(false, false, 44100);
    m_qdx->InitValue = 2.0f;
    m_qdx->setCrossFadeSeconds(m_station.settings.CrossFadeSeconds);
    m_loudness = std::make_unique<AirLoudness>(m_station);
    if (m_station.config().silenceWatchdog.on)
        m_watchdog = std::make_unique<SilenceWatchdog>(m_onAir.audio().engine(m_onAir.airDevice),
                                                       m_station.config().silenceWatchdog);
    const ServerRecord& main = m_station.servers.MainServer;
    if (main.Path.isEmpty() ||
        !QFileInfo(resolveCaseInsensitive(m_station.folder().serverFolder(main.Path))).isDir()) {
        m_openState = OpenState::ServerFolderMissing;
        m_cueEnabled = false;
        qCWarning(lcOnAir).noquote() << "the main server's folder is missing:" << main.Code << main.Path;
        Q_EMIT notice(QString(), m_station.texts()(TextId::ServerNotFound) + QLatin1Char('\n') + main.Code +
                                     QLatin1Char('\n') + main.Path);
        Q_EMIT controlsChanged();
        return false;
    }
    m_manual = false;
    m_cueEnabled = true;
    m_builder->start();
    buildBreak(40);
    tmChek.start();
    TmPlayer.start(); // the now-playing area follows the air whatever plays
    if (m_list.isEmpty()) {
        m_openState = OpenState::NothingToPlay;
        return false;
    }
    m_openState = OpenState::Open;
    setOnAir(true);
    StartFirstRow();
    return true;
}

bool MusicPlayout::close()
{
    if (m_onAir.Aire2OnAir)
        return false;
    for (PartTimer* t : timers())
        t->stop();
    if (m_phase == Phase::Announcing)
        abandonTime();
    m_clip.reset();
    if (m_qdx) {
        m_qdx->Stop();
        m_qdx->Close();
        m_qdx->Shutdown();
    }
    endItem();
    m_phase = Phase::Idle;
    m_break = Handover::None;
    if (m_faded) // a break waiting for the music: there is none now
        std::exchange(m_faded, {})();
    WriteMusicLog();
    m_openState = OpenState::Closed;
    m_list.clear();
    updateDeadAir();
    return true;
}

bool MusicPlayout::WriteMusicLog()
{
    if (toWhole(m_station.settings.AuditMusic) != 1)
        return true;
    QString error;
    if (m_history.WriteMusicLog(m_log, m_userId, m_station.clock().today(), &error)) {
        m_reported.remove(QStringLiteral("log"));
        return true;
    }
    report(QStringLiteral("log"), QStringLiteral("the music log cannot be written: ") + error);
    return false;
}

// --- the engine ---

int MusicPlayout::onAirRow() const
{
    return m_list.indexOf(m_onAirUid);
}

bool MusicPlayout::leaving(quint64 uid) const
{
    const bool saying = m_phase == Phase::Announcing || m_waitingForTime;
    return uid != 0 && (uid == m_onAirUid || uid == m_fadedUid || (saying && uid == m_timeUid));
}

int MusicPlayout::nextRow() const
{
    for (int i = 1; i <= m_list.count(); ++i)
        if (!leaving(m_list.row(i).uid))
            return i;
    return 0;
}

void MusicPlayout::setUserId(const QString& userId)
{
    if (userId.isEmpty() || userId == m_userId)
        return;
    WriteMusicLog(); // what played so far is the previous user's
    m_userId = userId;
    m_builder->setMusicLog(&m_history, m_userId);
}

void MusicPlayout::updateMarks()
{
    // The row on air is marked while it sounds (or the time is said after it); the next row is
    // the one the player goes on with.
    quint64 onAir = 0;
    if (m_phase == Phase::Announcing)
        onAir = m_timeUid;
    else if (m_phase != Phase::Idle)
        onAir = m_onAirUid;
    const int next = nextRow();
    m_list.setMarks(onAir, next > 0 ? m_list.row(next).uid : 0);
}

void MusicPlayout::setIcons()
{
    updateMarks();
}

void MusicPlayout::listChanged()
{
    if (m_openState == OpenState::Closed)
        return;
    updateMarks();
    RefreshSalida(0);
    m_now.totalAudio = m_station.texts()(OwnText::TotalAudio).arg(m_list.count());
    Q_EMIT nowPlayingChanged();
}

void MusicPlayout::StartFirstRow()
{
    startRow(0);
}

void MusicPlayout::startRow(int row)
{
    // Rows that cannot be played are skipped one after the other (the next one slides into their
    // place), the list refilled when it runs out; never more than a few breaks' worth of
    // attempts. Row 0: the next row, whichever that is then.
    for (int attempt = 0; attempt < 4 * BreakBuilder::kMaxSongsPerBreak; ++attempt) {
        const int i = row > 0 ? row : nextRow();
        if (i < 1 || i > m_list.count()) {
            if (row <= 0 && !m_manual && refill())
                continue;
            break;
        }
        bool started = false;
        switch (kindOf(m_list.row(i))) {
        case RowKind::Song:
            started = playSong(i, true);
            break;
        case RowKind::Marker:
        case RowKind::Jingle:
            started = startClip(i);
            break;
        case RowKind::Time:
            started = startTime(i);
            break;
        }
        if (started) {
            m_reported.remove(QStringLiteral("starved"));
            if (!m_manual && m_list.indexOf(m_onAirUid) >= m_list.count() - 3)
                refill();
            listChanged();
            return;
        }
    }
    // Nothing playable: the automatic player tries again now and then (onCheckTick).
    m_phase = Phase::Idle;
    m_lastRetryMs = m_station.clock().now().toMSecsSinceEpoch();
    if (!m_list.isEmpty() || !m_manual)
        report(QStringLiteral("starved"), QStringLiteral("nothing in the music list can be played"));
    updateMarks();
    updateDeadAir();
}

void MusicPlayout::PlayMe(int i, bool start)
{
    if (i < 1 || i > m_list.count())
        return;
    if (kindOf(m_list.row(i)) == RowKind::Song)
        playSong(i, start);
    else
        startRow(i);
}

const clsAudio* MusicPlayout::audioOf(const MusicRow& row) const
{
    const RowTag tag = row.tag();
    if (!tag.namesAudio() || !m_station.Biblio)
        return nullptr;
    return m_station.Biblio->findAudio(tag.server(), tag.genre(), tag.id());
}

QString MusicPlayout::audioFile(const QString& server, const QString& genre, const QString& fileName) const
{
    const clsSrv* srv = m_station.Biblio ? m_station.Biblio->Item(server) : nullptr;
    if (!srv || !staysInFolder(fileName))
        return QString();
    QString folder = srv->SrvPath;
    switch (genreTypeOfCode(genre).value_or(GenreType::Music)) {
    case GenreType::Music:
        break;
    case GenreType::Commercial:
    case GenreType::Jingle:
        folder += QStringLiteral("/radio");
        break;
    case GenreType::Other:
        folder += QStringLiteral("/radio/Xsound");
        break;
    }
    // A file not there as written is looked for ignoring letter case, which reads its folders;
    // one found missing is not looked for again for a while.
    const QString path = folder + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(path))
        return path;
    const qint64 now = m_station.clock().now().toMSecsSinceEpoch();
    const auto missing = m_missingSince.constFind(path);
    if (missing != m_missingSince.constEnd() && qAbs(now - *missing) < kRecheckMissingMs)
        return path;
    const QString found = resolveCaseInsensitive(path);
    if (FileExists(found))
        m_missingSince.remove(path);
    else
        m_missingSince.insert(path, now);
    return found;
}

void MusicPlayout::skipRow(int i, const QString& key, const QString& why)
{
    report(key, why);
    const quint64 uid = m_list.row(i).uid;
    if (uid == m_onAirUid)
        m_onAirUid = 0;
    m_list.remove(i);
}

float MusicPlayout::trimFor(const QString& server, const QString& id)
{
    return m_loudness ? m_loudness->gainFor(server, id) : 1.0f;
}

bool MusicPlayout::playSong(int i, bool start)
{
    const MusicRow row = m_list.row(i);
    const RowTag tag = row.tag();
    const clsAudio* audio = audioOf(row);
    if (!audio) {
        skipRow(i, QStringLiteral("audio:") + row.RowTag,
                QStringLiteral("skipped a row that names no audio of the library: ") + row.RowTag);
        return false;
    }
    const QString file = audioFile(tag.server(), tag.genre(), audio->Path);
    if (!FileExists(file)) {
        skipRow(
            i, QStringLiteral("file:") + file,
            QStringLiteral("skipped %1 - %2: the file %3 is missing").arg(audio->Artist, audio->Title, file));
        return false;
    }
    // What the main voice played goes with this Open: its item leaves the air now.
    if (m_phase == Phase::Song) {
        endItem();
        m_phase = Phase::Idle;
    }
    const quint64 uid = row.uid;
    if (!m_qdx->Open(file, nullptr, trimFor(tag.server(), audio->Id))) {
        skipRow(m_list.indexOf(uid), QStringLiteral("file:") + file,
                QStringLiteral("skipped %1 - %2: %3 cannot be played (%4)")
                    .arg(audio->Artist, audio->Title, file, m_qdx->lastError()));
        return false;
    }
    endItem();
    m_clip.reset();
    tmPisador.stop();
    m_qdx->Tag = file;
    // The song starts where its music does and counts as ended where its music ends.
    m_cueOut = 0;
    if (const std::optional<AirCues> cues =
            m_loudness ? m_loudness->cuesFor(tag.server(), audio->Id) : std::nullopt) {
        if (cues->in > 0)
            m_qdx->setPositionSeconds(cues->in);
        m_cueOut = cues->out;
    }
    const QDateTime now = m_station.clock().now();
    m_builder->recordPlayed(audio->Artist, now);
    m_history.appendSong(audio->Title, audio->Artist, now.time());
    if (m_talkOn)
        m_qdx->setVolume(1);
    showNowPlaying(*audio);
    m_introSeconds = audio->Intro;
    m_intro = IntroCountdown{audio->Intro != 0, MinSec(audio->Intro), IntroCountdown::Colour::Normal};
    if (audio->Intro != 0)
        tmInOut.start();
    else
        tmInOut.stop();
    Q_EMIT introChanged();
    m_onAirUid = row.uid;
    m_list.setSalida(m_list.indexOf(uid), now.toString(QStringLiteral("HH:mm")));
    m_phase = Phase::Song;
    m_cueEnabled = true;
    TmPlayer.start();
    if (start)
        m_qdx->Play();
    const qint64 bps = m_qdx->BytesPerSecond();
    AiredItem item{AirKind::Song, audio->Artist, audio->Title, tag.server(), tag.genre(),
                   audio->Id,     file,          now,          QString()};
    item.seconds = bps > 0 && m_qdx->LengthBytes() > 0 ? double(m_qdx->LengthBytes()) / double(bps)
                                                       : double(audio->Seconds);
    beginItem(item);
    updateMarks();
    RefreshSalida(0);
    Q_EMIT controlsChanged();
    return true;
}

bool MusicPlayout::startClip(int i)
{
    const MusicRow row = m_list.row(i);
    const RowTag tag = row.tag();
    const bool playOver = kindOf(row) == RowKind::Marker;
    const clsAudio* audio = audioOf(row);
    if (!audio) {
        skipRow(i, QStringLiteral("audio:") + row.RowTag,
                QStringLiteral("skipped a clip row that names no audio of the library: ") + row.RowTag);
        return false;
    }
    QString file, genre = tag.genre(), id = audio->Id, name = row.Artista;
    if (playOver) {
        genre = m_station.settings.PlayOverGenre.trimmed();
        file = audioFile(tag.server(), genre, audio->PlayOver);
        if (!FileExists(file)) // a play-over lies in radio/ whatever its genre
            file = audioFile(tag.server(), QStringLiteral("S"), audio->PlayOver);
        id.clear();
        for (const ClipRecord& c : m_builder->state().PlayOverList)
            if (c.NomFisico == audio->PlayOver) {
                id = c.Id;
                break;
            }
    } else {
        file = audioFile(tag.server(), genre, audio->Path);
    }
    auto clip = std::make_unique<audio::MediaGraph>(m_onAir.audio(), m_onAir.airDevice);
    QString why;
    // Jingles are brought to the station's loudness; a play-over talks over its song as recorded.
    const float trim = playOver ? 1.0f : trimFor(tag.server(), id);
    if (!clip->RenderFile(file, &why, trim)) {
        skipRow(i, QStringLiteral("file:") + file,
                QStringLiteral("skipped the clip %1: %2 cannot be played (%3)").arg(name, file, why));
        return false;
    }
    endItem();
    if (m_phase == Phase::Song)
        m_qdx->Stop(); // the song the operator left for the clip (Play on a clip row) ends here
    clip->setVolume(m_break == Handover::Fading ? clipVolume(m_qdx->Volume()) : 0);
    clip->Run();
    m_clip = std::move(clip);
    const QDateTime now = m_station.clock().now();
    m_history.appendClip(row.Artista, now.time());
    m_onAirUid = row.uid;
    m_list.setSalida(i, now.toString(QStringLiteral("HH:mm")));
    m_phase = Phase::Clip;
    m_cueEnabled = false;
    tmPisador.start();
    tmChek.stop();
    tmInOut.stop();
    m_intro = IntroCountdown{};
    Q_EMIT introChanged();
    AiredItem item{playOver ? AirKind::PlayOver : AirKind::Jingle,
                   name,
                   QString(),
                   tag.server(),
                   genre,
                   id,
                   file,
                   now,
                   QString()};
    item.seconds = m_clip->Duration();
    beginItem(item);
    updateMarks();
    RefreshSalida(0);
    Q_EMIT controlsChanged();
    return true;
}

bool MusicPlayout::startTime(int i)
{
    const quint64 timeUid = m_list.row(i).uid;
    const bool songOnAir = m_phase == Phase::Song && m_qdx->Playing();
    if (songOnAir) { // the music ramps down fast under the spoken time
        m_talkOn = true;
        tmHabla.setInterval(2);
        tmHabla.start();
    }
    const QDateTime now = m_station.clock().now();
    if (!m_onAir.announceTime()) {
        // Nothing to say (no clips for the language, or the time is being said already).
        if (songOnAir) {
            m_talkOn = false;
            tmHabla.stop();
            tmHabla.setInterval(100);
            m_qdx->setVolume(100);
        }
        m_list.remove(i);
        setIcons();
        return false;
    }
    endItem();
    m_timeUid = timeUid;
    m_phase = Phase::Announcing;
    m_cueEnabled = false;
    tmInOut.stop();
    beginItem(AiredItem{AirKind::Time, m_station.texts()(TextId::ExactTime),
                        now.toString(QStringLiteral("HH:mm")), QString(), QString(), QString(),
                        timeclips::folder(m_station.folder().serverFolder(m_station.servers.MainServer.Path),
                                          m_station.LanguageBase),
                        now, QString()});
    updateMarks();
    if (!m_onAir.announcer().isRunning()) { // every clip was missing: said at once
        timeSpoken();
        return true;
    }
    m_waitingForTime = true;
    tmHora.start();
    Q_EMIT controlsChanged();
    return true;
}

void MusicPlayout::timeSpoken()
{
    m_waitingForTime = false;
    tmHora.stop();
    if (m_phase != Phase::Announcing)
        return;
    endItem();
    m_phase = Phase::Idle;
    if (m_talkOn) { // the ramp goes up again (for the next song)
        m_talkOn = false;
        tmHabla.setInterval(100);
        tmHabla.start();
    }
    // The song talked down under the time is over: both it and the time row leave the list
    // before the next row plays.
    m_qdx->Stop();
    for (quint64 uid : {m_onAirUid, m_timeUid}) {
        if (const int at = m_list.indexOf(uid))
            m_list.remove(at);
    }
    m_onAirUid = m_timeUid = 0;
    setIcons();
    const bool playNext = m_playAfterTime || !m_manual;
    m_playAfterTime = false;
    if (m_break == Handover::None && m_onAir.Aire2OnAir && playNext)
        startRow(0);
    updateDeadAir();
    Q_EMIT controlsChanged();
}

void MusicPlayout::RemoverItem(bool handOver)
{
    // The row on air leaves the list; every other row stays where the operator left it.
    const quint64 uid = m_onAirUid;
    m_onAirUid = 0;
    if (const int at = m_list.indexOf(uid))
        m_list.remove(at);
    setIcons();
    if (handOver && m_qdx && m_qdx->LengthBytes() > 0) {
        m_qdx->setCrossFadeSeconds(m_station.settings.CrossFadeSeconds);
        m_qdx->LoadFade(m_qdx->Tag);
        if (m_qdx->PositionBytes() != m_qdx->LengthBytes()) {
            m_qdx->FadePosition = m_qdx->PositionBytes();
            m_qdx->PlayFade();
        }
        m_qdx->Stop();
    }
}

void MusicPlayout::advance(bool handOver)
{
    endItem();
    RemoverItem(handOver);
    m_phase = Phase::Idle;
    startRow(0);
}

void MusicPlayout::RefreshSalida(int i)
{
    // The coming rows in the order they will play: after the row on air (when it is known how
    // long it still plays), then every other row from the top. Row i > 0 goes on air now.
    QDateTime t = m_station.clock().now();
    const int onAir = i > 0 ? i : onAirRow();
    if (onAir > 0) {
        if (i > 0)
            m_list.setSalida(i, t.toString(QStringLiteral("HH:mm")));
        double left = i > 0 ? double(qMax(0, m_list.row(i).tag().seconds())) : secondsLeft();
        if (!std::isfinite(left) && m_itemOnAir) // not known yet: by the row's length
            left = qMax(0.0, m_list.row(onAir).tag().seconds() - m_item.started.msecsTo(t) / 1000.0);
        if (std::isfinite(left))
            t = t.addMSecs(qint64(left * 1000.0));
    }
    for (int k = 1; k <= m_list.count(); ++k) {
        if (k == onAir || leaving(m_list.row(k).uid))
            continue;
        m_list.setSalida(k, t.toString(QStringLiteral("HH:mm")));
        bool ok = false;
        const int seconds = m_list.row(k).tag().seconds(&ok);
        if (!ok)
            break;
        t = t.addSecs(seconds);
    }
}

bool MusicPlayout::buildBreak(int minutes)
{
    const bool built = m_builder->BuildBreak(minutes);
    if (built)
        m_breakNoticeShown = false;
    return built;
}

bool MusicPlayout::chooseFormat(const QString& name)
{
    if (!m_builder->chooseFormat(name))
        return false;
    rebuildComing();
    return true;
}

void MusicPlayout::chooseRandom()
{
    m_builder->SetRandom();
    rebuildComing();
}

void MusicPlayout::rebuildComing()
{
    if (m_openState != OpenState::Open)
        return;
    // The rows drawn under the old programme go; what is on air and what the operator put in stay.
    m_list.beginBatch();
    for (int i = m_list.count(); i >= 1; --i) {
        const MusicRow& r = m_list.row(i);
        if (!leaving(r.uid) && !r.placed)
            m_list.remove(i);
    }
    m_list.endBatch();
    int minutes = toWhole(m_station.settings.BlockMinutes);
    minutes = minutes <= 0 ? 15 : qMin(minutes, 240);
    buildBreak(minutes);
    updateDeadAir();
}

bool MusicPlayout::refill()
{
    if (m_manual)
        return false;
    const int before = m_list.count();
    int minutes = toWhole(m_station.settings.BlockMinutes);
    minutes = minutes <= 0 ? 15 : qMin(minutes, 240);
    buildBreak(minutes);
    return m_list.count() > before;
}

void MusicPlayout::EndCheck(double pos, double len)
{
    const int next = nextRow();
    const RowKind kind = next > 0 ? kindOf(m_list.row(next)) : RowKind::Song;
    if (kind == RowKind::Song || kind == RowKind::Time) {
        // CrossFadeSeconds before the end (a song shorter than that still plays its first second).
        if (pos < qMax(len - double(m_station.settings.CrossFadeSeconds), qMin(len, 1.0)))
            return;
        if (kind == RowKind::Time && next > 0) {
            // The song's row stays on top while the time is said; both go afterwards.
            endItem();
            if (!startTime(next))
                advance(true); // nothing to say: on to the row after it
            return;
        }
        advance(true);
        return;
    }
    // A clip follows: when the song has ended.
    if (pos >= len)
        advance(false);
    else
        m_checkMs = intervalToEnd(len - pos, kMusicTickMs);
}

// --- timer ticks ---

void MusicPlayout::onPlayerTick()
{
    refreshNowPlaying();
}

void MusicPlayout::refreshNowPlaying()
{
    NowPlaying& n = m_now;
    const auto clearSong = [&n] {
        n.mp3Inf.clear();
        n.stereo = false;
        n.cover.clear();
        n.cueMax = n.cuePos = 0;
    };
    n.breakLeftText.clear();
    if (m_break == Handover::HandedOver && m_commercials &&
        m_commercials->state() == CommercialPlayout::State::Playing) {
        // The commercial player has the air: the spot on air and what is left of the break.
        const CommercialNowPlaying& c = m_commercials->nowPlaying();
        n.state = NowPlaying::State::Break;
        n.artist = c.name;
        n.title = c.block;
        n.lengthText = c.lengthText;
        n.positionText = MinSecTenths(c.sliderPos);
        n.leftText = MinSecTenths(qMax(0, c.sliderMax - c.sliderPos));
        n.breakLeftText = MinSec(m_commercials->breakSecondsLeft());
        n.levelLeft = c.levelLeft;
        n.levelRight = c.levelRight;
        clearSong();
        Q_EMIT nowPlayingChanged();
        return;
    }
    switch (m_phase) {
    case Phase::Song:
        n.state = NowPlaying::State::Song;
        if (m_itemOnAir) {
            n.artist = m_item.artist;
            n.title = m_item.title;
        }
        if (!m_qdx || !m_qdx->isInitialised() || m_qdx->Halted())
            break;
        n.levelLeft = m_qdx->Playing() ? m_qdx->LevelLeft() : 0;
        n.levelRight = m_qdx->Playing() ? m_qdx->LevelRight() : 0;
        showTimes();
        return;
    case Phase::Clip: {
        n.state = NowPlaying::State::Clip;
        n.artist = m_item.artist;
        n.title = m_item.kind == AirKind::PlayOver ? RowTag::kPlayOver : QStringLiteral("Jingles");
        clearSong();
        const double length = m_clip ? m_clip->Duration() : 0.0;
        const double position = m_clip ? qMin(m_clip->CurrentPosition(), length) : 0.0;
        n.lengthText = MinSec(int(std::lround(length)));
        n.positionText = MinSecTenths(position);
        n.leftText = MinSecTenths(qMax(0.0, length - position));
        n.levelLeft = m_clip ? m_clip->LevelLeft() : 0;
        n.levelRight = m_clip ? m_clip->LevelRight() : 0;
        break;
    }
    case Phase::Announcing: {
        n.state = NowPlaying::State::Time;
        n.artist = m_item.artist;
        n.title = m_item.title;
        clearSong();
        const double seconds = m_item.started.msecsTo(m_station.clock().now()) / 1000.0;
        n.lengthText.clear();
        n.positionText = MinSecTenths(qMax(0.0, seconds));
        n.leftText.clear();
        n.levelLeft = n.levelRight = 0;
        break;
    }
    case Phase::Idle:
        clearSong();
        n.levelLeft = n.levelRight = 0;
        n.lengthText.clear();
        n.leftText.clear();
        if (deadAirAlarm()) {
            n.state = NowPlaying::State::Silence;
            n.artist = m_station.texts()(OwnText::DeadAirAlarm);
            n.title.clear();
            n.positionText =
                MinSecTenths(qMax(0.0, m_deadAirSince.msecsTo(m_station.clock().now()) / 1000.0));
        } else {
            n.state = NowPlaying::State::Stopped;
            n.artist.clear();
            n.title.clear();
            n.positionText.clear();
        }
        break;
    }
    Q_EMIT nowPlayingChanged();
}

void MusicPlayout::onCheckTick()
{
    m_checkMs = kMusicTickMs;
    checkTick();
    tmChek.setInterval(m_checkMs);
}

void MusicPlayout::checkTick()
{
    if (m_break == Handover::Fading && m_qdx) {
        // The song or clip may end before the ramp does: the break starts then, not at the
        // ramp's next step half a second later.
        if (!sounding())
            finishBreakFade();
        else
            m_checkMs = intervalToEnd(secondsLeft(), kMusicTickMs);
        return;
    }
    if (!m_qdx || m_break != Handover::None || tmStop.isActive())
        return;
    if (m_manual) {
        manualCheck();
        return;
    }
    if (m_phase == Phase::Idle) {
        // On air with nothing playable: try again now and then.
        const qint64 now = m_station.clock().now().toMSecsSinceEpoch();
        // (A clock set back counts as due: never an hour of silence after a change of time.)
        if (m_onAir.Aire2OnAir &&
            (m_lastRetryMs < 0 || now < m_lastRetryMs || now - m_lastRetryMs >= kRetryEmptyMs)) {
            m_lastRetryMs = now;
            if (nextRow() == 0)
                refill();
            if (nextRow() > 0)
                startRow(0);
        }
        return;
    }
    if (m_phase != Phase::Song)
        return; // a clip or the time has its own wait
    if (silenceDue()) {
        leaveSilentRow();
        advance(true);
        return;
    }
    if (m_qdx->Halted())
        return; // a file still opening is waited for
    const qint64 len = m_qdx->LengthBytes();
    const qint64 bps = m_qdx->BytesPerSecond();
    if (len <= 1 || bps <= 0) {
        if (!m_qdx->Playing()) { // the file answered late, and could not be played
            report(
                QStringLiteral("file:") + m_qdx->Tag,
                QStringLiteral("skipped %1: it cannot be played (%2)").arg(m_qdx->Tag, m_qdx->lastError()));
            advance(false);
        }
        return;
    }
    EndCheck(double(m_qdx->PositionBytes()) / double(bps), songEnd(double(len) / double(bps)));
}

double MusicPlayout::songEnd(double fileSeconds) const
{
    return m_cueOut > 0 && m_cueOut < fileSeconds ? m_cueOut : fileSeconds;
}

void MusicPlayout::manualCheck()
{
    // Manual operation: nothing follows by itself, but the end of what plays is seen as it comes
    // (its as-run end is the mixer's), the dead air after it is said at once, and after the
    // station's time the automatic takes the air back.
    if (deadAirAlarm()) {
        const int after = m_station.config().air.deadAirTakeoverSeconds;
        if (after > 0 && m_deadAirSince.msecsTo(m_station.clock().now()) >= qint64(after) * 1000)
            takeBackAir();
        return;
    }
    if (m_phase != Phase::Song || m_qdx->Halted())
        return;
    const qint64 len = m_qdx->LengthBytes();
    const qint64 bps = m_qdx->BytesPerSecond();
    if (len > 1 && bps > 0 && m_qdx->Playing() && m_qdx->PositionBytes() < len) {
        m_checkMs = intervalToEnd(secondsLeft(), kMusicTickMs);
        return;
    }
    if (m_qdx->Playing())
        return; // still opening
    endedInManual();
}

void MusicPlayout::endedInManual()
{
    endItem();
    m_phase = Phase::Idle;
    // The row played to its end: it leaves the list as it would in automatic operation.
    RemoverItem(false);
    tmInOut.stop();
    m_intro = IntroCountdown{};
    Q_EMIT introChanged();
    updateDeadAir();
    Q_EMIT controlsChanged();
}

void MusicPlayout::updateDeadAir()
{
    const bool dead = m_openState == OpenState::Open && m_onAir.Aire2OnAir && m_phase == Phase::Idle &&
                      m_break == Handover::None && !tmStop.isActive() && !TmFade.isActive();
    if (dead == deadAirAlarm())
        return;
    if (dead) {
        const QDateTime now = m_station.clock().now();
        qCWarning(lcOnAir).noquote() << (m_manual ? "dead air: nothing follows in manual operation"
                                                  : "dead air: nothing can be played");
        AiredItem silence{AirKind::Silence, m_station.texts()(OwnText::DeadAirAlarm),
                          QString(),        QString(),
                          QString(),        QString(),
                          QString(),        now,
                          QString()};
        silence.note = m_manual ? QStringLiteral("dead air in manual operation") : QStringLiteral("dead air");
        beginItem(silence); // (ends no item: nothing is on air)
        m_deadAirSince = now;
    } else {
        m_deadAirSince = QDateTime();
        if (m_itemOnAir && m_item.kind == AirKind::Silence)
            endItem();
    }
    refreshNowPlaying();
    Q_EMIT deadAirChanged(dead);
}

void MusicPlayout::takeBackAir()
{
    const QDateTime now = m_station.clock().now();
    const qint64 seconds = m_deadAirSince.secsTo(now);
    qCWarning(lcOnAir).noquote()
        << QStringLiteral("dead air: automatic operation took the air back after %1 s").arg(seconds);
    QString error;
    if (!m_log.WriteLog(m_userId, now.date(),
                        logtext::airTakenBack(m_userId, now.time(), int(seconds), m_station.LanguageBase),
                        &error))
        report(QStringLiteral("deadairlog"), QStringLiteral("the activity log cannot be written: ") + error);
    if (m_itemOnAir && m_item.kind == AirKind::Silence)
        m_item.note = QStringLiteral("dead air in manual operation; automatic took the air back");
    setManualMode(false); // which goes on with the next row at once
}

void MusicPlayout::onClipTick()
{
    if (!m_clip) {
        tmPisador.stop();
        return;
    }
    // Over when its voice has played its last frame: the whole clip is heard.
    const bool ended = m_clip->finished();
    const bool silent = !ended && m_break == Handover::None && silenceDue();
    if (!ended && !silent) {
        tmPisador.setInterval(intervalToEnd(secondsLeft(), kMusicTickMs));
        return;
    }
    tmPisador.setInterval(kMusicTickMs);
    if (silent) {
        leaveSilentRow();
        endItem(); // while the clip is there to tell it was cut short
    }
    tmPisador.stop();
    m_clip.reset();
    TmPlayer.start();
    if (m_break == Handover::Fading) {
        finishBreakFade(); // the break need not wait for the next step of the ramp
        return;
    }
    if (m_break != Handover::None)
        return;
    if (m_manual) {
        endedInManual();
        return;
    }
    tmChek.start();
    advance(false);
}

void MusicPlayout::onTimeTick()
{
    m_onAir.announcer().onTick();
    if (m_waitingForTime && !m_onAir.announcer().isRunning())
        timeSpoken();
    else
        tmHora.setInterval(intervalToEnd(m_onAir.announcer().secondsLeft(), kMusicTickMs));
}

void MusicPlayout::onFadeTick()
{
    const int v = m_qdx->FadeVolume();
    if (v <= 0) {
        TmFade.stop();
        if (const int at = m_list.indexOf(m_fadedUid))
            m_list.remove(at);
        m_fadedUid = 0;
        setIcons();
        m_cueEnabled = true;
        updateDeadAir();
        Q_EMIT controlsChanged();
        return;
    }
    m_qdx->setFadeVolume(v - 5);
}

void MusicPlayout::onIntroTick()
{
    const int remaining = m_introSeconds - m_qdx->PositionSeconds();
    if (m_introSeconds <= 0 || remaining <= 0) {
        tmInOut.stop();
        m_intro = IntroCountdown{};
        Q_EMIT introChanged();
        return;
    }
    const int p = remaining * 100 / m_introSeconds;
    m_intro.visible = true;
    m_intro.text = MinSec(remaining);
    if (p > 25 && p < 50)
        m_intro.colour = IntroCountdown::Colour::Blue;
    else if (p <= 24)
        m_intro.colour = IntroCountdown::Colour::Red;
    Q_EMIT introChanged();
}

void MusicPlayout::onStopTick()
{
    const int v = m_qdx->Volume();
    if (v > 10) {
        m_qdx->setVolume(v - 10);
        if (m_clip)
            m_clip->setVolume(clipVolume(v - 10));
        return;
    }
    m_qdx->Stop();
    m_clip.reset();
    tmPisador.stop();
    tmInOut.stop();
    TmPlayer.stop();
    tmStop.stop();
    m_qdx->setVolume(100);
    endItem();
    if (m_phase == Phase::Announcing)
        abandonTime();
    m_phase = Phase::Idle;
    setOnAir(false); // the silence the operator asked for: no alarm
    updateMarks();
    updateDeadAir();
    refreshNowPlaying();
    Q_EMIT controlsChanged();
}

void MusicPlayout::abandonTime()
{
    m_waitingForTime = false;
    tmHora.stop();
    m_onAir.announcer().stop();
    if (const int at = m_list.indexOf(m_timeUid))
        m_list.remove(at);
    m_timeUid = 0;
    m_playAfterTime = false;
    if (m_talkOn) {
        m_talkOn = false;
        tmHabla.stop();
        tmHabla.setInterval(100);
    }
    m_phase = Phase::Idle;
}

void MusicPlayout::onTalkTick()
{
    int v = m_qdx->Volume();
    if (m_talkOn) {
        v -= 5;
        if (v <= 1)
            tmHabla.stop();
    } else {
        v += 5;
        if (v >= 100)
            tmHabla.stop();
    }
    m_qdx->setVolume(qBound(0, v, 100));
}

void MusicPlayout::onBreakFadeTick()
{
    const int v = qMax(0, m_qdx->Volume() - 5);
    m_qdx->setVolume(v);
    if (m_clip)
        m_clip->setVolume(clipVolume(v));
    if (m_phase == Phase::Announcing)
        return; // the time is said to its end first
    if (v <= 0 || !sounding())
        finishBreakFade();
}

bool MusicPlayout::sounding() const
{
    switch (m_phase) {
    case Phase::Song:
        return m_qdx && (m_qdx->Playing() || m_qdx->Halted());
    case Phase::Clip:
        return m_clip && !m_clip->finished();
    case Phase::Announcing:
        return true;
    case Phase::Idle:
        break;
    }
    return false;
}

double MusicPlayout::secondsLeft() const
{
    constexpr double unknown = std::numeric_limits<double>::infinity();
    switch (m_phase) {
    case Phase::Song: {
        const qint64 bps = m_qdx ? m_qdx->BytesPerSecond() : 0;
        if (bps <= 0 || m_qdx->Halted() || m_qdx->LengthBytes() <= 0)
            return unknown;
        return songEnd(double(m_qdx->LengthBytes()) / double(bps)) -
               double(m_qdx->PositionBytes()) / double(bps);
    }
    case Phase::Clip: {
        const double duration = m_clip ? m_clip->Duration() : 0.0;
        return duration > 0 ? duration - m_clip->CurrentPosition() : unknown;
    }
    case Phase::Announcing:
    case Phase::Idle:
        break;
    }
    return unknown;
}

void MusicPlayout::finishBreakFade()
{
    tmAire2toAire1.stop();
    tmChek.stop();
    tmPisador.stop();
    tmInOut.stop();
    endItem(); // where the fade left it: cut, unless it had ended
    if (m_qdx->LengthBytes() > 0)
        m_qdx->setPositionBytes(m_qdx->LengthBytes()); // the song ends
    m_clip.reset();
    m_phase = Phase::Idle;
    m_break = Handover::HandedOver;
    updateMarks();
    if (m_faded)
        std::exchange(m_faded, {})();
    refreshNowPlaying();
}

// --- the commercial player's hand-over ---

bool MusicPlayout::musicOnAir() const
{
    return m_onAir.Aire2OnAir;
}

std::optional<double> MusicPlayout::itemEndsIn() const
{
    if (!m_onAir.Aire2OnAir || m_break != Handover::None ||
        (m_phase != Phase::Song && m_phase != Phase::Clip))
        return std::nullopt;
    const double left = secondsLeft();
    if (!std::isfinite(left))
        return std::nullopt;
    return qMax(0.0, left);
}

void MusicPlayout::fadeOutForBreak(std::function<void()> faded, bool atItemEnd)
{
    if (tmStop.isActive()) { // being stopped: done at once
        m_qdx->setVolume(0);
        onStopTick();
    }
    if (!m_onAir.Aire2OnAir || !m_qdx || m_break == Handover::HandedOver) {
        if (faded)
            faded();
        return;
    }
    m_faded = std::move(faded);
    if (m_break == Handover::Fading)
        return;
    m_break = Handover::Fading;
    tmChek.start();    // from now on it only looks for the end of what fades
    if (!sounding()) { // nothing to fade: the break need not wait
        finishBreakFade();
        return;
    }
    if (!atItemEnd) // else the item plays to its end, and nothing after it
        tmAire2toAire1.start();
}

void MusicPlayout::resumeAfterBreak()
{
    if (m_break == Handover::Fading) { // the break ended before the fade: the music comes back
        tmAire2toAire1.stop();
        m_faded = {};
        m_break = Handover::None;
        m_qdx->setVolume(m_talkOn ? 1 : 100);
        if (m_clip)
            m_clip->setVolume(0);
        if (!m_manual)
            tmChek.start();
        return;
    }
    if (m_break == Handover::None)
        return;
    m_break = Handover::None;
    if (!m_onAir.Aire2OnAir)
        return; // stopped meanwhile: nothing to resume
    m_qdx->setVolume(m_talkOn ? 1 : 100);
    endItem();
    RemoverItem(false);
    m_phase = Phase::Idle;
    tmChek.start();
    // Music always resumes at the end of a break, in manual operation too: nobody asked for the
    // silence after it.
    startRow(0);
    updateDeadAir();
}

// --- the operator ---

void MusicPlayout::setManualMode(bool manual)
{
    if (manual == m_manual)
        return;
    m_manual = manual;
    if (manual) {
        // tmChek goes on: in manual operation it sees the end of what plays and the dead air.
    } else {
        if (m_watchdog) // what was quiet in manual operation was the operator's
            m_watchdog->restart();
        if (const int at = m_list.indexOf(m_fadedUid)) { // a row being faded goes now
            m_list.remove(at);
            setIcons();
        }
        m_fadedUid = 0;
        // The operator's talk-over ends with manual operation: its button is off in automatic, and
        // the music would stay at volume 1 song after song. (The time's own ramp ends by itself.)
        if (m_talkOn && m_phase != Phase::Announcing) {
            m_talkOn = false;
            tmHabla.setInterval(100);
            tmHabla.start();
        }
        tmChek.start();
        if (deadAirAlarm()) { // the operator gave the air back to the automatic: it goes on at once
            if (nextRow() == 0)
                refill();
            startRow(0);
        }
    }
    updateDeadAir();
    Q_EMIT controlsChanged();
}

bool MusicPlayout::play()
{
    if (!m_manual || m_list.isEmpty() || !m_qdx || m_openState == OpenState::ServerFolderMissing)
        return false;
    const int i = m_list.selected() > 0 ? m_list.selected() : 1;
    if (m_phase == Phase::Clip) {
        m_clip.reset();
        tmPisador.stop();
    }
    if (m_phase == Phase::Announcing)
        abandonTime();
    setOnAir(true);
    if (m_openState != OpenState::Open)
        m_openState = OpenState::Open;
    tmChek.start();
    TmPlayer.start();
    PlayMe(i, true);
    updateMarks();
    updateDeadAir();
    return m_phase != Phase::Idle;
}

void MusicPlayout::stop()
{
    if (!m_qdx)
        return;
    tmStop.start();
}

bool MusicPlayout::fade()
{
    if (!m_manual || TmFade.isActive() || m_phase != Phase::Song || !m_qdx)
        return false;
    TmFade.start();
    m_fadedUid = m_onAirUid;
    m_qdx->LoadFade(m_qdx->Tag);
    m_qdx->FadePosition = m_qdx->PositionBytes();
    m_qdx->PlayFade();
    endItem(); // cut where it stood: the fade voice carries it out
    m_qdx->Stop();
    m_phase = Phase::Idle;
    m_cueEnabled = false;
    // The next row takes the air, whatever its kind.
    const int next = nextRow();
    if (next > 0) {
        switch (kindOf(m_list.row(next))) {
        case RowKind::Time: {
            // The faded row goes now, so that only the time row stands before the next song.
            const quint64 timeUid = m_list.row(next).uid;
            if (const int onAir = onAirRow())
                m_list.remove(onAir);
            m_fadedUid = m_onAirUid = 0;
            setIcons();
            m_playAfterTime = true;
            startRow(m_list.indexOf(timeUid));
            break;
        }
        case RowKind::Marker:
            // The song it announces starts, without its clip.
            m_list.remove(next);
            startRow(0);
            break;
        case RowKind::Song:
        case RowKind::Jingle:
            startRow(next);
            break;
        }
    }
    updateMarks();
    updateDeadAir();
    Q_EMIT controlsChanged();
    return true;
}

bool MusicPlayout::talk()
{
    if (!m_manual || !m_qdx)
        return false;
    m_talkOn = !m_talkOn;
    tmHabla.setInterval(100);
    tmHabla.start();
    Q_EMIT controlsChanged();
    return true;
}

bool MusicPlayout::seek(qint64 cueValue)
{
    if (!cueEnabled() || m_phase != Phase::Song)
        return false;
    m_qdx->setPositionBytes(cueValue * 100);
    return true;
}

// --- what the window shows ---

void MusicPlayout::showNowPlaying(const clsAudio& audio)
{
    m_now.artist = audio.Artist;
    m_now.title = audio.Title;
    m_now.lengthText = MinSec(m_qdx->LengthSeconds());
    m_now.mp3Inf = audio.BitRate + QStringLiteral(" Kbps ") + kiloHertz(audio.Freq) + QStringLiteral(" Khz");
    const QString channels = audio.Channels.toUpper();
    m_now.stereo = channels == QLatin1String("STEREO") || channels == QLatin1String("JOINT STEREO") ||
                   channels == QLatin1String("2 CHANNEL");
    m_now.cover = !audio.Cover.isEmpty() && FileExists(audio.Cover) ? audio.Cover : QString();
    m_now.cueMax = m_qdx->LengthBytes() / 100;
    m_now.cuePos = 0;
    m_now.positionText = MinSecTenths(0);
    m_now.leftText = MinSecTenths(m_qdx->LengthSeconds());
    Q_EMIT nowPlayingChanged();
}

void MusicPlayout::showTimes()
{
    const qint64 bps = m_qdx->BytesPerSecond();
    if (bps <= 0)
        return;
    const double pos = double(m_qdx->PositionBytes()) / double(bps);
    const double len = double(m_qdx->LengthBytes()) / double(bps);
    m_now.cueMax = m_qdx->LengthBytes() / 100; // a file that answered late has its length now
    m_now.lengthText = MinSec(m_qdx->LengthSeconds());
    m_now.cuePos = std::llround(double(m_qdx->PositionBytes()) / 100.0);
    m_now.positionText = MinSecTenths(pos);
    m_now.leftText = MinSecTenths(qMax(0.0, len - pos));
    Q_EMIT nowPlayingChanged();
}

QStringList MusicPlayout::historyLines() const
{
    QStringList lines;
    for (const PlayHistoryEntry& e : m_history.entries())
        lines.append(e.time + QStringLiteral(": ") + (e.shownArtist.isEmpty() ? e.artist : e.shownArtist) +
                     QStringLiteral(" - ") + e.title);
    return lines;
}

// --- bookkeeping ---

bool MusicPlayout::silenceDue() const
{
    return m_watchdog && !m_manual && m_onAir.Aire2OnAir && m_itemOnAir && !tmStop.isActive() &&
           m_watchdog->due();
}

void MusicPlayout::leaveSilentRow()
{
    const QString name =
        m_item.title.isEmpty() ? m_item.artist : m_item.artist + QStringLiteral(" - ") + m_item.title;
    qCWarning(lcOnAir).noquote() << QStringLiteral("dead air: %1 s of silence in %2, moving on")
                                        .arg(m_watchdog->quietMs() / 1000)
                                        .arg(name);
    QString error;
    const QDateTime now = m_station.clock().now();
    if (!m_log.WriteLog(m_userId, now.date(), logtext::deadAir(m_userId, now.time(), name), &error))
        report(QStringLiteral("deadairlog"), QStringLiteral("the activity log cannot be written: ") + error);
    m_item.note = QStringLiteral("dead air");
    m_watchdog->restart();
}

void MusicPlayout::beginItem(const AiredItem& item)
{
    if (m_watchdog)
        m_watchdog->restart();
    endItem();
    if (item.kind != AirKind::Silence && deadAirAlarm()) { // something sounds again
        m_deadAirSince = QDateTime();
        Q_EMIT deadAirChanged(false);
    }
    m_item = item;
    m_itemOnAir = true;
    Q_EMIT rowStarted(m_item);
    refreshNowPlaying();
}

bool MusicPlayout::cutShort() const
{
    // Left with more of it to play than the crossfade takes (a song) or than a tick (a clip).
    switch (m_item.kind) {
    case AirKind::Song: {
        if (!m_qdx || m_qdx->Halted())
            return false;
        const qint64 bps = m_qdx->BytesPerSecond();
        const qint64 len = m_qdx->LengthBytes();
        if (bps <= 0 || len <= 0 || m_qdx->PositionBytes() >= len)
            return false;
        const double left = double(len - m_qdx->PositionBytes()) / double(bps);
        return left > double(m_station.settings.CrossFadeSeconds) + 1.0;
    }
    case AirKind::Jingle:
    case AirKind::PlayOver:
        return m_clip && !m_clip->finished() && m_clip->Duration() - m_clip->CurrentPosition() > 0.5;
    case AirKind::Time:
        return m_onAir.announcer().isRunning();
    case AirKind::Silence:
        break;
    }
    return false;
}

void MusicPlayout::endItem()
{
    if (!m_itemOnAir)
        return;
    m_itemOnAir = false;
    if (cutShort())
        m_item.note = m_item.note.isEmpty() ? QStringLiteral("cut") : m_item.note + QStringLiteral("; cut");
    Q_EMIT rowEnded(m_item);
}

void MusicPlayout::setOnAir(bool on)
{
    if (m_onAir.Aire2OnAir == on)
        return;
    m_onAir.Aire2OnAir = on;
    Q_EMIT onAirChanged(on);
}

void MusicPlayout::report(const QString& key, const QString& message)
{
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    qCWarning(lcOnAir).noquote() << message;
}

} // namespace kelvaro
