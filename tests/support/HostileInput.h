#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// What a host or an upstream plug-in may hand over that no session should: a sample rate the
// product does not run at, or a NaN, an infinity or a finite sample far beyond any audio level
// in the input.
namespace pelloran::test
{

inline const double unsupportedSampleRates[] = {
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), 0.0, -48000.0, 100.0, 500.0, 999.99, 768000.01, 1e9,
};

// One garbage sample in a stream of noise: what comes out after it, against a clean instance.
// Runs are callables void (const float* inL, const float* inR, float* outL, float* outR, int n).

struct BadSample
{
    float value;
    int offset;    // in its block
    int channel;   // 0 left, 1 right
};

inline const BadSample badSamples[] = {
    { std::numeric_limits<float>::quiet_NaN(), 0, 0 },
    { std::numeric_limits<float>::infinity(), -1, 1 },   // -1: the block's middle
    { -std::numeric_limits<float>::infinity(), -2, 0 },  // -2: its last sample
    { -std::numeric_limits<float>::quiet_NaN(), -1, 1 },
    // Finite, but overflowing once summed or fed back: the smallest such single samples at
    // 8, 16 and 80 m were 1.12e38, 1.59e38 and 1.70e38.
    { 1e20f, 0, 0 },
    { -1.12e38f, -1, 0 },
    { 1.59e38f, -2, 1 },
    { std::numeric_limits<float>::max(), -1, 0 },
    { -std::numeric_limits<float>::max(), 0, 1 },
};

using Stereo = std::array<std::vector<float>, 2>;

// Noise of amplitude 0.5, different on each side.
inline Stereo hostileNoise (int total, std::uint32_t seed)
{
    Stereo x { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    for (int i = 0; i < total; ++i)
        for (auto& channel : x)
        {
            seed = seed * 1664525u + 1013904223u;
            channel[(size_t) i] = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
        }
    return x;
}

struct HostileOutcome
{
    bool finite = true;            // every output sample from the garbage's block on
    float lateDifference = 0.0f;   // largest |difference| from the clean instance at the end
    float lateLevel = 0.0f;        // the clean instance's largest |sample| there: there is sound to compare
};

// Both instances over their inputs block by block; then the one given garbage against the clean
// one: finite from checkFrom on, and how far apart over the last lateLength samples.
template <typename RunWithBad, typename RunClean>
HostileOutcome runAgainstClean (RunWithBad&& withBad, RunClean&& clean, const Stereo& in, const Stereo& cleanIn,
                                int blockSize, int checkFrom, int lateLength)
{
    const int total = (int) in[0].size();
    Stereo out { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    Stereo cleanOut = out;
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = std::min (blockSize, total - pos);
        withBad (in[0].data() + pos, in[1].data() + pos, out[0].data() + pos, out[1].data() + pos, n);
        clean (cleanIn[0].data() + pos, cleanIn[1].data() + pos, cleanOut[0].data() + pos, cleanOut[1].data() + pos, n);
    }

    HostileOutcome outcome;
    const int lateStart = total - lateLength;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = checkFrom; i < total; ++i)
        {
            const float x = out[ch][(size_t) i];
            outcome.finite = outcome.finite && std::isfinite (x);
            if (i >= lateStart)
            {
                outcome.lateDifference = std::max (outcome.lateDifference, std::abs (x - cleanOut[ch][(size_t) i]));
                outcome.lateLevel = std::max (outcome.lateLevel, std::abs (cleanOut[ch][(size_t) i]));
            }
        }
    if (! outcome.finite)
        outcome.lateDifference = std::numeric_limits<float>::infinity();
    return outcome;
}

// Noise for 4 s; the bad sample sits in the block around 0.5 s. The clean instance gets the same
// noise with that whole block silent, and the two must agree over the last half second, once
// the tails of that block (3 s and more later) have died away.
template <typename RunWithBad, typename RunClean>
HostileOutcome runBadSampleScenario (RunWithBad&& withBad, RunClean&& clean, double sampleRate, int blockSize,
                                     const BadSample& bad)
{
    const int total = (int) (4.0 * sampleRate);
    const int badBlock = (int) (0.5 * sampleRate) / blockSize;
    const int blockStart = badBlock * blockSize;
    const int offset = bad.offset >= 0 ? bad.offset : (bad.offset == -1 ? blockSize / 2 : blockSize - 1);

    Stereo in = hostileNoise (total, 99), cleanIn = in;
    for (auto& channel : cleanIn)
        std::fill (channel.begin() + blockStart, channel.begin() + std::min (total, blockStart + blockSize), 0.0f);
    in[(size_t) bad.channel][(size_t) (blockStart + offset)] = bad.value;

    return runAgainstClean (withBad, clean, in, cleanIn, blockSize, blockStart + blockSize, (int) (0.5 * sampleRate));
}

// An upstream plug-in blowing up: noise, then x 1.5 a sample from 0.5 until the values
// overflow, then infinities and NaNs, then clean noise again. The ramp is the same on both
// sides, so that every path hears it: the echoes and the flutter lines hear only the mid
// signal, which opposite signs would leave silent. The clean instance gets the same noise with
// the blow-up silent; the two must agree over the last second, once the blow-up's tail has
// died away. The finite part of the ramp reaches the engine, and its tail is loud and long,
// so the run is long.
template <typename RunWithBad, typename RunClean>
HostileOutcome runBlowUpScenario (RunWithBad&& withBad, RunClean&& clean, double sampleRate, int blockSize,
                                  double seconds = 24.0)
{
    const int total = (int) (seconds * sampleRate);
    const int start = (int) (0.5 * sampleRate);
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    Stereo in = hostileNoise (total, 4242), cleanIn = in;
    int i = start;
    for (float x = 0.5f; std::isfinite (x) && i < total; x *= 1.5f, ++i)
    {
        in[0][(size_t) i] = x;
        in[1][(size_t) i] = x;
    }
    for (const float garbage : { inf, -inf, nan, inf })
        for (int k = 0; k < 3 && i < total; ++k, ++i)
        {
            in[0][(size_t) i] = garbage;
            in[1][(size_t) i] = k == 1 ? nan : garbage;
        }
    for (auto& channel : cleanIn)
        std::fill (channel.begin() + start, channel.begin() + i, 0.0f);

    return runAgainstClean (withBad, clean, in, cleanIn, blockSize, 0, (int) sampleRate);
}

} // namespace pelloran::test
