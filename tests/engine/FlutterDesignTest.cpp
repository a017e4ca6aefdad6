#include <gtest/gtest.h>

#include "engine/Engine.h"

#include <cmath>
#include <complex>
#include <vector>

using pelloran::Engine;

namespace
{
constexpr double pi = 3.141592653589793;

Engine preparedAt (double rate)
{
    Engine e;
    e.prepare (rate);
    return e;
}

// Shelf gains recovered from the stored coefficients: gL at 0 Hz, gH at half the rate.
double lowGain (const Engine& e, int l) { return ((double) e.fdnShelfB0[l] + e.fdnShelfB1[l]) / (1.0 + e.fdnShelfA1[l]); }
double highGain (const Engine& e, int l) { return ((double) e.fdnShelfB0[l] - e.fdnShelfB1[l]) / (1.0 - e.fdnShelfA1[l]); }

// Magnitude in dB of one pass round line l (its two air one-poles and its shelf) at `hz`.
double loopGainDb (const Engine& e, int l, double hz)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / e.sampleRate);
    const double k = e.fdnAirB0[l];
    const auto air = k / (1.0 - (1.0 - k) * z1);
    const auto shelf = ((double) e.fdnShelfB0[l] + (double) e.fdnShelfB1[l] * z1) / (1.0 + (double) e.fdnShelfA1[l] * z1);
    return 20.0 * std::log10 (std::abs (air * air * shelf));
}
} // namespace

TEST (FlutterDesign, LineDelaysAndLength)
{
    const struct
    {
        double rate;
        int delays[8];
        size_t length;
    } cases[] = {
        { 48000.0, { 3826, 3916, 3967, 4030, 7785, 7899, 11713, 11881 }, 16384 },
        { 44100.0, { 3515, 3598, 3645, 3702, 7153, 7257, 10761, 10916 }, 16384 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto e = preparedAt (c.rate);
        for (int l = 0; l < Engine::numFdnLines; ++l)
            EXPECT_EQ (e.fdnDelay[l], c.delays[l]) << l;
        for (const auto& line : e.fdnLine)
            EXPECT_EQ (line.size(), c.length);
    }

    EXPECT_EQ (preparedAt (96000.0).fdnLine[7].size(), 32768u);
    for (double rate : { 4000.0, 8000.0 })
        for (int delay : preparedAt (rate).fdnDelay)
            EXPECT_GE (delay, 1);
}

TEST (FlutterDesign, LineOneAt48k)
{
    const auto e = preparedAt (48000.0);
    EXPECT_NEAR (1.0 - e.fdnAirB0[1], 0.187648, 1e-6);
    EXPECT_NEAR (lowGain (e, 1), 0.698803, 1e-5);
    EXPECT_NEAR (highGain (e, 1), 0.363935, 1e-5);
    EXPECT_NEAR (e.fdnShelfA1[1], -0.876976, 1e-6);
}

// Each pass loses 60 dB per reverberation time: 1.286 s at 500 Hz, 0.556 s at 4 kHz.
TEST (FlutterDesign, LoopsDecayAtTheirReverberationTimes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto e = preparedAt (rate);
        for (int l = 0; l < Engine::numFdnLines; ++l)
        {
            SCOPED_TRACE (l);
            const double loopSeconds = e.fdnDelay[l] / rate;
            EXPECT_LE (lowGain (e, l), 1.0 + 1e-6);

            if (l < 6)
            {
                EXPECT_NEAR (loopGainDb (e, l, 500.0), -60.0 * loopSeconds / 1.286, 1e-3);
                EXPECT_NEAR (loopGainDb (e, l, 4000.0), -60.0 * loopSeconds / 0.556, 1e-3);
            }
            else
            {
                // The longest lines cannot meet both targets: the fit asks for a negative
                // squared high gain, which is held at its floor; 500 Hz stays close.
                EXPECT_NEAR (highGain (e, l), 1e-6, 1e-7);
                EXPECT_NEAR (loopGainDb (e, l, 500.0), -60.0 * loopSeconds / 1.286, 0.05);
            }
        }
    }
}

TEST (FlutterDesign, SignsMixTheLinesAtOneOverRootEight)
{
    const auto e = preparedAt (48000.0);
    constexpr float s = 0.35355338f;

    EXPECT_EQ (e.fdnIn[0], s);
    EXPECT_EQ (e.fdnOutL[0], s);
    EXPECT_EQ (e.fdnOutR[0], s);
    EXPECT_EQ (e.fdnIn[7], -s);
    EXPECT_EQ (e.fdnOutL[7], -s);
    EXPECT_EQ (e.fdnOutR[7], -s);

    // Every sign set has four negative lines, and the left and right mixes are orthogonal.
    float leftDotRight = 0.0f;
    int negative[3] = {};
    for (int l = 0; l < Engine::numFdnLines; ++l)
    {
        for (float v : { e.fdnIn[l], e.fdnOutL[l], e.fdnOutR[l] })
            EXPECT_EQ (std::abs (v), s);
        negative[0] += e.fdnIn[l] < 0;
        negative[1] += e.fdnOutL[l] < 0;
        negative[2] += e.fdnOutR[l] < 0;
        leftDotRight += e.fdnOutL[l] * e.fdnOutR[l];
    }
    EXPECT_EQ (negative[0], 4);
    EXPECT_EQ (negative[1], 4);
    EXPECT_EQ (negative[2], 4);
    EXPECT_EQ (leftDotRight, 0.0f);
}
