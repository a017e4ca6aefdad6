#include <gtest/gtest.h>

#include "engine/DspPrimitives.h"
#include "engine/Engine.h"

#include <climits>
#include <cmath>
#include <vector>

using pelloran::Engine;

namespace
{
// Every tap of one run of the engine, sample by sample through `tick`.
struct ImpulseRun
{
    std::vector<float> outL, outR, directL, directR, groundL, groundR, echoL, echoR,
        flutterL, flutterR, echo0, echo1;

    ImpulseRun (Engine& e, int length, float left, float right)
    {
        for (auto* v : { &outL, &outR, &directL, &directR, &groundL, &groundR, &echoL, &echoR,
                         &flutterL, &flutterR, &echo0, &echo1 })
            v->assign ((size_t) length, 0.0f);

        const Engine::Stems stems { directL.data(), directR.data(), groundL.data(), groundR.data(),
                                    echoL.data(), echoR.data(), flutterL.data(), flutterR.data(),
                                    echo0.data(), echo1.data() };
        float* out[2] = { outL.data(), outR.data() };
        for (int i = 0; i < length; ++i)
            e.tick (i == 0 ? left : 0.0f, i == 0 ? right : 0.0f, 1.0f, out, &stems, i);
    }
};

int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}

double sum (const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += v;
    return s;
}

// First moment of an impulse response: its delay in samples, however it is smeared.
double centroid (const std::vector<float>& x)
{
    double moment = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        moment += (double) i * x[i];
    return moment / sum (x);
}

// Centroid delay of the two air one-poles of a path with pole a.
double airDelay (double a) { return 2.0 * a / (1.0 - a); }

Engine snappedAt (double rate, double distance)
{
    Engine e;
    e.prepare (rate);
    e.snapTo (distance);
    return e;
}
} // namespace

TEST (LagrangeRead, ReproducesCubicsAndIsExactAtWholeDelays)
{
    // Sample at delay j holds q (j); a cubic Lagrange read must return q (D) for any D >= 1.
    auto q = [] (double j) { return 0.5 + 0.25 * j - 0.03 * j * j + 0.001 * j * j * j; };

    for (int writeIdx : { 0, 1, 2, 37, INT_MAX, INT_MIN + 1 })
    {
        std::vector<float> line (16);
        constexpr int mask = 15;
        for (int j = 0; j < 16; ++j)
            line[(size_t) (((unsigned) writeIdx - (unsigned) j) & mask)] = (float) q (j);

        for (float D : { 1.0f, 2.0f, 5.0f, 12.0f })
            EXPECT_EQ (pelloran::dsp::lagrangeRead (line.data(), mask, writeIdx, D), line[(size_t) (((unsigned) writeIdx - (unsigned) D) & mask)])
                << writeIdx << ", " << D;

        for (float D : { 1.0f, 1.25f, 1.5f, 2.75f, 7.999f, 12.5f })
            EXPECT_NEAR (pelloran::dsp::lagrangeRead (line.data(), mask, writeIdx, D), q (D), 1e-5) << writeIdx << ", " << D;
    }
}

TEST (ImpulseTiming, DirectGroundAndEchoArriveWhenTheStreetSays)
{
    for (double rate : { 44100.0, 48000.0 })
        for (double d : { 8.0, 16.0, 40.0, 80.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << d << " m");
            auto e = snappedAt (rate, d);
            const auto& t = e.to;
            const ImpulseRun run (e, 4096, 1.0f, 1.0f); // mid impulse: M = 1, S = 0

            // Direct: at once, two air one-poles, its gain at DC.
            EXPECT_EQ (firstNonZero (run.directL), 0);
            EXPECT_NEAR (sum (run.directL), t.directGain, 1e-5);
            EXPECT_NEAR (centroid (run.directL), airDelay (t.airDirect), 1e-3);
            EXPECT_EQ (run.directL, run.directR);

            // Ground: the kernel's radius plus the ground delay; the read reaches one sample
            // ahead of floor (D) when D has a fraction.
            const int groundStart = (int) t.groundDelay - (t.groundDelay > std::floor (t.groundDelay) ? 1 : 0);
            EXPECT_EQ (firstNonZero (run.groundL), groundStart);
            EXPECT_NEAR (sum (run.groundL), t.groundGain, 1e-5);
            EXPECT_NEAR (centroid (run.groundL), t.groundDelay + e.radius1 + airDelay (t.airGround), 2e-3);
            EXPECT_EQ (run.groundL, run.groundR);

            // Each echo: its own delay, whether read raw or through the smoothed line.
            const std::vector<float>* echoes[2] = { &run.echo0, &run.echo1 };
            for (int i = 0; i < 2; ++i)
            {
                SCOPED_TRACE (i);
                const auto& echo = *echoes[i];
                const float De = t.echoDelay[i];
                const int rawStart = (int) De - 1;
                EXPECT_EQ (firstNonZero (echo), t.farBlend > 0.0f ? rawStart - e.radius2 : rawStart);
                EXPECT_NEAR (sum (echo), t.echoGain[i], 1e-5);
                EXPECT_NEAR (centroid (echo), De + airDelay (t.airEcho[i]), 2e-3);
            }
            EXPECT_NEAR (sum (run.echoL), t.echoGain[0] * t.echoL[0] + t.echoGain[1] * t.echoL[1], 1e-5);
            EXPECT_NEAR (sum (run.echoR), t.echoGain[0] * t.echoR[0] + t.echoGain[1] * t.echoR[1], 1e-5);
        }
}

