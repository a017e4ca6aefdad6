/*
 * Checks the street model's targets, which Engine::targetsFor works out from a distance after
 * prepare has set the rate. The tests cover reference values at 48 kHz, the values held at and
 * beyond both ends of the street, and pan factors that must equal the float results of a cos/sin
 * bearing formula. They also check that the batch forms of targetsFor and designShelves give each
 * distance exactly what the single-distance forms give.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "TargetsFields.h"

#include <cmath>
#include <vector>

using pelloran::Engine;
using pelloran::Targets;

namespace
{
// Every test calls prepare before targetsFor, and this helper bundles the two steps; it also sets
// radius1, which the reference test checks.
Engine preparedAt (double sampleRate)
{
    Engine e;
    e.prepare (sampleRate);
    return e;
}

struct Expected
{
    double d;
    float directGain, groundGain, groundDelay, echoGain0, echoGain1, echoDelay0, echoDelay1;
    float echoL0, echoL1, echoR0, echoR1, flutterSend, makeUp;
    double airDirect, airGround, airEcho0, airEcho1, shelfLowDb, shelfMidDb;
};
} // namespace

TEST (StreetModel, ReferenceValuesAt48k)
{
    const auto e = preparedAt (48000.0);
    // The reference values below depend on this kernel radius, so ASSERT stops the test here
    // instead of reporting every value as a mismatch.
    ASSERT_EQ (e.radius1, 4);
    const auto t = e.targetsFor (16.0);

    EXPECT_NEAR (t.directGain, 0.500264, 1e-6);
    EXPECT_NEAR (t.groundGain, 0.246165, 1e-6);
    EXPECT_NEAR (t.groundDelay, 32.0667, 1e-4);
    EXPECT_NEAR (t.echoGain[0], 0.349347, 1e-6);
    EXPECT_NEAR (t.echoGain[1], 0.302554, 1e-6);
    EXPECT_NEAR (t.echoDelay[0], 325.866, 1e-3);
    EXPECT_NEAR (t.echoDelay[1], 722.423, 1e-3);
    EXPECT_NEAR (t.echoL[0], 0.909575, 1e-6);
    EXPECT_NEAR (t.echoL[1], 0.349336, 1e-6);
    EXPECT_NEAR (t.echoR[0], 0.415540, 1e-6);
    EXPECT_NEAR (t.echoR[1], 0.936998, 1e-6);
    EXPECT_NEAR (t.flutterSend, 2.141497, 1e-6);
    EXPECT_NEAR (t.makeUp, 1.754347, 1e-6);
    EXPECT_NEAR (t.airDirect, 0.119273, 1e-6);
    EXPECT_NEAR (t.airGround, 0.120892, 1e-6);
    EXPECT_NEAR (t.airEcho[0], 0.133637, 1e-6);
    EXPECT_NEAR (t.airEcho[1], 0.150356, 1e-6);
    EXPECT_NEAR (t.shelfLowDb, -1.702535, 1e-6);
    EXPECT_NEAR (t.shelfMidDb, -1.732615, 1e-6);
}

TEST (StreetModel, EndsOfTheStreet)
{
    const auto e = preparedAt (48000.0);

    // 8 m is the near end; 3 m and -1 m lie past it, and all three must give identical targets, so
    // distances are held at the end and not extrapolated.
    for (double d : { 8.0, 3.0, -1.0 })
    {
        SCOPED_TRACE (d);
        const auto t = e.targetsFor (d);
        EXPECT_EQ (t.directGain, 1.0f);
        EXPECT_EQ (t.width, 1.0f);
        EXPECT_EQ (t.farBlend, 0.0f);
        EXPECT_EQ (t.shelfLowDb, 0.0);
        EXPECT_EQ (t.shelfMidDb, 0.0);
        EXPECT_NEAR (t.makeUp, std::pow (10.0, -2.16 / 20.0), 1e-6);
        EXPECT_EQ (t.echoL[0], 1.0f);
        EXPECT_EQ (t.echoR[0], 0.0f);
        // In double, cos(pi/2) is about 6e-17 and not 0, so the expected value is that number
        // rounded to float.
        EXPECT_EQ (t.echoL[1], (float) std::cos (3.141592653589793 / 2.0));
        EXPECT_EQ (t.echoR[1], 1.0f);
        EXPECT_NEAR (t.groundDelay, 66.4592, 1e-4);
        EXPECT_NEAR (t.echoDelay[0], 559.179, 1e-3);
        EXPECT_NEAR (t.echoDelay[1], 1118.49, 1e-2);
        EXPECT_NEAR (t.flutterSend, 3.030531, 1e-6);
    }

    // 80 m is the far end, and 81 m and 1e9 m must be held to its values.
    for (double d : { 80.0, 81.0, 1e9 })
    {
        SCOPED_TRACE (d);
        const auto t = e.targetsFor (d);
        EXPECT_FLOAT_EQ (t.width, 0.1f);
        EXPECT_EQ (t.farBlend, 1.0f);
        EXPECT_NEAR (t.makeUp, 7.4388, 1e-4);
        EXPECT_NEAR (t.shelfLowDb, -5.65829, 1e-5);
        EXPECT_NEAR (t.shelfMidDb, -5.75826, 1e-5);
        EXPECT_NEAR (t.groundDelay, 3.27031, 1e-4);
        EXPECT_NEAR (t.echoDelay[0], 69.7124, 1e-3);
        EXPECT_NEAR (t.echoDelay[1], 166.591, 1e-3);
    }

    // Between the ends farBlend is a fraction, for example 0.755815 at 40 m.
    EXPECT_NEAR (e.targetsFor (40.0).farBlend, 0.755815, 1e-6);
}

// The pan factors are the floats their formula gives, to the bit, however they are worked
// out: along the street, just past the near end (where the bearing is all but square to the
// street and one factor all but zero) and at it.
TEST (StreetModel, PanFactorsAreTheFormulasFloats)
{
    const auto e = preparedAt (48000.0);
    std::vector<double> distances;
    // 720001 distances in 1e-4 m steps, from 8 m up to 80 m.
    for (int k = 0; k <= 720000; ++k)
        distances.push_back (8.0 + 1e-4 * k);
    // Steps that grow by 1% each time, from 1e-15 to 1e-2, give about 3000 distances packed
    // against the near end, where x is almost 0.
    for (double step = 1e-15; step < 1e-2; step *= 1.01)
        distances.push_back (8.0 + step);

    int mismatches = 0;
    for (double d : distances)
    {
        const auto t = e.targetsFor (d);
        // x is the distance along the street, sqrt(d*d - 64), and is set to 0 when that square is
        // not positive. For example, d = 10 gives x = 6, and d = 8 gives x = 0.
        const double x = d * d - 64.0 > 0.0 ? std::sqrt (d * d - 64.0) : 0.0;
        const double y[2] = { -12.0, 16.0 };
        for (int i = 0; i < 2; ++i)
        {
            // The bearing atan2(y, x), in -pi/2..pi/2 for x >= 0, maps to theta in 0..pi/2. At x =
            // 0, y = -12 gives theta = 0 (cos 1, sin 0) and y = 16 gives theta = pi/2, which are
            // the near-end pan values.
            const double theta = (std::atan2 (y[i], x) / 1.5707963267948966 + 1.0) * 0.25 * 3.141592653589793;
            // != on floats demands a bit-exact match, not a near one.
            if (t.echoL[i] != (float) std::cos (theta) || t.echoR[i] != (float) std::sin (theta))
                if (++mismatches <= 5)
                    ADD_FAILURE() << "echo " << i << " at " << d << " m: " << t.echoL[i] << ", " << t.echoR[i];
        }
    }
    EXPECT_EQ (mismatches, 0);
}

// Distances found side by side give each its own targets and shelves, whichever lane and
// batch size they fall in, and nothing is written past the batch.
TEST (StreetModel, ABatchGivesEachDistanceItsOwnTargets)
{
    const auto e = preparedAt (44100.0);
    // Two shelf tangents at the prepared 44.1 kHz rate. The checks below pair tangents[0] with the
    // low shelf and tangents[1] with the mid shelf.
    const double tangents[2] = { std::tan (229.3362637120549 / 44100.0), std::tan (1253.4954687823274 / 44100.0) };
    // The spread covers both ends, points beyond both ends and pairs just either side of 25 m and
    // 50 m.
    const double spread[] = { 8.0, 80.0, 12.5, 24.99, 25.01, 3.0, 49.9, 50.2, 16.0, 1e9 };
    auto coefficients = [] (const Engine::ShelfCoefficients& c) { return std::vector<float> { c.b0, c.b1, c.a1 }; };

    for (int n = 1; n <= Engine::maxStreetBatch; ++n)
        for (int shift = 0; shift < 3; ++shift)
        {
            SCOPED_TRACE (testing::Message() << n << " distances from " << shift);
            std::vector<double> d;
            // shift rotates the start of the spread, so each distance falls in a different slot
            // for each batch size.
            for (int k = 0; k < n; ++k)
                d.push_back (spread[(k + shift) % std::size (spread)]);

            Targets sentinel;
            sentinel.width = -1.0f;
            // One slot past n holds a sentinel (width -1, b0 -1); the checks after the loop prove
            // that the batch wrote nothing there.
            std::vector<Targets> out ((size_t) n + 1, sentinel);
            std::vector<Engine::ShelfCoefficients> low ((size_t) n + 1, { -1.0f, -1.0f, -1.0f }), mid = low;
            e.targetsFor (d.data(), n, out.data());
            Engine::designShelves (out.data(), n, tangents, low.data(), mid.data());
            for (int k = 0; k < n; ++k)
            {
                const auto alone = e.targetsFor (d[(size_t) k]);
                // Every field of the batched targets must equal the single-distance result
                // exactly.
                pelloran::test::forEachField (
                    [&] (const char* name, double x, double y) { EXPECT_EQ (x, y) << d[(size_t) k] << " m, " << name; },
                    out[(size_t) k], alone);
                EXPECT_EQ (coefficients (low[(size_t) k]), coefficients (Engine::designShelf (alone.shelfLowDb, tangents[0])));
                EXPECT_EQ (coefficients (mid[(size_t) k]), coefficients (Engine::designShelf (alone.shelfMidDb, tangents[1])));
            }
            EXPECT_EQ (out[(size_t) n].width, -1.0f);
            EXPECT_EQ (low[(size_t) n].b0, -1.0f);
            EXPECT_EQ (mid[(size_t) n].b0, -1.0f);
        }
}
