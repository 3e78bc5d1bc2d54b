#pragma once
// What the players take from the library's measurements on air. With loudness on, each song,
// jingle and commercial plays with the gain that brings its measured figures to the station's
// target (its true peak kept under -1 dBTP); an audio not measured, or silence, plays as recorded.
// Whether loudness is on or not, a song's cues tell where its music starts and ends (the silence
// before and after it left out). The figures and cues are read from the library's Loudness table
// when the player opens, and read again, at most every ten minutes of the station's clock, when an
// audio turns up that was not measured then (a scan or an import may be measuring beside the
// air). UI thread.

#include "audio/loudness/Loudness.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace kelvaro {

class Station;

// Where a song's music starts and ends, in seconds from the start of its file.
struct AirCues
{
    double in = 0;
    double out = 0;
};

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
    // The audio's cues; nothing when it has none that make sense (the music would be shorter than
    // a second, or start later than kMaxCueIn).
    std::optional<AirCues> cuesFor(const QString& server, const QString& id);
    static constexpr double kMaxCueIn = 30.0;

    static constexpr qint64 kRereadMs = 10 * 60 * 1000;

private:
    void read();
    // Reads again when the audio is not known and the last read is older than kRereadMs.
    void readIfUnknown(const QString& key);
    static QString key(const QString& server, const QString& id);

    const Station& m_station;
    bool m_on = false;
    double m_target = 0;
    QHash<QString, audio::LoudnessFigures> m_figures; // measured (or standing in)
    QHash<QString, AirCues> m_cues;
    QDateTime m_readAt;
    bool m_failureSaid = false;
};

} // namespace kelvaro