TEST (ImpulseTiming, LeftOnlyImpulseNearByKeepsTheGroundOnTheLeft)
{
    auto e = snappedAt (48000.0, 8.0); // width 1
    const ImpulseRun run (e, 2048, 1.0f, 0.0f);

    EXPECT_EQ (firstNonZero (run.directR), -1);
    EXPECT_EQ (firstNonZero (run.groundR), -1);
    EXPECT_NEAR (sum (run.groundL), e.to.groundGain, 1e-5);
    // The echoes are fed the mid signal: half the impulse.
    EXPECT_NEAR (sum (run.echo0), 0.5 * e.to.echoGain[0], 1e-5);
    EXPECT_NEAR (sum (run.echo1), 0.5 * e.to.echoGain[1], 1e-5);
}

TEST (ImpulseTiming, EchoInsideTheKernelRadiusReadsTheSmoothedLineOneSampleBack)
{
    auto e = snappedAt (48000.0, 80.0);
    for (auto* t : { &e.from, &e.to })
    {
        t->echoDelay[0] = 5.0f; // 5 - radius2 (9) <= 1
        t->farBlend = 1.0f;
    }
    const ImpulseRun run (e, 512, 1.0f, 1.0f);

    // The smoothed line lags by radius2 already: one more sample back puts the echo there.
    EXPECT_EQ (firstNonZero (run.echo0), 1);
    EXPECT_NEAR (centroid (run.echo0), 1.0 + e.radius2 + airDelay (e.to.airEcho[0]), 2e-3);
}

TEST (ImpulseTiming, FlutterLinesAnswerAfterTheirDelays)
{
    auto e = snappedAt (48000.0, 16.0);
    const int length = 6 * 48000 / 2;
    std::vector<int> firstArrival (Engine::numFdnLines, -1);
    std::vector<float> flutterL ((size_t) length), flutterR ((size_t) length);
    Engine::Stems stems;
    float outL = 0.0f, outR = 0.0f;
    float* out[2] = { &outL, &outR };

    for (int i = 0; i < length; ++i)
    {
        stems.flutterL = flutterL.data() + i;
        stems.flutterR = flutterR.data() + i;
        e.tick (i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, 1.0f, out, &stems, 0);
        for (int l = 0; l < Engine::numFdnLines; ++l)
            if (firstArrival[(size_t) l] < 0 && e.fdnState[l][0] != 0.0f)
                firstArrival[(size_t) l] = i;
    }

    for (int l = 0; l < Engine::numFdnLines; ++l)
        EXPECT_EQ (firstArrival[(size_t) l], e.fdnDelay[l]) << l;

    // At the first arrival only line 0 sounds: both outputs are its filtered value times its signs.
    const int first = e.fdnDelay[0];
    EXPECT_EQ (firstNonZero (flutterL), first);
    EXPECT_EQ (firstNonZero (flutterR), first);
    const float k = e.fdnAirB0[0];
    const float written = e.fdnIn[0] * e.to.flutterSend; // M = 1
    const float filtered = e.fdnShelfB0[0] * ((written * k) * k);
    EXPECT_FLOAT_EQ (flutterL[(size_t) first], e.fdnOutL[0] * filtered);
    EXPECT_FLOAT_EQ (flutterR[(size_t) first], e.fdnOutR[0] * filtered);

    // With nothing sent any more the network rings down on its own.
    auto level = [&] (double from, double to) {
        double s = 0.0;
        for (int i = (int) (from * 48000); i < (int) (to * 48000); ++i)
            s += (double) flutterL[(size_t) i] * flutterL[(size_t) i] + (double) flutterR[(size_t) i] * flutterR[(size_t) i];
        return 10.0 * std::log10 (s + 1e-300);
    };
    EXPECT_LT (level (2.5, 3.0), level (0.2, 0.7) - 40.0);
}
