/*
 * Pre-listens to one library audio through its own QDX, on a cue output other than the air's.
 * SetData turns a row tag into an audio and its server, prepares the captions, opens the file and
 * sets m_ready. play and seek act only while m_ready holds; stop, isPlaying and level only check
 * that the QDX is initialised. The slider counts in units of 100 bytes of the QDX position.
 */
#include "CuePlayer.h"

#include "AirDevices.h"

#include "base/Helpers.h"
#include "base/PathResolver.h"
#include "library/LibraryModel.h"
#include "onair/MusicList.h"
#include "station/Station.h"

#include <cmath>

namespace kelvaro {

CuePlayer::CuePlayer(Station& station, audio::AudioSystem& audio, int airDevice)
    : m_station(station), m_audio(audio), m_airDevice(airDevice), m_qdx(audio)
{
}

CuePlayer::~CuePlayer()
{
    // Releases the player in this order: Stop, Close, then Shutdown.
    m_qdx.Stop();
    m_qdx.Close();
    m_qdx.Shutdown();
}

int CuePlayer::device() const
{
    // Recomputed on each call from the current output names, so an output removed meanwhile is
    // noticed; any negative result means no cue output.
    return cueDevice(m_station, m_audio.outputNames(), m_airDevice, m_audio.defaultOutputIndex())
        .device.value_or(-2);
}

bool CuePlayer::hasDevice() const
{
    // An output that is not there would be the default one: the air. Never pre-listen there.
    return device() >= 0;
}

QString CuePlayer::whyNoDevice() const
{
    return cueDevice(m_station, m_audio.outputNames(), m_airDevice, m_audio.defaultOutputIndex()).problem;
}

bool CuePlayer::SetData(const QString& rowTag, QString* error)
{
    // Cleared first, so a failed call leaves play and seek inert even after an earlier success.
    m_ready = false;
    if (!hasDevice()) {
        if (error)
            *error = QStringLiteral("no cue output");
        return false;
    }
    const RowTag tag = RowTag::parse(rowTag);
    // Needs a tag that names an audio and a loaded library; the server is then fetched for its
    // folder.
    const clsAudio* audio = tag.namesAudio() && m_station.Biblio
                                ? m_station.Biblio->findAudio(tag.server(), tag.genre(), tag.id())
                                : nullptr;
    const clsSrv* server = audio ? m_station.Biblio->Item(tag.server()) : nullptr;
    if (!audio || !server) {
        if (error)
            *error = QStringLiteral("the row names no audio of the library");
        return false;
    }
    m_name = m_station.texts()(OwnText::CueName).arg(audio->Artist, audio->Title);
    m_length = m_station.texts()(OwnText::CueLength).arg(MinSec(audio->Seconds));
    // The QDX takes the device chosen on this call and is initialised again on every SetData.
    m_qdx.setDevice(device());
    m_qdx.Init(false, false, 44100);
    // Joins the server's folder to the audio's relative path and resolves the result without
    // regard to letter case.
    const QString file = resolveCaseInsensitive(server->SrvPath + QLatin1Char('/') + audio->Path);
    if (!m_qdx.Open(file, error))
        return false;
    m_ready = true;
    return true;
}

qint64 CuePlayer::sliderMax() const
{
    return m_qdx.LengthBytes() / 100;
}

qint64 CuePlayer::sliderPos() const
{
    // Rounded to the nearest unit: PositionBytes 12,345 gives 123, and seek(123) goes to byte
    // 12,300.
    return std::llround(double(m_qdx.PositionBytes()) / 100.0);
}

int CuePlayer::level() const
{
    return m_qdx.isInitialised() ? m_qdx.LevelRight() : 0;
}

void CuePlayer::play()
{
    if (m_ready)
        m_qdx.Play();
}

void CuePlayer::stop()
{
    if (m_qdx.isInitialised())
        m_qdx.Stop();
}

bool CuePlayer::isPlaying() const
{
    return m_qdx.isInitialised() && m_qdx.Playing();
}

void CuePlayer::seek(qint64 value)
{
    if (m_ready)
        m_qdx.setPositionBytes(value * 100);
}

} // namespace kelvaro
