// Engine::process against the per-sample reference: tick driven exactly as the processor's
// sample loop drives it. Both run side by side on the same input, block sizes and distance
// changes; every output sample and, afterwards, the engines' whole state must agree bit for
// bit: the block path does tick's float operations in tick's order, so any reordering shows.

#include "engine/Engine.h"
#include "SameBits.h"
#include "TargetsFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
using pelloran::Engine;

const int blockPattern[] = { 1, 7, 32, 100, 256, 4096, 7, 1, 100, 32, 256 };

// The reference: control update at phase 0, fraction (p + k) / 32, one tick per sample.
void plainProcess (Engine& e, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    float* out[2] = { outL, outR };
    int p = e.subBlockPhase;
    for (int pos = 0; pos < n;)
    {
        if (p == 0)
            e.controlUpdate (e.distance);
        const int chunk = std::min (n - pos, Engine::controlPeriod - p);
        for (int k = 1; k <= chunk; ++k)
            e.tick (inL[pos + k - 1], inR[pos + k - 1], (float) (p + k) * Engine::fractionPerSample, out, nullptr, pos + k - 1);
        p = (p + chunk) % Engine::controlPeriod;
        e.subBlockPhase = p;
        pos += chunk;
    }
}

struct Stereo
{
    std::vector<float> l, r;
};

Stereo whiteNoise (int n, std::uint32_t seed)
{
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (auto* v : { &s.l, &s.r })
        for (auto& x : *v)
        {
            seed = seed * 1664525u + 1013904223u;
            x = (float) ((double) (seed >> 8) / 8388608.0 - 1.0);   // full scale
        }
    return s;
}

// Full-scale clicks of alternating sign, left only, right only and both, spread apart
// so each rings out through the echoes and the flutter lines.
Stereo impulses (int n, double sampleRate)
{
    Stereo s { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) };
    const int spacing = std::max (1, (int) (sampleRate * 0.07));
    for (int i = 0, k = 0; i < n; i += spacing, ++k)
    {
        const float v = (k & 1) ? -1.0f : 1.0f;
        if (k % 3 != 1)
            s.l[(size_t) i] = v;
        if (k % 3 != 0)
            s.r[(size_t) i] = v;
    }
    return s;
}

Stereo sine (int n, double sampleRate)
{
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.l[(size_t) i] = (float) std::sin (2.0 * 3.141592653589793 * 997.0 * i / sampleRate);
        s.r[(size_t) i] = (float) std::sin (2.0 * 3.141592653589793 * 331.0 * i / sampleRate + 1.0);
    }
    return s;
}

struct Mismatch
{
    float largest = 0.0f;
    long long firstIndex = -1;

    void compare (const float* a, const float* b, int n, long long offset)
    {
        for (int i = 0; i < n; ++i)
        {
            const float d = std::abs (a[i] - b[i]);
            if (! sameBits (a[i], b[i]) && firstIndex < 0)
                firstIndex = offset + i;
            largest = std::max (largest, std::isnan (d) ? INFINITY : d);
        }
    }
};

void expectSameFloats (const float* a, const float* b, size_t n, const char* what)
{
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i)
        if (! sameBits (a[i], b[i]))
            ++bad;
    EXPECT_EQ (bad, 0u) << what;
}

void expectSameVector (const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ (a.size(), b.size()) << what;
    expectSameFloats (a.data(), b.data(), a.size(), what);
}

void expectSameTargets (const pelloran::Targets& a, const pelloran::Targets& b, const char* what)
{
    pelloran::test::forEachField ([what] (const char* name, auto x, auto y) { EXPECT_EQ (x, y) << what << " " << name; }, a, b);
}

