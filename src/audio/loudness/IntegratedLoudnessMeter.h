#pragma once
// The integrated loudness of a sound (EBU R128 / BS.1770, LUFS): K-weighted (a high shelf, then a
// high pass), mean square per channel in 400 ms blocks every 100 ms, weighted over the channels,
// gated at -70 LUFS and then 10 LU under the mean of what passed. A mono sound counts twice, as it
// airs on both sides of the stereo bus. More channels are taken in the usual layouts (four: L R LS
// RS; five: L R C LS RS; six: L R C LFE LS RS; three: L R C), surrounds at +1.5 dB, the LFE and
// any beyond six not counted. Filters and gating are libebur128's, so figures stored before
// stay comparable.
//
// Channels are filtered two at a time in one pair of double lanes, and each filter's feedback is
// summed last, so a sample costs little more than the filters' feedback latency.

#include <cstddef>
#include <limits>
#include <vector>

namespace kelvaro::audio {

class IntegratedLoudnessMeter
{
public:
    // channels > 0, rate > 0.
    IntegratedLoudnessMeter(int rate, int channels);

    // Interleaved frames, in order.
    void add(const float* frames, size_t count);

    // -inf when no block passes the absolute gate (silence, or less than 400 ms of sound).
    double integratedLufs() const;

private:
    using Lanes = double __attribute__((vector_size(16)));
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
    };
    struct Pair
    {
        size_t first, second; // channels (the same twice for a lone last channel)
        Lanes x1{}, x2{};     // input history
        Lanes y1{}, y2{};     // after the shelf
        Lanes z1{}, z2{};     // after the high pass
    };

    void filter(const float* frames, size_t count);

    int m_channels = 0;
    Biquad m_shelf{}, m_highPass{};
    std::vector<Pair> m_pairs;
    std::vector<double> m_pairWeights; // two per pair
    size_t m_subBlockFrames = 0;       // 100 ms
    size_t m_inSubBlock = 0;
    double m_subBlockSum = 0;    // the current 100 ms, weighted over the channels
    double m_lastSubBlocks[4]{}; // the last four finished, newest last
    size_t m_subBlocks = 0;
    std::vector<double> m_blocks; // mean squares of the 400 ms blocks over the absolute gate
};

} // namespace kelvaro::audio
