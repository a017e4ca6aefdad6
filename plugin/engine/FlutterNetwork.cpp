#include "DspPrimitives.h"
#include "Engine.h"
#include "EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace pelloran
{

namespace
{
constexpr double baseLoopSeconds = 0.08158508158508158;   // 28 m of path
constexpr double delayRatios[Engine::numFdnLines] = { 0.977, 1.0, 1.013, 1.029, 1.988, 2.017, 2.991, 3.034 };
constexpr double rt500 = 1.286;
constexpr double rt4000 = 0.556;
constexpr double twoPi500 = 3141.592653589793;
constexpr double twoPi4000 = 25132.741228718343;
constexpr double pi1000 = 3141.592653589793;
constexpr double pi500 = 1570.7963267948965;
constexpr double pi4000 = 12566.370614359172;
constexpr float signMagnitude = 0.35355338f;
constexpr double smallestGainSq = 1e-12;
constexpr double floorGain = 1e-6;

// A first-order shelf with its pole inside the unit circle is largest at 0 Hz or at half the
// rate, so it loses at every frequency when both of those gains are below 1. The air
// one-poles never gain, so neither does a loop with such a shelf. Checked on the stored
// coefficients; NaN fails.
bool shelfLosesEverywhere (double b0, double b1, double a1)
{
    return std::abs (a1) < 1.0 && std::abs ((b0 + b1) / (1.0 + a1)) < 1.0
           && std::abs ((b0 - b1) / (1.0 - a1)) < 1.0;
}
} // namespace

void Engine::prepareFlutterNetwork()
{
    const double sr = sampleRate;
    const double t = std::tan (pi1000 / sr);
    const double t5 = std::tan (pi500 / sr);
    const double t4 = std::tan (pi4000 / sr);
    const double tt = t * t, t5t5 = t5 * t5, t4t4 = t4 * t4;
    int longest = 1;

    for (int l = 0; l < numFdnLines; ++l)
    {
        fdnDelay[l] = std::max (1, (int) std::lround (baseLoopSeconds * delayRatios[l] * sr));
        longest = std::max (longest, fdnDelay[l]);

        const double T = fdnDelay[l] / sr;
        const double a = airPole (343.2 * T, sr);
        fdnAirB0[l] = (float) (1.0 - a);

        const double P500 = std::pow (10.0, -6.0 * T / rt500);
        const double P4000 = std::pow (10.0, -6.0 * T / rt4000);
        auto power = [a, sr] (double twoPiF) {
            const double h = (1.0 - a) * (1.0 - a) / (1.0 - 2.0 * a * std::cos (twoPiF / sr) + a * a);
            return h * h;
        };
        // airPole never designs near 0 Hz, so a stays below 1 and neither power is 0.
        const double Q5 = P500 / power (twoPi500);
        const double Q4 = P4000 / power (twoPi4000);

        const double den = t5t5 * tt - tt * t4t4;
        const double X = (tt * Q5 * (t5t5 + tt) - tt * Q4 * (tt + t4t4)) / den;
        const double Y = (t5t5 * Q4 * (tt + t4t4) - t4t4 * Q5 * (t5t5 + tt)) / den;
        const double gH = X < smallestGainSq ? floorGain : std::sqrt (X);
        const double gL = Y < smallestGainSq ? floorGain : (Y > 1.0 ? 1.0 : std::sqrt (Y));

        fdnShelfB0[l] = (float) ((gH + gL * t) / (1.0 + t));
        fdnShelfB1[l] = (float) ((gL * t - gH) / (1.0 + t));
        fdnShelfA1[l] = (float) ((t - 1.0) / (1.0 + t));

        // Where 4 kHz, the 1 kHz corner or the 8 kHz air loss lie beyond half the rate, the
        // fit can ask for gains far above 1 or an unstable shelf, and the loop would grow.
        // Such a line gets a flat loss instead: the 500 Hz target at every frequency.
        if (! shelfLosesEverywhere (fdnShelfB0[l], fdnShelfB1[l], fdnShelfA1[l]))
        {
            fdnShelfB0[l] = (float) std::sqrt (P500);
            fdnShelfB1[l] = 0.0f;
            fdnShelfA1[l] = 0.0f;
        }

        const unsigned bit = 1u << l;
        fdnIn[l] = (fdnInputSigns & bit) ? -signMagnitude : signMagnitude;
        fdnOutL[l] = (fdnLeftSigns & bit) ? -signMagnitude : signMagnitude;
        fdnOutR[l] = (fdnRightSigns & bit) ? -signMagnitude : signMagnitude;
    }

    const int length = dsp::powerOfTwoAtLeast ((long long) longest + 1);
    fdnMask = length - 1;
    for (auto& line : fdnLine)
        line.assign ((size_t) length, 0.0f);
    fdnWriteIdx = 0;
}

void Engine::flutterTick (float send, float& outL, float& outR)
{
    const unsigned w = (unsigned) fdnWriteIdx;
    const auto mask = (unsigned) fdnMask;
    float y[numFdnLines];
    float sum = 0.0f, left = 0.0f, right = 0.0f;

    for (int l = 0; l < numFdnLines; ++l)
    {
        float* st = fdnState[l];
        const float x = fdnLine[l][(w - (unsigned) fdnDelay[l]) & mask];
        const float k = fdnAirB0[l];
        dsp::onePole (x, st[0], k);
        dsp::onePole (st[0], st[1], k);
        const float out = (fdnShelfB1[l] * st[2] + fdnShelfB0[l] * st[1]) - fdnShelfA1[l] * st[3];
        st[2] = st[1];
        st[3] = out;

        y[l] = out;
        sum += out;
        left += fdnOutL[l] * out;
        right += fdnOutR[l] * out;
    }

    const float q = 0.25f * sum;
    for (int l = 0; l < numFdnLines; ++l)
        fdnLine[l][w & mask] = fdnIn[l] * send + (y[l] - q);

    fdnWriteIdx = (int) (w + 1u);
    outL = left;
    outR = right;
}

} // namespace pelloran
