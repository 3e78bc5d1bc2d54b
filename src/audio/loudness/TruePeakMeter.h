#pragma once
// The true peak of a sound: the largest magnitude of its samples and of the signal between them,
// found by oversampling each channel (4x below 96 kHz, 2x below 192 kHz, none above) with a
// polyphase windowed-sinc interpolator (49 taps, Hann window: libebur128's design, so figures
// stored before stay comparable).
//
// A block of samples can only interpolate to |y| <= (largest sum of |h| over the phases) x (the
// largest |x| the filter sees in it), so a block whose bound does not pass the peak found so far is
// not interpolated at all. The figure is the same as interpolating every sample; music mostly sits
// well below its peaks, so most blocks are passed over.

#include <cstddef>
#include <vector>

namespace kelvaro::audio {

class TruePeakMeter
{
public:
    // channels > 0, rate > 0.
    TruePeakMeter(int rate, int channels);

    // Interleaved frames, in order.
    void add(const float* frames, size_t count);

    // The largest magnitude over every channel so far, samples and in between (linear; 0 for silence).
    double peak() const { return m_peak; }
    // The largest sample magnitude alone.
    double samplePeak() const { return m_samplePeak; }

    int oversampling() const { return m_factor; }
    // On by default; off interpolates every block (the same figure, slower).
    void setBlockSkipping(bool on) { m_skipping = on; }

private:
    static constexpr size_t kBlock = 512;

    int m_channels = 0;
    int m_factor = 1;
    int m_taps = 0;              // per phase
    std::vector<float> m_coeffs; // (m_factor - 1) phases of m_taps each, newest sample first
    float m_gain = 1;            // the largest sum of |h| over the phases, rounded up
    std::vector<float> m_x;      // per channel: m_taps - 1 older samples, then the block
    float m_peak = 0;
    float m_samplePeak = 0;
    bool m_skipping = true;
};

} // namespace kelvaro::audio
