#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// What a host or an upstream plug-in may hand over that no session should: a sample rate the
// product does not run at, or a NaN or infinity in the input.
namespace pelloran::test
{

inline const double unsupportedSampleRates[] = {
    std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), 0.0, -48000.0, 100.0, 500.0, 999.99, 768000.01, 1e9,
};

// One NaN or infinity in a stream of noise: what comes out after it, against a clean instance.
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
};

struct BadSampleOutcome
{
    bool finiteAfterTheBadBlock = true;
    float lateDifference = 0.0f;   // largest |difference| from the clean instance over the last half second
    float lateLevel = 0.0f;        // the clean instance's largest |sample| there: there is sound to compare
};

// Noise for 4 s; the bad sample sits in the block around 0.5 s. The clean instance gets the same
// noise with that whole block silent, and the two must agree once the tails of that block
// (3 s and more later) have died away.
template <typename RunWithBad, typename RunClean>
BadSampleOutcome runBadSampleScenario (RunWithBad&& withBad, RunClean&& clean, double sampleRate,
                                       int blockSize, const BadSample& bad)
{
    const int total = (int) (4.0 * sampleRate);
    const int badBlock = (int) (0.5 * sampleRate) / blockSize;
    const int blockStart = badBlock * blockSize;
    const int offset = bad.offset >= 0 ? bad.offset : (bad.offset == -1 ? blockSize / 2 : blockSize - 1);

    std::vector<float> in[2] { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    std::uint32_t seed = 99;
    for (int i = 0; i < total; ++i)
        for (auto& channel : in)
        {
            seed = seed * 1664525u + 1013904223u;
            channel[(size_t) i] = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
        }

    std::vector<float> cleanIn[2] { in[0], in[1] };
    for (auto& channel : cleanIn)
        std::fill (channel.begin() + blockStart, channel.begin() + std::min (total, blockStart + blockSize), 0.0f);
    in[bad.channel][(size_t) (blockStart + offset)] = bad.value;

    std::vector<float> out[2] { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    std::vector<float> cleanOut[2] { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const int n = std::min (blockSize, total - pos);
        withBad (in[0].data() + pos, in[1].data() + pos, out[0].data() + pos, out[1].data() + pos, n);
        clean (cleanIn[0].data() + pos, cleanIn[1].data() + pos, cleanOut[0].data() + pos, cleanOut[1].data() + pos, n);
    }

    BadSampleOutcome outcome;
    const int lateStart = total - (int) (0.5 * sampleRate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = blockStart + blockSize; i < total; ++i)
        {
            const float x = out[ch][(size_t) i];
            outcome.finiteAfterTheBadBlock = outcome.finiteAfterTheBadBlock && std::isfinite (x);
            if (i >= lateStart)
            {
                outcome.lateDifference = std::max (outcome.lateDifference, std::abs (x - cleanOut[ch][(size_t) i]));
                outcome.lateLevel = std::max (outcome.lateLevel, std::abs (cleanOut[ch][(size_t) i]));
            }
        }
    if (! outcome.finiteAfterTheBadBlock)
        outcome.lateDifference = std::numeric_limits<float>::infinity();
    return outcome;
}

} // namespace pelloran::test
