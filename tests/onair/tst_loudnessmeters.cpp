// The integrated loudness and true-peak meters against libebur128 on the same samples: tones
// across the band, inter-sample peaks, a clipped square, silence, mono and several channels,
// gating, rates that oversample 4x, 2x and not at all; and the true-peak meter's passing over of
// quiet blocks, which must not change its figure.
#include "AudioFiles.h"

#include "audio/loudness/IntegratedLoudnessMeter.h"
#include "audio/loudness/TruePeakMeter.h"

#include <QtTest>

#include <ebur128.h>

#include <cmath>
#include <functional>

using namespace kelvaro;
using namespace kelvaro::audio;

namespace {

// Both meters read the same filter design and gating as libebur128: what differs is rounding
// (float against double sums), far under a hundredth of a dB. A wrong tap, phase or weight shows
// as tenths of a dB or more.
constexpr double kToleranceDb = 0.01;

using Samples = std::vector<float>;

// Every channel the same function of the frame number.
Samples wave(int channels, long frames, const std::function<double(long)>& f)
{
    Samples out(size_t(frames * channels));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i * channels + c)] = float(f(i));
    return out;
}

Samples sine(int rate, int channels, double freq, double amplitude, double seconds, double phase = 0)
{
    return wave(channels, long(rate * seconds),
                [=](long i) { return amplitude * std::sin(2.0 * M_PI * freq * double(i) / rate + phase); });
}

Samples joined(Samples a, const Samples& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case
{
    const char* name;
    int rate;
    int channels;
    std::function<Samples()> samples;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"1 kHz full scale", 44100, 2, [] { return sine(44100, 2, 997, 1.0, 3); }},
        {"5 kHz, 48 kHz", 48000, 2, [] { return sine(48000, 2, 5000, 0.9, 3); }},
        {"near a quarter of the rate", 44100, 2, [] { return sine(44100, 2, 10900, 1.0, 3, 0.3); }},
        {"near Nyquist", 44100, 2, [] { return sine(44100, 2, 19000, 0.8, 3, 0.7); }},
        {"quarter rate at 45 degrees: +3 dB between samples", 48000, 2,
         [] { return sine(48000, 2, 12000, 1.0, 2, M_PI / 4); }},
        {"clipped square", 44100, 2,
         [] { return wave(2, 44100 * 2, [](long i) { return (i / 50) % 2 ? 1.0 : -1.0; }); }},
        {"mono", 44100, 1, [] { return sine(44100, 1, 3000, 0.5, 3, 1.0); }},
        {"stereo, the peak on one side", 44100, 2,
         [] {
             Samples s = test::pinkNoise(2, 44100 * 3, 0.3f, 7);
             for (size_t i = 1; i < s.size(); i += 2)
                 s[i] *= 2.5f;
             return s;
         }},
        {"1-second jingle", 44100, 2, [] { return test::pinkNoise(2, 44100, 0.9f, 3); }},
        {"sound, then quiet under the relative gate, then silence", 44100, 2,
         [] {
             return joined(joined(sine(44100, 2, 1000, 0.5, 3), sine(44100, 2, 1000, 0.01, 6)),
                           Samples(44100 * 2 * 5, 0.0f));
         }},
        {"under the absolute gate", 44100, 2, [] { return sine(44100, 2, 1000, 0.0001, 2); }},
        {"silence", 44100, 2, [] { return Samples(44100 * 2 * 2, 0.0f); }},
        {"shorter than a block", 44100, 2, [] { return sine(44100, 2, 1000, 0.5, 0.3); }},
        {"96 kHz oversamples 2x", 96000, 2, [] { return sine(96000, 2, 23900, 1.0, 2, 0.5); }},
        {"192 kHz: samples alone", 192000, 2, [] { return sine(192000, 2, 47000, 1.0, 1, 0.5); }},
        {"six channels", 48000, 6, [] { return test::pinkNoise(6, 48000 * 3, 0.5f, 11); }},
        {"four channels", 48000, 4, [] { return test::pinkNoise(4, 48000 * 3, 0.5f, 12); }},
        {"five channels", 48000, 5, [] { return test::pinkNoise(5, 48000 * 3, 0.5f, 13); }},
    };
    return all;
}

double db(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

bool near(double a, double b)
{
    return (std::isinf(a) && a == b) || std::fabs(a - b) < kToleranceDb;
}

} // namespace

