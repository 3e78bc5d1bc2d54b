/*
 * Binds the music player, the commercial player and the air record into one session without
 * windows. The commercial player holds the music player for the break hand-over. The record
 * follows the music from construction, and the commercials only once they have started. Notices
 * from both players reach the notice signal as text. start() opens each player on its own and
 * gathers operator-readable problems; close() refuses until nothing is on air, so stop() has to
 * come first.
 */
#include "OnAirSession.h"

#include "AsRunFile.h"
#include "NowPlayingFile.h"
#include "OnAirRuntime.h"

#include "station/Station.h"

namespace kelvaro {

OnAirSession::OnAirSession(OnAirRuntime& onAir, RandomSource& random, const QString& userId, QObject* parent)
    : QObject(parent), m_onAir(onAir), m_record(onAir),
      m_music(std::make_unique<MusicPlayout>(onAir, random, userId)),
      m_commercials(std::make_unique<CommercialPlayout>(onAir.station(), onAir, m_music.get()))
{
    m_commercials->setUserId(userId);
    m_music->setCommercials(m_commercials.get());
    m_record.follow(m_music.get());
    connect(&m_record, &AirRecord::itemStarted, this, &OnAirSession::itemStarted);
    connect(&m_record, &AirRecord::itemEnded, this, &OnAirSession::itemEnded);
    // A notice with a title reads "title: text"; with an empty title, only the text is passed on.
    connect(m_music.get(), &MusicPlayout::notice, this, [this](const QString& title, const QString& text) {
        Q_EMIT notice(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
    });
    connect(m_commercials.get(), &CommercialPlayout::failure, this, &OnAirSession::notice);
}

OnAirSession::~OnAirSession()
{
    // The commercial player goes first: it holds the music player as its hand-over.
    m_commercials->setMusic(nullptr);
    m_music->setCommercials(nullptr);
    m_record.follow(static_cast<CommercialPlayout*>(nullptr));
    m_record.follow(static_cast<MusicPlayout*>(nullptr));
}

QList<PartTimer*> OnAirSession::timers()
{
    // One list for one driver: the music's timers, then the commercials', then the record's beat.
    return m_music->timers() + m_commercials->timers() + QList<PartTimer*>{&m_record.beat()};
}

void OnAirSession::keepAsRunFile(bool on)
{
    m_record.keepFiles(on);
}

bool OnAirSession::start()
{
    // Cleared so that problems() holds only what this start found.
    m_problems.clear();
    m_record.recover();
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
    // Breaks that the record's file shows aired today are taken as aired; skipped when the record
    // has no file.
    if (commercials && m_record.file())
        m_commercials->noteAiredBefore(m_record.file()->recent(m_onAir.station().clock().today()));
    // The record follows the commercials only after they started; a failed start leaves it
    // following the music alone.
    if (commercials)
        m_record.follow(m_commercials.get());
    if (!commercials) {
        m_problems << QStringLiteral("commercials: ") + error;
    } else if (!music && m_commercials->list().isEmpty()) {
        // No music and no schedule: the commercial player would wait in silence for a day.
        m_onAir.Aire1OnAir = false;
        m_commercials->close();
        commercials = false;
        m_problems << QStringLiteral("nothing can go on air: no music, and no commercial schedule for today");
    }
    // Either player is enough to be on air; a stream failure below is reported but does not change
    // the result.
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
    // Finished when the music window's on-air flag is down and the commercial player is idle.
    return !m_onAir.Aire2OnAir && m_commercials->state() == CommercialPlayout::State::Idle;
}

bool OnAirSession::close()
{
    if (!isFinished())
        return false;
    bool written = true;
    // A music player that never opened has no log to write and is not closed.
    if (m_music->openState() != MusicPlayout::OpenState::Closed) {
        m_music->close();
        written = m_music->WriteMusicLog();
    }
    m_onAir.Aire1OnAir = false;
    m_commercials->close();
    m_onAir.stopStream();
    m_record.airEnded();
    // The as-run part counts as written only when the flush worked and no line was lost.
    const bool asRun = m_record.flush() && m_record.lostLines() == 0;
    // flushLogs() comes first in the && chain, so the pending commercial lines are written even
    // when the music log or the as-run flush failed.
    return m_commercials->flushLogs() && written && asRun;
}

AsRunLog::Summary OnAirSession::summary() const
{
    AsRunLog::Summary s = m_record.log().counts();
    s.missedCommercials = m_commercials->counts().notAired + m_commercials->counts().cut;
    s.relaxedDraws = m_music->builder().relaxedDraws();
    return s;
}

} // namespace kelvaro
