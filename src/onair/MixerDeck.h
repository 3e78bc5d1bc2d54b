#pragma once
// One deck of the mixer (frmMixer) without its widgets: deck A the commercial player, deck B the
// music player. A deck is available while its window is on air (Aire1OnAir, Aire2OnAir); only then
// do its volume, balance and mute reach the player. The volume slider holds the negated volume.
// UI thread.

namespace kelvaro {

class OnAirRuntime;
namespace audio {
class QDX;
}

class MixerDeck
{
public:
    enum class Which
    {
        A, // commercials
        B, // music
    };
    MixerDeck(OnAirRuntime& onAir, Which which) : m_onAir(onAir), m_which(which) {}

    Which which() const { return m_which; }
    // The deck's window is on air and its player is there.
    bool available() const;
    bool playing() const;
    // Where the volume slider starts: minus the player's volume (-100 when not available).
    int sliderStart() const;
    // The operator moved the volume slider (value: the negated volume).
    void volumeScrolled(int value);
    // The slider's value changed some other way (keys, a click on the track).
    void volumeChanged(int value);
    void panScrolled(int value);
    void panChanged(int value);
    // The mute box clicked: silent when checked, else the slider's volume.
    void muteClicked(bool checked, int sliderValue);
    // The level bars: left and right while the deck is on air and playing, else 0.
    int levelLeft() const;
    int levelRight() const;

private:
    audio::QDX* player() const;

    OnAirRuntime& m_onAir;
    Which m_which;
};

} // namespace kelvaro
