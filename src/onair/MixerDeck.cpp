/*
 * Maps each deck to a player through the desk: deck A to the commercials' player, deck B to the
 * music's player. Every control and level call first asks available() or playing(), which look the
 * player up again on each call. Nothing is kept between calls, so a deck whose player is not there
 * simply ignores its controls.
 */
#include "MixerDeck.h"

#include "OnAirDesk.h"
#include "OnAirRuntime.h"

#include "audio/QDX.h"

#include <cstdlib>

namespace kelvaro {

audio::QDX* MixerDeck::player() const
{
    OnAirDesk& desk = m_onAir.desk();
    if (m_which == Which::A)
        return desk.commercials() ? &desk.commercials()->player() : nullptr;
    return desk.music() ? desk.music()->player() : nullptr;
}

bool MixerDeck::available() const
{
    // The window's on-air flag comes first: an off-air deck is unavailable even with an
    // initialised player.
    const bool onAir = m_which == Which::A ? m_onAir.Aire1OnAir : m_onAir.Aire2OnAir;
    audio::QDX* p = player();
    return onAir && p && p->isInitialised();
}

bool MixerDeck::playing() const
{
    return available() && player()->Playing();
}

int MixerDeck::sliderStart() const
{
    // A volume of 80 starts the slider at -80; an unavailable deck starts at -100, the position of
    // full volume.
    return available() ? -player()->Volume() : -100;
}

void MixerDeck::volumeScrolled(int value)
{
    if (available())
        player()->setVolume(std::abs(value));
}

void MixerDeck::volumeChanged(int value)
{
    // Unlike volumeScrolled, this needs the player to be playing, not only available.
    if (playing())
        player()->setVolume(std::abs(value));
}

void MixerDeck::panScrolled(int value)
{
    if (available())
        player()->setPan(value);
}

void MixerDeck::panChanged(int value)
{
    if (playing())
        player()->setPan(value);
}

void MixerDeck::muteClicked(bool checked, int sliderValue)
{
    // Unmuting restores the slider's volume, e.g. slider -60 gives 60.
    if (playing())
        player()->setVolume(checked ? 0 : std::abs(sliderValue));
}

int MixerDeck::levelLeft() const
{
    return playing() ? player()->LevelLeft() : 0;
}

int MixerDeck::levelRight() const
{
    return playing() ? player()->LevelRight() : 0;
}

} // namespace kelvaro
