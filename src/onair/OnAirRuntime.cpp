#include "OnAirRuntime.h"

#include "TimeAnnouncer.h"

#include "onair/audio/AudioSystem.h"
#include "station/Station.h"

namespace kelvaro {

OnAirRuntime::OnAirRuntime(Station& station, std::unique_ptr<audio::AudioSystem> audio)
    : m_station(station), m_audio(std::move(audio)), m_announcer(std::make_unique<TimeAnnouncer>(*m_audio))
{
}

OnAirRuntime::~OnAirRuntime() = default;

bool OnAirRuntime::announceTime()
{
    return m_announcer->DeterLengHora(m_station.servers.MainServer.Path, m_station.LanguageBase,
                                      m_station.clock().time());
}

} // namespace kelvaro
