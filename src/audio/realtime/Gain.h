#pragma once
// The player's volume curve and balance law, and the media graph's attenuation scale.

#include <algorithm>
#include <cmath>

namespace kelvaro::audio {

// Volume 0..100 to a linear gain: (v/100)^2. 0 is silent, 100 unity, monotonic; 50 is -12 dB,
// 10 is -40 dB, 1 is -80 dB (the talk-over floor).
inline float volumeGain(int volume)
{
    const float v = float(std::clamp(volume, 0, 100)) / 100.0f;
    return v * v;
}

// Balance -100 (left) .. 100 (right): an equal-power law normalised to unity at the centre, so a
// centred sound plays as recorded and a side is never boosted: left = min(1, sqrt2 cos t),
// right = min(1, sqrt2 sin t), t = (pan + 100) / 200 * pi/2.
inline void panGains(int pan, float& left, float& right)
{
    const double t = (double(std::clamp(pan, -100, 100)) + 100.0) / 200.0 * (M_PI / 2.0);
    left = float(std::min(1.0, std::sqrt(2.0) * std::cos(t)));
    right = float(std::min(1.0, std::sqrt(2.0) * std::sin(t)));
    if (pan >= 100)
        left = 0.0f;
    if (pan <= -100)
        right = 0.0f;
}

// Attenuation in hundredths of a decibel (0 = none, -10000 or less = silent) to a linear gain.
inline float attenuationGain(long hundredthsDb)
{
    if (hundredthsDb <= -10000)
        return 0.0f;
    return float(std::pow(10.0, double(std::min(0L, hundredthsDb)) / 2000.0));
}

} // namespace kelvaro::audio
