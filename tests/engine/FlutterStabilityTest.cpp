// The flutter network at every sample rate the product runs at: each line's loop loses at
// every frequency, a loud burst dies away, and where the fitted design already lost
// everywhere it is unchanged to the bit.

#include "engine/Engine.h"
#include "SupportedSampleRates.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using pelloran::Engine;

constexpr double pi = 3.141592653589793;

// Largest magnitude of one pass round line l (its two air one-poles and its shelf) over 0 Hz
// to half the rate; infinite when a filter's pole is not inside the unit circle.
double largestLoopGain (const Engine& e, int l)
{
    const double k = e.fdnAirB0[l], b0 = e.fdnShelfB0[l], b1 = e.fdnShelfB1[l], a1 = e.fdnShelfA1[l];
    if (! (k > 0.0 && k <= 1.0 && std::abs (a1) < 1.0))
        return std::numeric_limits<double>::infinity();

    static const auto cosines = [] {   // cos w over 0 Hz .. half the rate
        std::vector<double> c (1025);
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = std::cos (pi * (double) i / 1024.0);
        return c;
    }();

    double largest = 0.0;
    for (const double c : cosines)
    {
        const double air = k * k / (1.0 - 2.0 * (1.0 - k) * c + (1.0 - k) * (1.0 - k));   // power, one stage
        const double shelf = (b0 * b0 + b1 * b1 + 2.0 * b0 * b1 * c) / (1.0 + a1 * a1 + 2.0 * a1 * c);
        const double gain = air * std::sqrt (shelf);
        if (std::isnan (gain))
            return gain;
        largest = std::max (largest, gain);
    }
    return largest;
}

// Denormals flushed, as the processor has them for every block.
struct FlushDenormals
{
    const unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
};

std::uint64_t fnv1a (std::uint64_t h, const void* data, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ static_cast<const unsigned char*> (data)[i]) * 0x100000001b3ull;
    return h;
}
} // namespace

TEST (FlutterStability, EveryLoopLosesAtEveryFrequencyAtEverySupportedRate)
{
    std::vector<double> rates;
    for (double r = pelloran::lowestSampleRate; r < 24000.0; r += 1.0)
        rates.push_back (r);
    for (double r = 24000.0; r < pelloran::highestSampleRate; r *= 1.01)
        rates.push_back (r);
    rates.push_back (pelloran::highestSampleRate);

    int failures = 0;
    for (double rate : rates)
    {
        Engine e;
        e.prepare (rate);
        for (int l = 0; l < Engine::numFdnLines; ++l)
        {
            const double gain = largestLoopGain (e, l);
            if (! (gain < 1.0) && ++failures <= 10)
                ADD_FAILURE() << rate << " Hz, line " << l << ": loop gain " << gain;
        }
    }
    EXPECT_EQ (failures, 0);
}

// A loud burst, then silence: everything that rings dies away.
TEST (FlutterStability, LoudBurstDiesAwayAtEveryRate)
{
    std::vector<double> rates;
    for (double r = 1000.0; r <= 12000.0; r += 250.0)
        rates.push_back (r);
    for (double r = 7500.0; r <= 8700.0; r += 50.0)   // where 8 kHz folds onto low frequencies
        rates.push_back (r + 25.0);
    for (double r : { 1001.0, 1999.0, 2001.0, 3500.0, 3999.0, 4001.0, 7999.0, 8001.0, 8500.0,
                      11025.0, 22050.0, 44100.0, 48000.0, 96000.0 })
        rates.push_back (r);

    const FlushDenormals flush;
    for (double rate : rates)
        for (double metres : { 8.0, 80.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << metres << " m");
            Engine e;
            e.distance = metres;
            e.prepare (rate);

            const int second = (int) rate;
            std::vector<float> l ((size_t) second), r ((size_t) second);
            std::uint32_t seed = 12345;
            bool finite = true;
            float lastPeak = 0.0f;

            for (int s = 0; s < 32; ++s)
            {
                for (int i = 0; i < second; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    const float x = s < 2 ? (float) ((double) (seed >> 8) / 8388608.0 - 1.0) : 0.0f;   // full scale
                    l[(size_t) i] = x;
                    r[(size_t) i] = s < 2 ? -x * 0.5f : 0.0f;
                }
                for (int pos = 0; pos < second; pos += 512)
                {
                    const int n = std::min (512, second - pos);
                    e.process (l.data() + pos, r.data() + pos, l.data() + pos, r.data() + pos, n);
                }

                float peak = 0.0f;
                for (int i = 0; i < second; ++i)
                {
                    finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
                    peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
                }
                lastPeak = peak;
                if (! finite)
                    break;
            }

            EXPECT_TRUE (finite);
            EXPECT_LT (lastPeak, 1e-5f);   // -100 dBFS over the 32nd second
        }
}