// Everything that carries from one sample to the next.
void expectSameState (const Engine& a, const Engine& b)
{
    EXPECT_EQ (a.subBlockPhase, b.subBlockPhase);
    EXPECT_EQ (a.logDistance, b.logDistance);
    expectSameTargets (a.from, b.from, "from");
    expectSameTargets (a.to, b.to, "to");
    expectSameFloats (a.oneMinusA, b.oneMinusA, 4, "oneMinusA");
    const float shelvesA[] = { a.shelfLow.b0, a.shelfLow.b1, a.shelfLow.a1, a.shelfMid.b0, a.shelfMid.b1, a.shelfMid.a1 };
    const float shelvesB[] = { b.shelfLow.b0, b.shelfLow.b1, b.shelfLow.a1, b.shelfMid.b0, b.shelfMid.b1, b.shelfMid.a1 };
    expectSameFloats (shelvesA, shelvesB, 6, "shelf coefficients");
    EXPECT_EQ (a.histIdx, b.histIdx);
    EXPECT_EQ (a.hist2Idx, b.hist2Idx);
    EXPECT_EQ (a.writeIdx, b.writeIdx);
    EXPECT_EQ (a.fdnWriteIdx, b.fdnWriteIdx);
    expectSameFloats (a.directState, b.directState, 4, "directState");
    expectSameFloats (a.groundState, b.groundState, 4, "groundState");
    expectSameFloats (&a.echoState[0][0], &b.echoState[0][0], 4, "echoState");
    expectSameFloats (&a.shelfPrevIn[0][0], &b.shelfPrevIn[0][0], 4, "shelfPrevIn");
    expectSameFloats (&a.shelfPrevOut[0][0], &b.shelfPrevOut[0][0], 4, "shelfPrevOut");
    expectSameFloats (&a.fdnState[0][0], &b.fdnState[0][0], 4 * Engine::numFdnLines, "fdnState");
    expectSameVector (a.histL, b.histL, "histL");
    expectSameVector (a.histR, b.histR, "histR");
    expectSameVector (a.hist2, b.hist2, "hist2");
    expectSameVector (a.groundLines[0], b.groundLines[0], "groundLines[0]");
    expectSameVector (a.groundLines[1], b.groundLines[1], "groundLines[1]");
    expectSameVector (a.echoRaw, b.echoRaw, "echoRaw");
    expectSameVector (a.echoSmooth, b.echoSmooth, "echoSmooth");
    for (int l = 0; l < Engine::numFdnLines; ++l)
        expectSameVector (a.fdnLine[l], b.fdnLine[l], ("fdnLine " + std::to_string (l)).c_str());
}

// The block path's compiled copies that this machine can run; each must match on its own.
using Process = void (Engine::*) (const float*, const float*, float*, float*, int);
struct Copy
{
    const char* name;
    Process run;
};

std::vector<Copy> copies()
{
    std::vector<Copy> found { { "baseline", &Engine::processBaseline } };
    if (Engine::cpuHasAvx2())
        found.push_back ({ "avx2", &Engine::processAvx2 });
    else
        std::printf ("This CPU has no AVX2: only the baseline copy of the block path is tested.\n");
    return found;
}

enum class Layout { separate, inPlace, mono, monoInPlace };

// How the distance target moves from block to block: holds at 30 m, sweeps 8 -> 80 -> 8 m
// (a 1 s triangle), or jumps to a random distance at every block.
enum class Motion { fixed, sweep, jumps };

struct Case
{
    double sampleRate;
    const char* signal;   // "noise", "impulses", "sine"
    Motion motion;
    Layout layout;
    bool flushToZero = false;   // subnormals flushed and read as zero, as processBlock runs
    unsigned startIndex = 0;    // the lines' write counters at the start
};

std::string caseName (const Case& c)
{
    const char* layouts[] = { "separate", "inPlace", "mono", "monoInPlace" };
    const char* motions[] = { " fixed ", " sweep ", " jumps " };
    return std::to_string ((int) c.sampleRate) + " Hz " + c.signal + motions[(int) c.motion] + layouts[(int) c.layout]
           + (c.flushToZero ? " flush-to-zero" : "") + (c.startIndex != 0 ? " from " + std::to_string (c.startIndex) : "");
}

Stereo makeSignal (const Case& c, int n)
{
    const std::string s = c.signal;
    return s == "noise" ? whiteNoise (n, 7) : (s == "impulses" ? impulses (n, c.sampleRate) : sine (n, c.sampleRate));
}

// The flush-to-zero and denormals-are-zero bits set for a scope, as juce::ScopedNoDenormals
// sets them around processBlock.
struct FlushToZero
{
    explicit FlushToZero (bool on) : saved (_mm_getcsr())
    {
        if (on)
            _mm_setcsr (saved | 0x8040u);
    }
    ~FlushToZero() { _mm_setcsr (saved); }
    const unsigned saved;
};

