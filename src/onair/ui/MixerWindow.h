#pragma once
// frmMixer: deck A (the commercial player) and deck B (the music player), each with its volume
// (the slider holds the negated volume), balance with a centre button, mute and two level bars.
// A deck acts only while its window is on air (MixerDeck).

#include "onair/MixerDeck.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QProgressBar;
class QSlider;
class QToolButton;

namespace kelvaro {
class OnAirRuntime;
class Station;
} // namespace kelvaro

namespace kelvaro::ui {

class MixerWindow : public QWidget
{
    Q_OBJECT
public:
    MixerWindow(Station& station, OnAirRuntime& onAir, QWidget* parent = nullptr);

    struct Deck
    {
        MixerDeck deck;
        QSlider* volume = nullptr;
        QSlider* pan = nullptr;
        QToolButton* centre = nullptr;
        QCheckBox* mute = nullptr;
        QProgressBar* left = nullptr;
        QProgressBar* right = nullptr;
    };
    Deck& deckA() { return m_a; }
    Deck& deckB() { return m_b; }
    // tmMixer's tick: the level bars and which deck is available.
    void tick();

private:
    QWidget* buildDeck(Deck& d, const QString& title);

    Station& m_station;
    Deck m_a, m_b;
    QTimer m_tmMixer;
};

} // namespace kelvaro::ui
