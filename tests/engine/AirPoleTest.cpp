#include <gtest/gtest.h>

#include "engine/Engine.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using pelloran::airPole;
using pelloran::Engine;

namespace
{
constexpr double airDbPerMetre = 0.07763315313502939;
constexpr double twoPi = 6.283185307179586;

// Loss in dB of the two one-poles in series at `hz`.
double twoStageLossDb (double a, double hz, double sampleRate)
{
    const double w = twoPi * hz / sampleRate;
    const double power = (1.0 - a) * (1.0 - a) / (1.0 - 2.0 * a * std::cos (w) + a * a);
    return 2.0 * 10.0 * std::log10 (power);
}
} // namespace

TEST (AirPole, LosesTheAirAbsorptionAtEightKilohertz)
{
    // From 16 kHz up 8 kHz is a real frequency; between 8 and 16 kHz the rule meets its
    // mirror image, which is where 8 kHz lands after sampling.
    for (double rate : { 11025.0, 12000.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (double metres : { 0.5, 8.0, 16.0, 80.6, 300.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << metres << " m");
            const double a = airPole (metres, rate);
            ASSERT_GT (a, 0.0);
            ASSERT_LT (a, 1.0);
            EXPECT_NEAR (twoStageLossDb (a, 8000.0, rate), -airDbPerMetre * metres, 1e-9 * std::max (1.0, metres));
        }
}

TEST (AirPole, WhereEightKilohertzFoldsOntoZeroTheLossMovesToHalfTheRate)
{
    for (double rate : { 8000.0, 4000.0, 2000.0, 1000.0 })
        for (double metres : { 0.5, 8.0, 80.6, 300.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << metres << " m");
            const double a = airPole (metres, rate);
            ASSERT_GT (a, 0.0);
            ASSERT_LT (a, 1.0); // a = 1 would be a filter stuck at zero forever
            EXPECT_NEAR (twoStageLossDb (a, rate / 2.0, rate), -airDbPerMetre * metres, 1e-9 * std::max (1.0, metres));
            EXPECT_NEAR (twoStageLossDb (a, 0.0, rate), 0.0, 1e-9); // still a low-pass
        }
}

// Wherever 8 kHz lands after sampling, even a hair away from 0 Hz, 200 Hz keeps most of its
// level: it loses less than half of what the path loses at 8 kHz (most, 0.44 of it, at 1 kHz,
// where 200 Hz is four tenths of the way to half the rate). Paths up to the longest flutter loop.
TEST (AirPole, LowFrequenciesKeepTheirLevelAtEveryRate)
{
    std::vector<double> rates;
    for (double rate = 1000.0; rate < 24000.0; rate *= 1.0005)
        rates.push_back (rate);
    for (int m = 1; m <= 8; ++m)
        for (double offset : { 1e-9, 1e-7, 1e-5, 1e-3, 1e-2 })
            for (double rate : { 8000.0 / m * (1.0 - offset), 8000.0 / m * (1.0 + offset) })
                if (rate >= 1000.0)
                    rates.push_back (rate);

    int failures = 0;
    for (double rate : rates)
        for (double metres : { 0.5, 8.0, 16.0, 80.6, 85.0 })
        {
            const double a = airPole (metres, rate);
            const double loss = -twoStageLossDb (a, 200.0, rate);
            if (! (a > 0.0 && a < 1.0 && loss < 0.5 * airDbPerMetre * metres) && ++failures <= 10)
                ADD_FAILURE() << rate << " Hz, " << metres << " m: pole " << a << ", " << loss << " dB down at 200 Hz";
        }
    EXPECT_EQ (failures, 0);
}

TEST (AirPole, NoPathMeansNoFilter)
{
    for (double metres : { 0.0, -1.0 })
        EXPECT_EQ (airPole (metres, 48000.0), 0.0);
}

TEST (AirPole, EngineDesignsFiniteWorkingFiltersAtEveryRate)
{
    for (double rate : { 4000.0, 8000.0, 11025.0, 16000.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        Engine e;
        e.prepare (rate);
        for (double d : { 8.0, 80.0 })
        {
            e.snapTo (d);
            for (float k : e.oneMinusA)
            {
                EXPECT_GT (k, 0.0f);
                EXPECT_LE (k, 1.0f);
            }
        }
        for (int l = 0; l < Engine::numFdnLines; ++l)
        {
            EXPECT_GT (e.fdnAirB0[l], 0.0f) << l;
            EXPECT_TRUE (std::isfinite (e.fdnShelfB0[l]) && std::isfinite (e.fdnShelfB1[l])
                         && std::isfinite (e.fdnShelfA1[l])) << l;
        }
    }
}

// The rates hosts run at sound exactly as they did before the design near whole fractions of
// 8 kHz changed (only 8000 Hz itself is such a fraction among them): a second of noise while
// the distance glides from 8 m to 80 m, through every path.
TEST (AirPole, CommonRatesSoundBitForBit)
{
    const struct
    {
        double rate;
        std::uint64_t sound;
    } cases[] = {
        { 8000.0, 0x7a650ed7ca636c1eull },
        { 11025.0, 0x8130ff43060f2ca5ull },
        { 16000.0, 0x99694d53038da233ull },
        { 22050.0, 0xe2a72d5f057b78c0ull },
        { 32000.0, 0x2923bd8fb22cbc0aull },
        { 44100.0, 0xa9af1773e921dae2ull },
        { 48000.0, 0x940f6223762b440full },
        { 88200.0, 0x6ddcbe3f9396a167ull },
        { 96000.0, 0xc9313d25de90c818ull },
        { 176400.0, 0xe4f9bd82ca3790a0ull },
        { 192000.0, 0x8b100ba413b88cf2ull },
        { 352800.0, 0x14daa19e87803c66ull },
        { 384000.0, 0x46ee858b2a943beull },
        { 768000.0, 0xc198dbf5b15ec97cull },
    };

    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr | 0x8040u);   // denormals flushed, as the processor has them
    for (const auto& c : cases)
    {
        Engine e;
        e.distance = 8.0;
        e.prepare (c.rate);
        e.distance = 80.0;

        const int n = (int) c.rate;
        std::vector<float> l ((size_t) n), r ((size_t) n);
        std::uint32_t seed = 2024;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            l[(size_t) i] = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
            r[(size_t) i] = i % 3 == 0 ? -l[(size_t) i] : 0.25f * l[(size_t) i];
        }
        for (int pos = 0; pos < n; pos += 480)
        {
            const int k = std::min (480, n - pos);
            e.process (l.data() + pos, r.data() + pos, l.data() + pos, r.data() + pos, k);
        }

        std::uint64_t sound = 0xcbf29ce484222325ull;
        for (const auto* channel : { &l, &r })
            for (float v : *channel)
            {
                unsigned char bytes[sizeof v];
                std::memcpy (bytes, &v, sizeof v);
                for (unsigned char b : bytes)
                    sound = (sound ^ b) * 0x100000001b3ull;
            }
        EXPECT_EQ (sound, c.sound) << c.rate << " Hz: 0x" << std::hex << sound;
    }
    _mm_setcsr (savedCsr);
}