// The guard only replaces designs that could ring on: from 11025 Hz up the fit always loses
// everywhere, and its coefficients and the network's sound stay exactly what they were.
TEST (FlutterStability, FittedDesignsStayBitForBit)
{
    const struct
    {
        double rate;
        std::uint64_t design, sound;
    } cases[] = {
        { 11025.0, 0x96b7781d5aef61bdull, 0x9dedf23b54cd632cull },
        { 16000.0, 0x29de8f68dbb1243full, 0x1350646c9524f5f7ull },
        { 22050.0, 0x7a9d2b3691247f3cull, 0x4c10de9588a7320full },
        { 32000.0, 0x5f956781cd9e419aull, 0x4e041b9361132f15ull },
        { 44100.0, 0x4a728d64d43be2ull, 0x9734b2a635d28158ull },
        { 48000.0, 0xb614838c36a3687bull, 0x4af129b27ecfdc5full },
        { 88200.0, 0x4f0d32377edb47b6ull, 0xe07bf4888a3782eull },
        { 96000.0, 0x5620d35976cd09c0ull, 0xac6cec5d3df5b88ull },
        { 176400.0, 0xc715251fae619fd6ull, 0x12fd8006da12517cull },
        { 192000.0, 0x6cdcd4e85ce4d671ull, 0x5eb87c38952b6cf8ull },
        { 384000.0, 0xc714ed41585b14d5ull, 0xbe3e33b1b4a928adull },
        { 768000.0, 0x297112dfbeea04f7ull, 0xda90b13d495ae45cull },
    };

    const FlushDenormals flush;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Engine e;
        e.distance = 40.0;
        e.prepare (c.rate);

        std::uint64_t design = 0xcbf29ce484222325ull;
        design = fnv1a (design, e.fdnDelay, sizeof (e.fdnDelay));
        for (const float* v : { e.fdnAirB0, e.fdnShelfB0, e.fdnShelfB1, e.fdnShelfA1 })
            design = fnv1a (design, v, sizeof (float) * Engine::numFdnLines);

        // 10 ms of noise and the network's first returns on every line.
        const int n = (int) (0.35 * c.rate), burst = (int) (0.01 * c.rate);
        std::vector<float> outL ((size_t) n), outR ((size_t) n), flutterL ((size_t) n), flutterR ((size_t) n);
        float* out[2] = { outL.data(), outR.data() };
        Engine::Stems stems;
        stems.flutterL = flutterL.data();
        stems.flutterR = flutterR.data();
        std::uint32_t seed = 777;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float x = i < burst ? (float) ((double) (seed >> 8) / 8388608.0 - 1.0) : 0.0f;
            e.tick (x, 0.5f * x, 1.0f, out, &stems, i);
        }
        std::uint64_t sound = 0xcbf29ce484222325ull;
        sound = fnv1a (sound, flutterL.data(), sizeof (float) * (size_t) n);
        sound = fnv1a (sound, flutterR.data(), sizeof (float) * (size_t) n);

        EXPECT_EQ (design, c.design) << std::hex << "0x" << design;
        EXPECT_EQ (sound, c.sound) << std::hex << "0x" << sound;
    }
}

// Near a whole fraction of 8 kHz (8000 / m Hz) the network rings on as it does at the fraction
// itself: a burst of noise, then the level of its tail on the flutter outputs.
TEST (FlutterStability, RingsOnNearWholeFractionsOfEightKilohertz)
{
    auto tailDb = [] (double rate) {
        Engine e;
        e.prepare (rate);
        const int n = (int) (1.2 * rate), burst = (int) (0.1 * rate);
        std::vector<float> outL ((size_t) n), outR ((size_t) n), flutterL ((size_t) n), flutterR ((size_t) n);
        float* out[2] = { outL.data(), outR.data() };
        Engine::Stems stems;
        stems.flutterL = flutterL.data();
        stems.flutterR = flutterR.data();
        std::uint32_t seed = 31;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float x = i < burst ? (float) ((double) (seed >> 8) / 8388608.0 - 1.0) : 0.0f;
            e.tick (x, x, 1.0f, out, &stems, i);
            if (i >= burst)
                sum += (double) flutterL[(size_t) i] * flutterL[(size_t) i] + (double) flutterR[(size_t) i] * flutterR[(size_t) i];
        }
        return 10.0 * std::log10 (sum / (n - burst));
    };

    const FlushDenormals flush;
    for (int m = 1; m <= 8; ++m)
    {
        const double fraction = 8000.0 / m;
        const double atFraction = tailDb (fraction);
        EXPECT_GT (atFraction, -40.0) << fraction;
        for (double offset : { 1e-6, 1e-4, 1e-2 })
            for (double rate : { fraction * (1.0 - offset), fraction * (1.0 + offset) })
                if (rate >= pelloran::lowestSampleRate)
                    EXPECT_NEAR (tailDb (rate), atFraction, 2.0) << rate << " Hz";
    }
}