void runCase (const Case& c, double seconds, const Copy& copy);

// Runs one case through both engines block by block and compares every sample.
void runCase (const Case& c, double seconds)
{
    for (const auto& copy : copies())
        runCase (c, seconds, copy);
}

void runCase (const Case& c, double seconds, const Copy& copy)
{
    SCOPED_TRACE (caseName (c) + ", " + copy.name);
    const FlushToZero mode (c.flushToZero);
    const int n = (int) (c.sampleRate * seconds);
    const Stereo input = makeSignal (c, n);
    const bool mono = c.layout == Layout::mono || c.layout == Layout::monoInPlace;
    const bool inPlace = c.layout == Layout::inPlace || c.layout == Layout::monoInPlace;

    Engine plain, fast;
    plain.distance = fast.distance = c.motion == Motion::sweep ? 8.0 : 30.0;
    plain.prepare (c.sampleRate);
    fast.prepare (c.sampleRate);
    for (auto* e : { &plain, &fast })
        e->writeIdx = e->fdnWriteIdx = (int) c.startIndex;
    std::uint32_t jumpSeed = 99;

    std::vector<float> refL ((size_t) n), refR ((size_t) n);
    std::vector<float> bufL = input.l, bufR = mono ? input.l : input.r;   // fast path's channels
    std::vector<float> outL ((size_t) n), outR ((size_t) n);
    Mismatch left, right;

    int pos = 0;
    for (int b = 0; pos < n; ++b)
    {
        const int block = std::min (n - pos, blockPattern[(size_t) b % std::size (blockPattern)]);
        if (c.motion == Motion::sweep)
        {
            const double phase = std::fmod ((double) pos / c.sampleRate, 1.0);   // a 1 s triangle
            const double d = phase < 0.5 ? 8.0 + 144.0 * phase : 80.0 - 144.0 * (phase - 0.5);
            plain.distance = fast.distance = d;
        }
        else if (c.motion == Motion::jumps)
        {
            jumpSeed = jumpSeed * 1664525u + 1013904223u;
            plain.distance = fast.distance = 8.0 + 72.0 * (double) (jumpSeed >> 8) / 16777216.0;
        }

        const float* refInR = mono ? input.l.data() : input.r.data();
        plainProcess (plain, input.l.data() + pos, refInR + pos, refL.data() + pos, refR.data() + pos, block);

        float* inL = bufL.data() + pos;
        float* inR = mono ? inL : bufR.data() + pos;
        float* dstL = inPlace ? inL : outL.data() + pos;
        float* dstR = inPlace ? bufR.data() + pos : outR.data() + pos;
        (fast.*copy.run) (inL, inR, dstL, dstR, block);

        left.compare (refL.data() + pos, dstL, block, pos);
        right.compare (refR.data() + pos, dstR, block, pos);
        pos += block;
    }

    EXPECT_LT (left.firstIndex, 0) << "left differs first at sample " << left.firstIndex << ", by up to " << left.largest;
    EXPECT_LT (right.firstIndex, 0) << "right differs first at sample " << right.firstIndex << ", by up to " << right.largest;
    expectSameState (plain, fast);
}

TEST (FastPath, MatchesThePlainLoopSampleForSample)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0 })
        for (const char* signal : { "noise", "impulses", "sine" })
            for (bool sweep : { false, true })
                runCase ({ rate, signal, sweep ? Motion::sweep : Motion::fixed, Layout::separate }, 1.5);
}

TEST (FastPath, MonoAndInPlaceBuffers)
{
    for (double rate : { 8000.0, 48000.0 })
        for (Layout layout : { Layout::inPlace, Layout::mono, Layout::monoInPlace })
            for (bool sweep : { false, true })
                runCase ({ rate, "noise", sweep ? Motion::sweep : Motion::fixed, layout }, 1.0);
}

