#pragma once

// What the benchmarks feed the effect: input noise, the distance a host asks for over time,
// and the plain per-sample engine path every faster path is measured against.

#include "engine/Engine.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench
{
constexpr double fixedDistance = 24.0;
constexpr int noiseLength = 1 << 16;   // samples of input noise, read round and round

inline std::vector<float> whiteNoise (int n, std::uint32_t seed)
{
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = (float) ((double) (seed >> 8) / 8388608.0 - 1.0) * 0.5f;
    }
    return v;
}

// The parameter's target at a given time: constant, or a triangle 8 -> 80 -> 8 m.
inline double targetAt (bool sweep, double seconds)
{
    if (! sweep)
        return fixedDistance;
    const double phase = seconds / 2.0 - 2.0 * (double) (long long) (seconds / 4.0);
    return phase < 1.0 ? 8.0 + 72.0 * phase : 80.0 - 72.0 * (phase - 1.0);
}

// n samples through tick, the way the processor's sample loop drives it: a control update at
// each period start, then the samples with their fraction of the period.
inline void plainTicks (pelloran::Engine& engine, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    float* out[2] = { outL, outR };
    int p = engine.subBlockPhase;
    for (int pos = 0; pos < n;)
    {
        if (p == 0)
            engine.controlUpdate (engine.distance);
        const int chunk = std::min (n - pos, pelloran::Engine::controlPeriod - p);
        for (int k = 1; k <= chunk; ++k)
            engine.tick (inL[pos + k - 1], inR[pos + k - 1], (float) (p + k) * pelloran::Engine::fractionPerSample, out, nullptr, pos + k - 1);
        p = (p + chunk) % pelloran::Engine::controlPeriod;
        engine.subBlockPhase = p;
        pos += chunk;
    }
}
} // namespace bench
