#include "OnAirSession.h"

#include "AsRunFile.h"
#include "NowPlayingFile.h"
#include "OnAirRuntime.h"

#include "station/Station.h"

namespace kelvaro {


OnAirSession::OnAirSession(OnAirRuntime& onAir, RandomSource& random, const QString& userId, QObject* parent)
    : QObject(parent), m_onAir(onAir), m_music(std::make_unique<MusicPlayout>(onAir, random, userId)),
      m_commercials(std::make_unique<CommercialPlayout>(onAir.station(), onAir, m_music.get())),
      m_asRun(onAir.station().settings.RepeatAfterMinutes)
{
    m_commercials->setUserId(userId);
    if (onAir.station().config().nowPlaying)
        m_nowPlaying = std::make_unique<NowPlayingFile>(
            onAir.station().folder().dataFile(QStringLiteral("nowplaying.json")));
    connect(m_music.get(), &MusicPlayout::rowStarted, this,
            [this](const AiredItem& item) { musicItem(item, true); });
    connect(m_music.get(), &MusicPlayout::rowEnded, this,
            [this](const AiredItem& item) { musicItem(item, false); });
    connect(m_music.get(), &MusicPlayout::notice, this, [this](const QString& title, const QString& text) {
        Q_EMIT notice(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
    });
    connect(m_commercials.get(), &CommercialPlayout::itemStarted, this, [this](const AsRunItem& item) {
        m_asRun.started(item);
        writeNowPlaying(item);
        Q_EMIT itemStarted(item);
    });
    connect(m_commercials.get(), &CommercialPlayout::itemEnded, this, &OnAirSession::itemLeft);
    connect(m_commercials.get(), &CommercialPlayout::failure, this, &OnAirSession::notice);
}

OnAirSession::~OnAirSession()
{
    // The commercial player goes first: it holds the music player as its hand-over.
    m_commercials->setMusic(nullptr);
}

QList<PartTimer*> OnAirSession::timers()
{
    return m_music->timers() + m_commercials->timers();
}

void OnAirSession::musicItem(const AiredItem& aired, bool started)
{
    AsRunItem item = asRunItem(aired);
    if (started) {
        if (aired.kind == AirKind::Song)
            m_onAir.songStarted(aired.artist, aired.title);
        m_asRun.started(item);
        writeNowPlaying(item);
        Q_EMIT itemStarted(item);
    } else {
        item.end = m_onAir.station().clock().now();
        itemLeft(item);
    }
}

void OnAirSession::itemLeft(const AsRunItem& item)
{
    m_asRun.ended(item);
    if (m_asRunFile)
        m_asRunFile->append(item);
    Q_EMIT itemEnded(item);
}

void OnAirSession::keepAsRunFile(bool on)
{
    if (on && !m_asRunFile)
        m_asRunFile = std::make_unique<AsRunFile>(m_onAir.station().folder());
    else if (!on)
        m_asRunFile.reset();
}

void OnAirSession::writeNowPlaying(const AsRunItem& item)
{
    if (!m_nowPlaying)
        return;
    const MusicList& list = m_music->list();
    const int onAir = m_music->onAirRow();
    int length = -1;
    if (item.kind == AsRunItem::Kind::Song && onAir > 0) {
        bool ok = false;
        const int seconds = list.row(onAir).tag().seconds(&ok);
        if (ok)
            length = seconds;
    }
    const int next = onAir + 1;
    if (next <= list.count())
        m_nowPlaying->write(item, length, list.row(next).Artista, list.row(next).Tema);
    else
        m_nowPlaying->write(item, length, QString(), QString());
}

bool OnAirSession::start()
{
    m_problems.clear();
    const bool music = m_music->open();
    if (!music) {
        switch (m_music->openState()) {
        case MusicPlayout::OpenState::NoServer:
            m_problems << QStringLiteral("music: the library has no server");
            break;
        case MusicPlayout::OpenState::ServerFolderMissing:
            m_problems << QStringLiteral("music: the main server's folder is missing: ") +
                              m_onAir.station().servers.MainServer.Path;
            break;
        case MusicPlayout::OpenState::NothingToPlay:
            m_problems << QStringLiteral("music: no break can be built (no music genre with songs)");
            break;
        case MusicPlayout::OpenState::Closed:
        case MusicPlayout::OpenState::Open:
            m_problems << QStringLiteral("music: the player did not open");
            break;
        }
    }
    QString error;
    bool commercials = m_commercials->start(m_onAir.airDevice, &error);
    if (commercials && m_asRunFile)
        m_commercials->noteAiredBefore(m_asRunFile->recent(m_onAir.station().clock().today()));
    if (!commercials) {
        m_problems << QStringLiteral("commercials: ") + error;
    } else if (!music && m_commercials->list().isEmpty()) {
        // No music and no schedule: the commercial player would wait in silence for a day.
        m_onAir.Aire1OnAir = false;
        m_commercials->close();
        commercials = false;
        m_problems << QStringLiteral("nothing can go on air: no music, and no commercial schedule for today");
    }
    m_started = music || commercials;
    m_stopping = false;
    // The stream only carries the air: a stream that cannot start is said, the air goes on.
    if (m_started && !m_onAir.startStream(&error))
        m_problems << QStringLiteral("stream: ") + error;
    return m_started;
}

void OnAirSession::stop()
{
    m_stopping = true;
    // No new break while the air ends, and music faded for a break stays faded: the music player
    // ramps down whatever it has on air.
    m_commercials->setMusic(nullptr);
    m_commercials->setManual(true);
    m_commercials->Stop();
    m_music->stop();
}

bool OnAirSession::isFinished() const
{
    return !m_onAir.Aire2OnAir && m_commercials->state() == CommercialPlayout::State::Idle;
}

bool OnAirSession::close()
{
    if (!isFinished())
        return false;
    bool written = true;
    if (m_music->openState() != MusicPlayout::OpenState::Closed) {
        m_music->close();
        written = m_music->WriteMusicLog();
    }
    m_onAir.Aire1OnAir = false;
    m_commercials->close();
    m_onAir.stopStream();
    return m_commercials->flushLogs() && written;
}

AsRunLog::Summary OnAirSession::summary() const
{
    AsRunLog::Summary s = m_asRun.counts();
    s.missedCommercials = m_commercials->counts().notAired + m_commercials->counts().cut;
    s.relaxedDraws = m_music->builder().relaxedDraws();
    return s;
}

} // namespace kelvaro