// Rates where the shortest flutter line is shorter than a control period, where the smoothing
// kernels are long, and where the echo lines are as short as they may be: at 87540 Hz the
// longest echo (at 8 m, where the sweeps start) leaves its line the least headroom. From
// 400 kHz up the echo kernel is longer than 160 taps, and at 768 kHz the ground line is
// 2048 samples long.
TEST (FastPath, UnusualRates)
{
    for (double rate : { 200.0, 401.0, 87540.0, 192000.0, 384000.0, 400000.0, 768000.0 })
        runCase ({ rate, "noise", Motion::sweep, Layout::separate }, 1.0);
}

// What the other rows leave out: the floating-point mode processBlock runs in (impulses
// decay through the subnormals), write counters that pass 2^31 and wrap, distances that jump
// at every block, and the lowest supported rates, where the far echoes' smoothed reads come
// within a sample or two of the smoothing radius (at 1 kHz and 80 m one of them takes the
// newest smoothed sample instead of interpolating).
TEST (FastPath, ProcessorModeWrappingCountersJumpsAndLowRates)
{
    const unsigned nearWrap = 0x80000000u - 20000u;
    const Case cases[] = {
        { 48000.0, "impulses", Motion::sweep, Layout::separate, true },
        { 44100.0, "noise", Motion::jumps, Layout::inPlace, true },
        { 8000.0, "impulses", Motion::fixed, Layout::separate, true },
        { 48000.0, "noise", Motion::sweep, Layout::separate, false, nearWrap },
        { 96000.0, "impulses", Motion::jumps, Layout::mono, true, nearWrap },
        { 48000.0, "sine", Motion::jumps, Layout::separate },
        { 1000.0, "noise", Motion::sweep, Layout::separate },
        { 1500.0, "impulses", Motion::sweep, Layout::separate, true },
        { 2000.0, "noise", Motion::jumps, Layout::separate },
        { 1000.0, "noise", Motion::jumps, Layout::separate, false, nearWrap },
    };
    for (const auto& c : cases)
        runCase (c, c.sampleRate < 8000.0 ? 6.0 : 1.0);
}

// tick and process take turns on one engine: each must continue where the other stopped.
TEST (FastPath, TickAndProcessContinueEachOther)
{
    for (const auto& copy : copies())
    {
        for (double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << copy.name);
            const int n = (int) (rate * 1.0);
            const Stereo input = whiteNoise (n, 11);

            Engine plain, mixed;
            plain.distance = mixed.distance = 12.0;
            plain.prepare (rate);
            mixed.prepare (rate);

            std::vector<float> refL ((size_t) n), refR ((size_t) n), outL ((size_t) n), outR ((size_t) n);
            Mismatch left, right;
            int pos = 0;
            for (int b = 0; pos < n; ++b)
            {
                const int block = std::min (n - pos, blockPattern[(size_t) b % std::size (blockPattern)]);
                plain.distance = mixed.distance = 12.0 + 60.0 * pos / n;
                plainProcess (plain, input.l.data() + pos, input.r.data() + pos, refL.data() + pos, refR.data() + pos, block);
                if (b % 2 == 0)
                    (mixed.*copy.run) (input.l.data() + pos, input.r.data() + pos, outL.data() + pos, outR.data() + pos, block);
                else
                    plainProcess (mixed, input.l.data() + pos, input.r.data() + pos, outL.data() + pos, outR.data() + pos, block);
                left.compare (refL.data() + pos, outL.data() + pos, block, pos);
                right.compare (refR.data() + pos, outR.data() + pos, block, pos);
                pos += block;
            }

            EXPECT_LT (left.firstIndex, 0) << "left differs first at sample " << left.firstIndex;
            EXPECT_LT (right.firstIndex, 0) << "right differs first at sample " << right.firstIndex;
            expectSameState (plain, mixed);
        }
    }
}

