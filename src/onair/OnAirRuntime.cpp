/*
 * Holds what keeps the station on air apart from any window: the audio system, the time announcer,
 * a desk made on the first desk() call, and the Icecast stream. The stream runs on the air
 * device's engine and is handed the last song's artist and title, so a stream started mid-song
 * shows it at once. Teardown goes desk, then stream, then the rest.
 */
#include "OnAirRuntime.h"

#include "OnAirDesk.h"
#include "TimeAnnouncer.h"

#include "audio/AudioSystem.h"
#include "station/Station.h"
#include "stream/AirStream.h"
#include "stream/StreamPassword.h"

namespace kelvaro {

OnAirRuntime::OnAirRuntime(Station& station, std::unique_ptr<audio::AudioSystem> audio)
    : m_station(station), m_audio(std::move(audio)), m_announcer(std::make_unique<TimeAnnouncer>(*m_audio))
{
}

OnAirRuntime::~OnAirRuntime()
{
    // The desk's players go first, then the stream, so neither outlives the engines it uses; the
    // announcer and the audio system follow in reverse declaration order.
    m_desk.reset();
    m_stream.reset();
}

bool OnAirRuntime::startStream(QString* error)
{
    const StreamConfig& config = m_station.config().stream;
    // Off, or already running: nothing to do. A failed start leaves m_stream empty, so a later
    // call tries again.
    if (!config.on || m_stream)
        return true;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (config.format != QLatin1String("mp3"))
        return fail(
            QStringLiteral("the stream's format %1 is not one Kelvaro makes (mp3)").arg(config.format));
    QString why;
    const std::optional<QString> password = readStreamPassword(m_station.folder(), config, &why);
    if (!password)
        return fail(why);
    audio::IcecastTarget target;
    target.host = config.host;
    target.port = config.port;
    target.mount = config.mount;
    target.user = config.user;
    target.password = *password;
    target.bitrate = config.bitrate;
    auto stream = std::make_unique<audio::AirStream>(m_audio->engine(airDevice), target);
    if (!stream->start(&why))
        return fail(why);
    if (m_song)
        stream->songStarted(m_song->first, m_song->second);
    m_stream = std::move(stream);
    return true;
}

void OnAirRuntime::stopStream()
{
    m_stream.reset();
}

void OnAirRuntime::songStarted(const QString& artist, const QString& title)
{
    m_song = std::make_pair(artist, title);
    if (m_stream)
        m_stream->songStarted(artist, title);
}

OnAirDesk& OnAirRuntime::desk()
{
    if (!m_desk)
        m_desk = std::make_unique<OnAirDesk>(*this);
    return *m_desk;
}

bool OnAirRuntime::announceTime()
{
    return m_announcer->DeterLengHora(m_station.folder().serverFolder(m_station.servers.MainServer.Path),
                                      m_station.LanguageBase, m_station.clock().time(), airDevice);
}

} // namespace kelvaro
