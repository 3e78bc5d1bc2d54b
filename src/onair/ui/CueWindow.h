#pragma once
// frmCue, pre-listen: plays a row of the music list on the station's second sound output through
// its own player (CuePlayer), with a position slider and a level meter. Without a second output it
// says so and can only be closed. Closing stops its player.

#include "onair/CuePlayer.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace kelvaro {
class Station;
namespace audio {
class AudioSystem;
}
} // namespace kelvaro

namespace kelvaro::ui {

class ClickLabel;
class SliderBar;
class VuMeter;

class CueWindow : public QWidget
{
    Q_OBJECT
public:
    // airDevice: the air's output, which the pre-listen never plays on.
    CueWindow(Station& station, audio::AudioSystem& audio, int airDevice = -1, QWidget* parent = nullptr);
    ~CueWindow() override;

    // Prepares the audio the row tag names (the message when there is no second output).
    void SetData(const QString& rowTag);
    const CuePlayer& player() const { return m_player; }
    SliderBar* slider() const { return m_bar; }

    void play();
    void stop();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void tick();

    Station& m_station;
    CuePlayer m_player;
    QLabel* m_name;
    QLabel* m_length;
    QToolButton* m_play;
    QToolButton* m_stop;
    ClickLabel* m_playLabel;
    ClickLabel* m_stopLabel;
    SliderBar* m_bar;
    VuMeter* m_vu;
    QTimer m_update;
};

} // namespace kelvaro::ui
