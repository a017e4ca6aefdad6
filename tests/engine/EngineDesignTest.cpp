/*
 * Checks the designs Engine::prepare derives from the sample rate, each test building a fresh
 * Engine. Two helpers take a frequency response straight from the coefficients: the complex sum of
 * an FIR kernel's taps, and the first-order shelf's ratio at one frequency. Against these the
 * tests check the smoothing kernels' shape and corners and the output shelves' cuts at 8 m and 80
 * m. Further tests check that line and history sizes follow the rate, that the longest reads fit
 * their lines, and that prepare clamps the distance and clears all state. Engine::designShelf must
 * match its closed formula bit for bit.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"

#include <cmath>
#include <complex>
#include <vector>

using pelloran::Engine;

namespace
{
constexpr double pi = 3.141592653589793;

// Magnitude in dB of an FIR kernel at `hz`.
double kernelGainDb (const std::vector<float>& kernel, double hz, double sampleRate)
{
    std::complex<double> sum;
    for (size_t j = 0; j < kernel.size(); ++j)
        sum += (double) kernel[j] * std::polar (1.0, -2.0 * pi * hz / sampleRate * (double) j);
    return 20.0 * std::log10 (std::abs (sum));
}

// Magnitude of y = (b1 x[n-1] + b0 x[n]) - a1 y[n-1] at `hz`.
double shelfGain (const Engine::ShelfCoefficients& c, double hz, double sampleRate)
{
    // z1 is e^(-jω), so the gain is |b0 + b1·z1| / |1 + a1·z1|; at 0 Hz z1 is 1 and this reduces
    // to (b0 + b1) / (1 + a1).
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    return std::abs (((double) c.b0 + (double) c.b1 * z1) / (1.0 + (double) c.a1 * z1));
}

double db (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (EngineDesign, KernelRadiiAndLineLengthsFollowTheRate)
{
    const struct
    {
        double rate;
        // Both radii are checked for every rate: at 44.1 and 48 kHz radius2 goes from 8 to 9, and
        // below 10 kHz both come down to 1.
        int radius1, radius2, groundLength, echoLength, flutterLength; // 0: not checked
    } cases[] = {
        { 44100.0, 4, 8, 128, 2048, 16384 },
        { 48000.0, 4, 9, 128, 2048, 16384 },
        { 96000.0, 9, 19, 256, 4096, 32768 },
        { 20000.0, 2, 4, 0, 0, 0 },
        { 19999.0, 1, 3, 0, 0, 0 },
        { 10000.0, 1, 2, 0, 0, 0 },
        { 9999.0, 1, 1, 0, 0, 0 },
        { 4000.0, 1, 1, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Engine e;
        e.prepare (c.rate);

        EXPECT_EQ (e.radius1, c.radius1);
        EXPECT_EQ (e.radius2, c.radius2);
        EXPECT_EQ (e.kernel1.size(), (size_t) (2 * c.radius1 + 1));
        EXPECT_EQ (e.kernel2.size(), (size_t) (2 * c.radius2 + 1));
        // Each history holds exactly one kernel's span of samples, so it has 2·radius + 1 entries,
        // the same as the kernel it feeds.
        EXPECT_EQ (e.histL.size(), e.kernel1.size());
        EXPECT_EQ (e.histR.size(), e.kernel1.size());
        EXPECT_EQ (e.hist2.size(), e.kernel2.size());

        const auto groundLength = e.groundLines[0].size();
        EXPECT_EQ (e.groundLines[1].size(), groundLength);
        EXPECT_EQ (e.echoSmooth.size(), e.echoRaw.size());
        // Every mask is one less than its line's length; the lengths the table checks (128, 2048,
        // 16384 and their doubles) are all powers of two.
        EXPECT_EQ ((size_t) e.groundMask + 1, groundLength);
        EXPECT_EQ ((size_t) e.echoMask + 1, e.echoRaw.size());
        EXPECT_EQ ((size_t) e.fdnMask + 1, e.fdnLine[0].size());
        for (const auto& line : e.fdnLine)
            EXPECT_EQ (line.size(), e.fdnLine[0].size());

        if (c.groundLength > 0)
        {
            EXPECT_EQ (groundLength, (size_t) c.groundLength);
            EXPECT_EQ (e.echoRaw.size(), (size_t) c.echoLength);
            EXPECT_EQ (e.fdnLine[0].size(), (size_t) c.flutterLength);
        }
    }
}

TEST (EngineDesign, LongestReadsStayInsideTheLines)
{
    for (double rate : { 4000.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        Engine e;
        e.prepare (rate);
        // Per its comment, 8 m gives the longest paths, so the reads there are the deepest any
        // distance asks for.
        const auto near = e.targetsFor (8.0); // the longest paths

        // A Lagrange read at delay D touches samples up to floor (D) + 2 back.
        EXPECT_LT ((int) near.groundDelay + 2, e.groundMask + 1);
        EXPECT_LT ((int) near.echoDelay[1] + 2, e.echoMask + 1);
        EXPECT_GE (near.groundDelay, 1.0f);
        for (int l = 0; l < Engine::numFdnLines; ++l)
            EXPECT_LT (e.fdnDelay[l], e.fdnMask + 1) << l;
    }

    Engine e;
    e.prepare (48000.0);
    // At 48 kHz the ground read reaches 68 samples back and the echo read 1120, within the lines
    // of 128 and 2048 that the first test expects.
    EXPECT_EQ ((int) e.targetsFor (8.0).groundDelay + 2, 68);
    EXPECT_EQ ((int) e.targetsFor (8.0).echoDelay[1] + 2, 1120);
}

TEST (EngineDesign, KernelsAreNormalisedGaussiansThreeDecibelsDownAtTheirCorners)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Engine e;
        e.prepare (rate);

        const struct
        {
            const std::vector<float>& kernel;
            double corner;
        } kernels[] = { { e.kernel1, 4000.0 }, { e.kernel2, 2000.0 } };

        for (const auto& k : kernels)
        {
            SCOPED_TRACE (k.corner);
            double sum = 0.0;
            for (float tap : k.kernel)
                sum += tap;
            EXPECT_NEAR (sum, 1.0, 1e-6);

            const size_t n = k.kernel.size();
            // Taps mirror around the centre and rise strictly towards it, which is the shape of a
            // sampled Gaussian.
            for (size_t j = 0; j < n / 2; ++j)
            {
                EXPECT_EQ (k.kernel[j], k.kernel[n - 1 - j]);
                EXPECT_LT (k.kernel[j], k.kernel[j + 1]);
            }
            // kernel1 must be 3 dB down at 4 kHz and kernel2 at 2 kHz, within 0.1 dB.
            EXPECT_NEAR (kernelGainDb (k.kernel, k.corner, rate), -3.0, 0.1);
        }
    }
}

TEST (EngineDesign, OutputShelvesAreFlatNearAndCutLowsFar)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Engine e;
        e.prepare (rate);

        // At 8 m both shelves are flat: with b0 = 1 and b1 = a1 the response is (1 + a1·z1) / (1 +
        // a1·z1), which is 1 at every frequency.
        e.snapTo (8.0);
        for (const auto* shelf : { &e.shelfLow, &e.shelfMid })
        {
            EXPECT_EQ (shelf->b0, 1.0f);
            EXPECT_EQ (shelf->b1, shelf->a1);
        }

        e.snapTo (80.0);
        const struct
        {
            const Engine::ShelfCoefficients& shelf;
            double corner, cutDb;
        } far[] = { { e.shelfLow, 73.0, -5.65829 }, { e.shelfMid, 399.0, -5.75826 } };

        for (const auto& s : far)
        {
            SCOPED_TRACE (s.corner);
            EXPECT_NEAR (db (shelfGain (s.shelf, 0.0, rate)), s.cutDb, 1e-3); // float coefficients
            EXPECT_NEAR (shelfGain (s.shelf, rate / 2.0, rate), 1.0, 1e-6);
            // A first-order shelf passes the power mean of its two gains at its corner.
            const double g = std::pow (10.0, s.cutDb / 20.0);
            EXPECT_NEAR (shelfGain (s.shelf, s.corner, rate), std::sqrt ((1.0 + g * g) / 2.0), 1e-4);
        }
        EXPECT_NEAR (db (shelfGain (e.shelfLow, 0.0, rate) * shelfGain (e.shelfMid, 0.0, rate)), -11.417, 1e-3);
    }
}

TEST (EngineDesign, PrepareSnapsToItsOwnDistanceWithNoRamp)
{
    const struct
    {
        double distance, expected;
    } cases[] = { { 16.0, 16.0 }, { 3.0, 8.0 }, { 500.0, 80.0 }, { 33.3, 33.3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.distance);
        Engine e;
        e.distance = c.distance;
        e.prepare (48000.0);
        EXPECT_EQ (e.distance, c.expected);
        EXPECT_EQ (e.logDistance, std::log (c.expected));
        // from and to are equal, so there is nothing left to ramp after prepare.
        EXPECT_EQ (e.from.groundDelay, e.to.groundDelay);
        EXPECT_EQ (e.to.echoDelay[1], e.targetsFor (c.expected).echoDelay[1]);
        EXPECT_EQ (e.oneMinusA[0], (float) (1.0 - e.to.airDirect));
    }
}

TEST (EngineDesign, PrepareClearsEveryHistoryAndState)
{
    Engine e;
    e.prepare (48000.0);
    float left[64], right[64];
    float* out[2] = { left, right };
    // Sixty-four ticks of signal leave non-zero values in the histories and lines, and
    // subBlockPhase is set away from zero, so the second prepare has something to clear.
    for (int i = 0; i < 64; ++i)
        e.tick (1.0f, -0.5f, 1.0f, out, nullptr, i);
    e.subBlockPhase = 7;

    e.prepare (48000.0);
    EXPECT_EQ (e.subBlockPhase, 0);
    EXPECT_EQ (e.writeIdx, 0);
    EXPECT_EQ (e.fdnWriteIdx, 0);
    EXPECT_EQ (e.histIdx, 0);
    EXPECT_EQ (e.hist2Idx, 0);

    // Silence in gives exact silence out: nothing of the old signal is left anywhere.
    for (int n = 0; n < 20000; ++n)
    {
        float l = 1.0f, r = 1.0f;
        float* o[2] = { &l, &r };
        e.tick (0.0f, 0.0f, 1.0f, o, nullptr, 0);
        ASSERT_EQ (l, 0.0f) << n;
        ASSERT_EQ (r, 0.0f) << n;
    }
}

// The output shelves' coefficients are the floats their formula gives, to the bit, however
// they are worked out: along the gains the street model asks for, at several rates, and at
// gains (found by search at 48 kHz) where a quicker form alone would round differently.
TEST (EngineDesign, ShelfCoefficientsAreTheFormulasFloats)
{
    // Reference form: b0 = (gT + 1) / (T + 1), b1 = (gT − 1) / (T + 1), a1 = (T − 1) / (T + 1); at
    // g = 1 this gives b0 = 1 and b1 = a1, the flat case.
    auto formula = [] (double gainDb, double T)
    {
        const double g = std::pow (10.0, gainDb / 20.0);
        return Engine::ShelfCoefficients { (float) ((g * T + 1.0) / (T + 1.0)), (float) ((g * T - 1.0) / (T + 1.0)),
                                           (float) ((T - 1.0) / (T + 1.0)) };
    };
    struct Case
    {
        double rate, cornerTimesPi, gainDb;
    };
    std::vector<Case> cases { { 48000.0, 229.3362637120549, -4.1855525022569955 },
                              { 48000.0, 1253.4954687823274, -1.8178326945611305 },
                              { 48000.0, 229.3362637120549, -4.8480728383407028 },
                              { 48000.0, 1253.4954687823274, -5.8611399218893396 } };
    // The sweep runs from -6 dB up to 0 dB in steps of 1e-4: 60001 gains × 2 corners × 5 rates,
    // that is 600010 cases on top of the four above.
    for (double rate : { 1000.0, 22050.0, 48000.0, 96000.0, 768000.0 })
        for (double cornerTimesPi : { 229.3362637120549, 1253.4954687823274 })
            for (int k = 0; k <= 60000; ++k)
                cases.push_back ({ rate, cornerTimesPi, -6.0 + 1e-4 * k });

    int mismatches = 0;
    for (const auto& c : cases)
    {
        // The corner is stored already multiplied by π: 229.336… is 73 Hz × π and 1253.495… is 399
        // Hz × π, the same corners the shelf test checks.
        const double T = std::tan (c.cornerTimesPi / c.rate);
        const auto a = Engine::designShelf (c.gainDb, T), b = formula (c.gainDb, T);
        // Coefficients are compared with exact equality, so even a one-ulp difference counts as a
        // mismatch; only the first five are reported.
        if (a.b0 != b.b0 || a.b1 != b.b1 || a.a1 != b.a1)
            if (++mismatches <= 5)
                ADD_FAILURE() << c.rate << " Hz, " << c.gainDb << " dB";
    }
    EXPECT_EQ (mismatches, 0);
}
