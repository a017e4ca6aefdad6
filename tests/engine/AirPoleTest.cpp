#include <gtest/gtest.h>

#include "Engine.h"

#include <cmath>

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