// process keeps the street model's last answer between calls; a snap, a new sample rate or
// a new target must each be followed exactly as the plain loop follows them.
TEST (FastPath, SettledDistanceFollowsSnapsNewRatesAndTargets)
{
    for (const auto& copy : copies())
    {
        SCOPED_TRACE (copy.name);
        Engine plain, fast;
        plain.distance = fast.distance = 30.0;
        plain.prepare (48000.0);
        fast.prepare (48000.0);

        const Stereo input = whiteNoise (48000, 5);
        std::vector<float> refL (input.l.size()), refR (input.l.size()), outL (input.l.size()), outR (input.l.size());
        Mismatch left, right;
        long long offset = 0;
        auto run = [&] (int samples)
        {
            for (int pos = 0, b = 0; pos < samples; ++b)
            {
                const int block = std::min (samples - pos, blockPattern[(size_t) b % std::size (blockPattern)]);
                plainProcess (plain, input.l.data() + pos, input.r.data() + pos, refL.data() + pos, refR.data() + pos, block);
                (fast.*copy.run) (input.l.data() + pos, input.r.data() + pos, outL.data() + pos, outR.data() + pos, block);
                left.compare (refL.data() + pos, outL.data() + pos, block, offset + pos);
                right.compare (refR.data() + pos, outR.data() + pos, block, offset + pos);
                pos += block;
            }
            offset += samples;
        };

        run (20000);   // settles on 30 m
        for (auto* e : { &plain, &fast })
            e->snapTo (30.0);
        run (6000);
        for (auto* e : { &plain, &fast })
            e->prepare (44100.0);   // still at 30 m
        run (9000);
        for (auto* e : { &plain, &fast })
            e->distance = 12.0;
        run (15000);
        for (auto* e : { &plain, &fast })
            e->prepare (48000.0);
        run (12000);

        EXPECT_LT (left.firstIndex, 0) << "left differs first at sample " << left.firstIndex << ", by up to " << left.largest;
        EXPECT_LT (right.firstIndex, 0) << "right differs first at sample " << right.firstIndex << ", by up to " << right.largest;
        expectSameState (plain, fast);
    }
}

// Right after prepare, `to` is the street model at the distance itself, and the first update
// models exp (log distance), which may differ from it in the designs (doubles) alone. Nothing
// ramps and the distance has settled, so a chunk runs on through period starts; after each,
// `from` holds that period's targets, as tick's update leaves it.
TEST (FastPath, AChunkRunningOnTakesThePeriodsTargets)
{
    using namespace pelloran::test;
    std::vector<double> distances;   // whose log-exp round trip moves a design and no float
    {
        Engine e;
        e.prepare (48000.0);
        for (double d = 8.5; d < 80.0 && distances.size() < 3; d += 0.37)
        {
            const auto exact = e.targetsFor (d), roundTrip = e.targetsFor (std::exp (std::log (d)));
            bool floatsMove = false, designsMove = false;
            forEachFloatField ([&] (const char*, float x, float y) { floatsMove = floatsMove || x != y; }, exact, roundTrip);
            forEachDoubleField ([&] (const char*, double x, double y) { designsMove = designsMove || x != y; }, exact, roundTrip);
            if (designsMove && ! floatsMove)
                distances.push_back (d);
        }
    }
    ASSERT_FALSE (distances.empty());

    for (const auto& copy : copies())
        for (double d : distances)
        {
            SCOPED_TRACE (testing::Message() << d << " m, " << copy.name);
            Engine plain, fast;
            plain.distance = fast.distance = d;
            plain.prepare (48000.0);
            fast.prepare (48000.0);

            const Stereo input = whiteNoise (1000, 13);
            std::vector<float> refL (1000), refR (1000), outL (1000), outR (1000);
            int pos = 0;
            for (int block : { 100, 7, 300, 33, 256 })
            {
                SCOPED_TRACE (testing::Message() << "after " << block << " samples from " << pos);
                plainProcess (plain, input.l.data() + pos, input.r.data() + pos, refL.data() + pos, refR.data() + pos, block);
                (fast.*copy.run) (input.l.data() + pos, input.r.data() + pos, outL.data() + pos, outR.data() + pos, block);
                expectSameFloats (refL.data() + pos, outL.data() + pos, (size_t) block, "left");
                expectSameFloats (refR.data() + pos, outR.data() + pos, (size_t) block, "right");
                expectSameState (plain, fast);
                pos += block;
            }
        }
}

