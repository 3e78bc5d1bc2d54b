#pragma once
// The loudness corrections the players apply on air. With loudness on, each song, jingle and
// commercial plays with the gain that brings its measured figures to the station's target (its
// true peak kept under -1 dBTP); an audio not measured, or silence, plays as recorded. The
// figures are read from the library's Loudness table when the player opens, and read again, at
// most every ten minutes of the station's clock, when an audio turns up that was not measured
// then (a scan may be measuring the library beside the air). UI thread.

#include "audio/loudness/Loudness.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace kelvaro {

class Station;

class AirLoudness
{
public:
    explicit AirLoudness(const Station& station);

    bool on() const { return m_on; }
    double targetLufs() const { return m_target; }
    // The linear gain the audio plays with: 1 when loudness is off, or the audio is not measured
    // or is silence.
    float gainFor(const QString& server, const QString& id);
    // The figures known for the audio.
    std::optional<audio::LoudnessFigures> figuresOf(const QString& server, const QString& id) const;

    static constexpr qint64 kRereadMs = 10 * 60 * 1000;

private:
    void read();
    static QString key(const QString& server, const QString& id);

    const Station& m_station;
    bool m_on = false;
    double m_target = 0;
    QHash<QString, audio::LoudnessFigures> m_figures;
    QDateTime m_readAt;
    bool m_failureSaid = false;
};

} // namespace kelvaro
