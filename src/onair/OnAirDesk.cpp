/*
 * Owns the station's on-air players (music, commercials, quick play) together with the air lock
 * and the as-run record, and opens and closes them as the windows ask. Opening a player takes the
 * lock, picks the air device if no other player has, starts the stream, hands the player's timers
 * to the driver and links it to the record and to the other player. Closing unlinks it again, and
 * the lock is released only once neither player is open. endAir ramps both players down, then
 * waits on m_endWait until the air is quiet or the wait runs out, and finally closes them and
 * flushes every log.
 */
#include "OnAirDesk.h"

#include "AirDevices.h"
#include "AsRunFile.h"
#include "OnAirRuntime.h"

#include "audio/AudioSystem.h"
#include "base/Logging.h"
#include "station/Station.h"

#include <QCoreApplication>

namespace kelvaro {

namespace {
// The longest the end of the air is waited for: the music's Stop ramp takes a second.
constexpr int kEndTicks = 50; // of 100 ms
} // namespace

OnAirDesk::OnAirDesk(OnAirRuntime& onAir, QObject* parent)
    : QObject(parent), m_onAir(onAir), m_lock(onAir.station().folder().airLockFile()), m_record(onAir),
      m_endWait(QStringLiteral("endAir"), 100, [this] {
          // Runs every 100 ms: it finishes as soon as no player is on air and the record has
          // nothing but silence on air, or after 50 ticks (five seconds) whatever still sounds;
          // quiet tells finishEnd which case it was.
          const bool quiet = !playersOnAir() && !somethingOnAir();
          if (!quiet && ++m_endTicks < kEndTicks)
              return;
          finishEnd(quiet);
      })
{
    m_record.keepFiles(true);
    connect(&m_record, &AirRecord::onAirChanged, this, &OnAirDesk::airChanged);
}

OnAirDesk::~OnAirDesk()
{
    // The commercial player goes first: it holds the music player as its hand-over.
    if (m_commercials)
        m_commercials->setMusic(nullptr);
    if (m_music)
        m_music->setCommercials(nullptr);
    // Both players are unlinked from each other and from the record before either is destroyed, so
    // nothing keeps pointing at a player that is gone.
    m_record.follow(static_cast<CommercialPlayout*>(nullptr));
    m_record.follow(static_cast<MusicPlayout*>(nullptr));
    m_commercials.reset();
    m_music.reset();
    m_quickPlay.reset();
}

void OnAirDesk::drive(const QList<PartTimer*>& timers)
{
    // The flag is set before the recursive call, so the record's beat and m_endWait are added
    // exactly once, together with the first timers driven.
    if (!m_recordDriven) { // the record's beat and the end of the air tick with the players
        m_recordDriven = true;
        drive({&m_record.beat(), &m_endWait});
    }
    for (PartTimer* t : timers) {
        // A driver set from outside takes the timers instead of the desk's own m_driver.
        if (m_addTimer)
            m_addTimer(t);
        else
            m_driver.add(t);
    }
}

void OnAirDesk::startStream()
{
    QString error;
    // m_streamRefused keeps later refusals quiet after the first warning.
    if (!m_onAir.startStream(&error) && !m_streamRefused) {
        m_streamRefused = true;
        qCWarning(lcOnAir).noquote() << "the stream did not start:" << error;
    }
}

// A holder comes back only when another process holds the lock; nullopt when this desk already
// holds it, has just taken it, or could not take it at all.
std::optional<AirHolder> OnAirDesk::holdAir()
{
    if (m_lock.isHeld())
        return std::nullopt;
    std::optional<AirHolder> holder;
    QString why;
    const QString program = QCoreApplication::applicationName().isEmpty()
                                ? QStringLiteral("kelvaro")
                                : QCoreApplication::applicationName();
    switch (m_lock.take(AirHolder::thisProcess(program, QDateTime::currentDateTime()), &holder, &why)) {
    case AirLock::Taken::Yes:
        return std::nullopt;
    case AirLock::Taken::HeldElsewhere:
        return holder;
    case AirLock::Taken::Failed:
        qCWarning(lcOnAir).noquote() << why << "; the air goes on without the lock";
        return std::nullopt;
    }
    return std::nullopt;
}

void OnAirDesk::releaseAirWhenClosed()
{
    // The lock stays held while either player is still open.
    if (!m_music && !m_commercials)
        m_lock.release();
}

MusicPlayout& OnAirDesk::openMusic(const QString& userId)
{
    // Only the first call builds the player; later calls return it as it is and ignore userId.
    // open() comes last, so the timers, the record and the commercial link are all in place before
    // row 1 goes on air.
    if (!m_music) {
        holdAir();
        if (!m_commercials)
            chooseAirDevice();
        // Chance is seeded from the clock as the window opens.
        m_random.reseed(quint32(m_onAir.station().clock().now().toMSecsSinceEpoch()));
        m_music = std::make_unique<MusicPlayout>(m_onAir, m_random, userId);
        m_record.recover();
        m_record.follow(m_music.get());
        connect(m_music.get(), &MusicPlayout::deadAirChanged, this, &OnAirDesk::airChanged);
        connect(m_music.get(), &MusicPlayout::onAirChanged, this, &OnAirDesk::airChanged);
        startStream();
        drive(m_music->timers());
        if (m_commercials) {
            m_commercials->setMusic(m_music.get());
            m_music->setCommercials(m_commercials.get());
        }
        m_music->open();
        Q_EMIT playersChanged();
    }
    return *m_music;
}

CommercialPlayout* OnAirDesk::openCommercials(const QString& userId, QString* error)
{
    if (m_commercials)
        return m_commercials.get();
    if (!m_music)
        chooseAirDevice();
    holdAir();
    // m_music.get() is null when the music window is not open.
    auto player = std::make_unique<CommercialPlayout>(m_onAir.station(), m_onAir, m_music.get());
    player->setUserId(userId);
    drive(player->timers());
    m_record.recover();
    // If start fails, the unmoved player is dropped at the return, and the lock is released if
    // music is not open either.
    if (!player->start(m_onAir.airDevice, error)) {
        releaseAirWhenClosed();
        return nullptr;
    }
    startStream();
    player->noteAiredBefore(m_record.file()->recent(m_onAir.station().clock().today()));
    m_commercials = std::move(player);
    m_record.follow(m_commercials.get());
    connect(m_commercials.get(), &CommercialPlayout::stateChanged, this, &OnAirDesk::airChanged);
    if (m_music)
        m_music->setCommercials(m_commercials.get());
    Q_EMIT playersChanged();
    return m_commercials.get();
}

bool OnAirDesk::closeMusic()
{
    if (!m_music)
        return true;
    // A refused close (the music is on air) leaves the player open and linked.
    if (!m_music->close())
        return false;
    if (m_commercials)
        m_commercials->setMusic(nullptr);
    m_record.follow(static_cast<MusicPlayout*>(nullptr));
    m_music.reset();
    releaseAirWhenClosed();
    Q_EMIT playersChanged();
    return true;
}

bool OnAirDesk::closeCommercials()
{
    if (!m_commercials)
        return true;
    if (!m_commercials->close())
        return false;
    m_commercials->flushLogs();
    if (m_music)
        m_music->setCommercials(nullptr);
    m_record.follow(static_cast<CommercialPlayout*>(nullptr));
    m_commercials.reset();
    releaseAirWhenClosed();
    Q_EMIT playersChanged();
    return true;
}

void OnAirDesk::chooseAirDevice()
{
    const audio::AudioSystem& a = m_onAir.audio();
    const DeviceChoice choice = airDevice(m_onAir.station(), a.outputNames());
    // -1 when no device was found: the air plays on the default output.
    m_onAir.airDevice = choice.device.value_or(-1);
    m_missingAir = choice.missingName;
    if (!choice.problem.isEmpty())
        qCWarning(lcOnAir).noquote()
            << QStringLiteral("%1; the air plays on the default output").arg(choice.problem);
}

QuickPlay& OnAirDesk::quickPlay()
{
    if (!m_quickPlay) {
        m_quickPlay = std::make_unique<QuickPlay>(m_onAir.station(), m_onAir.audio(), m_onAir.airDevice);
        Q_EMIT playersChanged();
    }
    return *m_quickPlay;
}

void OnAirDesk::setUserId(const QString& userId)
{
    if (m_music)
        m_music->setUserId(userId);
    if (m_commercials) {
        // The pending lines are written under the user logged in so far before the new user takes
        // over.
        m_commercials->flushLogs();
        m_commercials->setUserId(userId);
    }
}

bool OnAirDesk::somethingOnAir() const
{
    for (const AsRunItem& item : m_record.onAir())
        if (item.kind != AsRunItem::Kind::Silence)
            return true;
    return false;
}

bool OnAirDesk::deadAirAlarm() const
{
    return m_music && m_music->deadAirAlarm();
}

bool OnAirDesk::playersOnAir() const
{
    return m_onAir.Aire2OnAir || (m_commercials && m_commercials->state() != CommercialPlayout::State::Idle);
}

void OnAirDesk::finishEnd(bool quiet)
{
    m_endWait.stop();
    bool written = true;
    if (m_music) {
        m_onAir.Aire2OnAir =
            false; // (after the wait, off air whatever the ramp did: what plays ends, logged)
        // close() is refused while Aire2OnAir, which is why that flag was cleared just before.
        m_music->close();
        written = m_music->WriteMusicLog() && written;
    }
    if (m_commercials) {
        m_onAir.Aire1OnAir = false;
        m_commercials->close();
        written = m_commercials->flushLogs() && written;
    }
    m_record.airEnded();
    // written is true only if every log was written and the record lost no lines. done gets
    // written && quiet: a wait that timed out with a song still on air reports false even when
    // every log was written.
    written = m_record.flush() && m_record.lostLines() == 0 && written;
    if (m_ended)
        std::exchange(m_ended, {})(written && quiet);
}

void OnAirDesk::endAir(std::function<void(bool)> done)
{
    m_ended = std::move(done);
    m_endTicks = 0;
    if (m_commercials) {
        m_commercials->setMusic(nullptr); // no new break, no music handed back
        m_commercials->setManual(true);
        m_commercials->Stop();
    }
    if (m_music) {
        // Both players go to manual operation so that nothing new starts during the ramp.
        m_music->setManualMode(true); // nothing new starts while it ramps down
        m_music->stop();
    }
    if (!playersOnAir() && !somethingOnAir()) // nothing to wait for
        return finishEnd(true);
    // When no player has driven timers yet, drive({}) still adds the record's beat and m_endWait,
    // so the wait can tick.
    if (!m_recordDriven)
        drive({});
    m_endWait.start();
}

} // namespace kelvaro
