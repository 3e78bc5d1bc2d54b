#include "OnAirRuntime.h"

#include "OnAirDesk.h"
#include "TimeAnnouncer.h"

#include "onair/audio/AudioSystem.h"
#include "station/Station.h"

namespace kelvaro {

OnAirRuntime::OnAirRuntime(Station& station, std::unique_ptr<audio::AudioSystem> audio)
    : m_station(station), m_audio(std::move(audio)), m_announcer(std::make_unique<TimeAnnouncer>(*m_audio))
{
}

OnAirRuntime::~OnAirRuntime()
{
    m_desk.reset();
}

OnAirDesk& OnAirRuntime::desk()
{
    if (!m_desk)
        m_desk = std::make_unique<OnAirDesk>(*this);
    return *m_desk;
}

bool OnAirRuntime::announceTime()
{
    return m_announcer->DeterLengHora(m_station.servers.MainServer.Path, m_station.LanguageBase,
                                      m_station.clock().time());
}

} // namespace kelvaro
