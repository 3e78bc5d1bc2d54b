#include "OnAirDesk.h"

#include "OnAirRuntime.h"

#include "station/Station.h"
#include "base/Logging.h"

namespace kelvaro {

OnAirDesk::OnAirDesk(OnAirRuntime& onAir, QObject* parent)
    : QObject(parent), m_onAir(onAir), m_asRunFile(onAir.station().folder())
{
}

OnAirDesk::~OnAirDesk()
{
    // The commercial player goes first: it holds the music player as its hand-over.
    if (m_commercials)
        m_commercials->setMusic(nullptr);
    m_commercials.reset();
    m_music.reset();
}

void OnAirDesk::drive(const QList<PartTimer*>& timers)
{
    for (PartTimer* t : timers) {
        if (m_addTimer)
            m_addTimer(t);
        else
            m_driver.add(t);
    }
}

void OnAirDesk::startStream()
{
    QString error;
    if (!m_onAir.startStream(&error) && !m_streamRefused) {
        m_streamRefused = true;
        qCWarning(lcOnAir).noquote() << "the stream did not start:" << error;
    }
}

MusicPlayout& OnAirDesk::openMusic(const QString& userId)
{
    if (!m_music) {
        // Chance is seeded from the clock as the window opens.
        m_random.reseed(quint32(m_onAir.station().clock().now().toMSecsSinceEpoch()));
        m_music = std::make_unique<MusicPlayout>(m_onAir, m_random, userId);
        connect(m_music.get(), &MusicPlayout::rowStarted, this, [this](const AiredItem& item) {
            if (item.kind == AirKind::Song)
                m_onAir.songStarted(item.artist, item.title);
        });
        startStream();
        connect(m_music.get(), &MusicPlayout::rowEnded, this, [this](const AiredItem& aired) {
            AsRunItem item = asRunItem(aired);
            item.end = m_onAir.station().clock().now();
            m_asRunFile.append(item);
        });
        drive(m_music->timers());
        if (m_commercials)
            m_commercials->setMusic(m_music.get());
        m_music->open();
        Q_EMIT playersChanged();
    }
    return *m_music;
}

CommercialPlayout* OnAirDesk::openCommercials(const QString& userId, QString* error)
{
    if (m_commercials)
        return m_commercials.get();
    auto player = std::make_unique<CommercialPlayout>(m_onAir.station(), m_onAir, m_music.get());
    player->setUserId(userId);
    drive(player->timers());
    connect(player.get(), &CommercialPlayout::itemEnded, this,
            [this](const AsRunItem& item) { m_asRunFile.append(item); });
    if (!player->start(m_onAir.airDevice, error))
        return nullptr;
    startStream();
    player->noteAiredBefore(m_asRunFile.recent(m_onAir.station().clock().today()));
    m_commercials = std::move(player);
    Q_EMIT playersChanged();
    return m_commercials.get();
}

void OnAirDesk::setQuickPlay(QuickPlay* quickPlay)
{
    if (quickPlay == m_quickPlay)
        return;
    m_quickPlay = quickPlay;
    Q_EMIT playersChanged();
}

bool OnAirDesk::closeMusic()
{
    if (!m_music)
        return true;
    if (!m_music->close())
        return false;
    if (m_commercials)
        m_commercials->setMusic(nullptr);
    m_music.reset();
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
    m_commercials.reset();
    Q_EMIT playersChanged();
    return true;
}

} // namespace kelvaro