// The street model as its formulas read, every step in double precision.
pelloran::Targets straightTargets (double d, double sampleRate, int radius1)
{
    const double ln2 = 0.6931471805599453, ln10 = 2.302585092994046, pi = 3.141592653589793;
    const double r8 = 8.005623023850173;
    auto airPole = [sampleRate] (double L)
    {
        const double g = std::pow (10.0, -(0.07763315313502939 * L) / 40.0);
        if (g >= 1.0)
            return 0.0;
        const double G = g * g, A = 1.0 - std::cos (50265.48245743669 / sampleRate) * G, B = 1.0 - G;
        const double disc = A * A - B * B;
        return disc > 0.0 ? (A - std::sqrt (disc)) / B : (1.0 - g) / (1.0 + g);
    };

    d = std::clamp (d, 8.0, 80.0);
    pelloran::Targets t;
    const double r = std::sqrt (d * d + 0.09000000000000002), u = std::sqrt (d * d + 8.410000000000002);
    const double x = d * d - 64.0 > 0.0 ? std::sqrt (d * d - 64.0) : 0.0;
    const double D[2] = { std::sqrt (144.0 + x * x + 0.09000000000000002), std::sqrt (x * x + 256.0 + 0.09000000000000002) };
    const double bearing[2] = { std::atan2 (-12.0, x), std::atan2 (16.0, x) };
    t.directGain = (float) (r8 / r);
    t.width = (float) (8.0 / d);
    t.groundGain = (float) (0.5 * r8 / u);
    t.groundDelay = (float) std::max (1.0, (u - r) * sampleRate / 343.2 - radius1);
    const double q = std::log (d / 25.0) / ln2;
    const double s = q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : (3.0 - 2.0 * q) * q * q);
    t.farBlend = (float) s;
    for (int i = 0; i < 2; ++i)
    {
        t.echoGain[i] = (float) ((0.8 - 0.4 * s) * r8 / D[i]);
        t.echoDelay[i] = (float) std::max (1.0, (D[i] - r) * sampleRate / 343.2);
        const double theta = (bearing[i] / (pi / 2.0) + 1.0) * 0.25 * pi;
        t.echoL[i] = (float) std::cos (theta);
        t.echoR[i] = (float) std::sin (theta);
        t.airEcho[i] = airPole (D[i]);
    }
    t.airDirect = airPole (r);
    t.airGround = airPole (u);
    t.flutterSend = (float) ((double) t.directGain * std::pow (10.0, -(6.0 - 3.0 * std::log2 (d * 0.125)) / 20.0) * 6.046704);
    const double ratioDb = 20.0 * std::log10 (r / r8);
    t.shelfLowDb = -0.283 * ratioDb;
    t.shelfMidDb = -0.288 * ratioDb;
    const double p = 31.0 * std::log (d / 8.0) / ln10;
    const int i = std::min ((int) p, 30);
    const double f = p - i;
    t.makeUp = (float) std::pow (10.0, ((1.0 - f) * Engine::loudnessTableDb[i] + f * Engine::loudnessTableDb[i + 1]) / 20.0);
    return t;
}

// targetsFor shares logarithms and trades powers for exponentials; each field must stay
// within float rounding (relative, or absolute near zero) of the formulas evaluated as
// they read.
TEST (FastPath, StreetModelMatchesItsFormulas)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0 })
    {
        Engine e;
        e.prepare (rate);
        for (int k = 0; k <= 7300; ++k)
        {
            const double d = k < 7200 ? 8.0 + 0.01 * k : (k == 7200 ? 25.0 : 80.0 + (k - 7200));
            const auto a = e.targetsFor (d);
            const auto b = straightTargets (d, rate, e.radius1);
            pelloran::test::forEachField (
                [&] (const char* name, double x, double y)
                { EXPECT_LE (std::abs (x - y), 1e-6 * std::max (1.0, std::abs (y))) << rate << " Hz, " << d << " m, " << name; },
                a, b);
            if (HasFailure())
                return;
        }
    }
}

// An empty block changes nothing.
TEST (FastPath, EmptyBlockLeavesTheEngineAlone)
{
    Engine plain, fast;
    plain.prepare (48000.0);
    fast.prepare (48000.0);
    const Stereo input = whiteNoise (50, 3);
    std::vector<float> l (50), r (50);
    plainProcess (plain, input.l.data(), input.r.data(), l.data(), r.data(), 50);
    fast.process (input.l.data(), input.r.data(), l.data(), r.data(), 50);
    fast.process (input.l.data(), input.r.data(), l.data(), r.data(), 0);
    expectSameState (plain, fast);
}

} // namespace
