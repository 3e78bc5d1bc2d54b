#pragma once
// The cue window (frmCue) without its widgets: pre-listens to a row of the music list on the
// station's pre-listen output (cueDevice(): by its name, else CueDevice), never on the air's. Its
// own QDX on that output, what the window shows (name, length, slider, meter), Play, Stop and
// seeking. UI thread.

#include "audio/QDX.h"

#include <QString>

namespace kelvaro {

class Station;

class CuePlayer
{
public:
    // airDevice: the output the air plays on (-1: the default one).
    CuePlayer(Station& station, audio::AudioSystem& audio, int airDevice = -1);
    ~CuePlayer();

    // Whether a pre-listen output is chosen, there, and not the air's.
    bool hasDevice() const;
    int device() const;
    // Why there is none (empty when there is).
    QString whyNoDevice() const;
    // SetData: prepares the audio the row tag names (server^genre^Id^…). False when there is no
    // cue output or the tag names no playable audio; error says which.
    bool SetData(const QString& rowTag, QString* error = nullptr);

    QString nameText() const { return m_name; } // "Nombre: " artist, two blanks, title (in the language)
    QString durationText() const { return m_length; } // "Duracion: " mm:ss (in the language)
    qint64 sliderMax() const;                         // LengthBytes / 100
    qint64 sliderPos() const;                         // PositionBytes / 100
    int level() const;                                // LevelRight, for the meter

    void play();
    void stop();
    bool isPlaying() const;
    // The slider moved: PositionBytes = value x 100.
    void seek(qint64 value);

    const audio::QDX& player() const { return m_qdx; }

private:
    Station& m_station;
    audio::AudioSystem& m_audio;
    int m_airDevice;
    audio::QDX m_qdx;
    QString m_name, m_length;
    bool m_ready = false;
};

} // namespace kelvaro
