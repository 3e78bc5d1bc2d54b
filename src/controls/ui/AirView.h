#pragma once
// A window over a player of the air (the music and commercial windows): logging out closes it as a
// view only, with no question, and its player plays on; the next user's window takes it over.

namespace kelvaro::ui {

class AirView
{
public:
    virtual ~AirView() = default;
    // Closes the window and leaves its player as it is, on air or not.
    virtual void closeLeavingAir() = 0;
};

} // namespace kelvaro::ui
