#pragma once

#include <cmath>
#include <vector>

namespace pelloran::dsp
{

// One-pole low-pass step: s <- (x - s) k + s, with k = 1 - pole.
inline float onePole (float x, float& state, float k)
{
    state = (x - state) * k + state;
    return state;
}

// 4-point Lagrange read of a power-of-two line at fractional delay D >= 1 behind the
// sample written at writeIdx (delay 0).
inline float lagrangeRead (const float* x, int mask, int writeIdx, float D)
{
    const int i = (int) D;
    const float f = D - (float) i;
    const unsigned b = (unsigned) writeIdx - (unsigned) i;
    const auto m = (unsigned) mask;

    const float c0 = (f - 1.0f) * (f + 1.0f) * (f - 2.0f) * 0.5f;
    const float cp = -f * (f - 1.0f) * (f - 2.0f) / 6.0f;
    const float cm = (f - 2.0f) * (-f * (f + 1.0f)) * 0.5f;
    const float cmm = f * (f + 1.0f) * (f - 1.0f) / 6.0f;

    return ((c0 * x[b & m] + cp * x[(b + 1u) & m]) + cm * x[(b - 1u) & m]) + cmm * x[(b - 2u) & m];
}

// s = sum_j K[j] * H[(newest - j) mod N], accumulated in ascending j.
inline float circularConvolve (const std::vector<float>& kernel, const std::vector<float>& history, int newest)
{
    const int n = (int) kernel.size();
    float s = 0.0f;
    int h = newest;
    for (int j = 0; j < n; ++j)
    {
        s += kernel[(size_t) j] * history[(size_t) h];
        h = h == 0 ? n - 1 : h - 1;
    }
    return s;
}

// Normalised Gaussian of variance V (s^2) over -R..R samples; returns R.
inline int designGaussian (std::vector<float>& kernel, double sampleRate, double radiusSeconds, double variance)
{
    int R = (int) std::floor (sampleRate * radiusSeconds);
    if (R <= 1)
        R = 1;

    std::vector<double> w ((size_t) (2 * R + 1));
    double sum = 0.0;
    for (int j = -R; j <= R; ++j)
    {
        const double t = j / sampleRate;
        w[(size_t) (j + R)] = std::exp (((-0.5 * t) * t) / variance);
        sum += w[(size_t) (j + R)];
    }

    kernel.resize (w.size());
    for (size_t j = 0; j < w.size(); ++j)
        kernel[j] = (float) (w[j] / sum);
    return R;
}

// Smallest power of two >= minimum (and >= 2).
inline int powerOfTwoAtLeast (long long minimum)
{
    int n = 2;
    while (n < minimum)
        n *= 2;
    return n;
}

} // namespace pelloran::dsp