class TestLoudnessMeters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void asLibebur128_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << int(i);
    }
    void asLibebur128()
    {
        QFETCH(int, index);
        const Case& c = cases()[size_t(index)];
        const Samples s = c.samples();
        const size_t frames = s.size() / size_t(c.channels);

        ebur128_state* st =
            ebur128_init(unsigned(c.channels), unsigned(c.rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        QVERIFY(st);
        if (c.channels == 1)
            ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
        ebur128_add_frames_float(st, s.data(), frames);
        double lufs = 0, peak = 0;
        ebur128_loudness_global(st, &lufs);
        for (int ch = 0; ch < c.channels; ++ch) {
            double p = 0;
            ebur128_true_peak(st, unsigned(ch), &p);
            peak = std::max(peak, p);
        }
        ebur128_destroy(&st);

        IntegratedLoudnessMeter integrated(c.rate, c.channels);
        TruePeakMeter truePeak(c.rate, c.channels);
        integrated.add(s.data(), frames);
        truePeak.add(s.data(), frames);
        QVERIFY2(
            near(integrated.integratedLufs(), lufs),
            qPrintable(QStringLiteral("%1 LUFS, libebur128 %2").arg(integrated.integratedLufs()).arg(lufs)));
        QVERIFY2(near(db(truePeak.peak()), db(peak)),
                 qPrintable(QStringLiteral("%1 dBTP, libebur128 %2").arg(db(truePeak.peak())).arg(db(peak))));

        float samplePeak = 0;
        for (const float v : s)
            samplePeak = std::max(samplePeak, std::fabs(v));
        QCOMPARE(truePeak.samplePeak(), double(samplePeak));
        QVERIFY(truePeak.peak() >= samplePeak);
    }

    void insideTheBoundsItKnows()
    {
        // The quarter-rate sine at 45 degrees has samples at -3 dB and crests at 0 dB between them
        // (read within the interpolator's ripple there).
        const Samples s = sine(48000, 1, 12000, 1.0, 1, M_PI / 4);
        TruePeakMeter m(48000, 1);
        m.add(s.data(), s.size());
        QCOMPARE(m.oversampling(), 4);
        QVERIFY(std::fabs(db(m.samplePeak()) - -3.01) < 0.01);
        QVERIFY(std::fabs(db(m.peak())) < 0.2);
        QCOMPARE(TruePeakMeter(96000, 2).oversampling(), 2);
        QCOMPARE(TruePeakMeter(192000, 2).oversampling(), 1);
    }

    // Passing over quiet blocks, and the chunks the sound comes in, give the very same figure as
    // interpolating every sample in one go.
    void skippingAndChunksChangeNothing()
    {
        // Music-like: noise whose level swells and falls, with a few crests of two equal samples,
        // which peak between them.
        Samples s = test::pinkNoise(2, 44100 * 20, 0.8f, 5);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] *= float(0.2 + 0.8 * std::fabs(std::sin(double(i) / 2 / 44100 * 0.7)));
        for (const size_t at : {size_t(300001), size_t(900000), size_t(1500003)})
            s[at] = s[at + 2] = 0.9f;
        const size_t frames = s.size() / 2;

        TruePeakMeter every(44100, 2);
        every.setBlockSkipping(false);
        every.add(s.data(), frames);
        TruePeakMeter whole(44100, 2);
        whole.add(s.data(), frames);
        TruePeakMeter chunked(44100, 2);
        IntegratedLoudnessMeter integratedWhole(44100, 2), integratedChunked(44100, 2);
        integratedWhole.add(s.data(), frames);
        const size_t sizes[] = {1, 7, 511, 513, 4096, 3};
        for (size_t at = 0, k = 0; at < frames; ++k) {
            const size_t n = std::min(sizes[k % std::size(sizes)], frames - at);
            chunked.add(s.data() + at * 2, n);
            integratedChunked.add(s.data() + at * 2, n);
            at += n;
        }
        QVERIFY(every.peak() > every.samplePeak());
        // Bit for bit, not within a tolerance; the loudness sums its squares in other groups.
        QVERIFY(whole.peak() == every.peak());
        QVERIFY(chunked.peak() == every.peak());
        QVERIFY(std::fabs(integratedChunked.integratedLufs() - integratedWhole.integratedLufs()) < 1e-9);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessMeters)
#include "tst_loudnessmeters.moc"
