#include "DoubleLanes.h"
#include "Engine.h"
#include "EngineConstants.h"
#include "FloatRounding.h"

#include <algorithm>
#include <cmath>

namespace pelloran
{

namespace
{
constexpr double speedOfSound = 343.2;
constexpr double heightDiffSq = 0.09000000000000002;   // (1.6 - 1.3)^2
constexpr double heightSumSq = 8.410000000000002;      // (1.6 + 1.3)^2
constexpr double r8 = 8.005623023850173;               // direct path at 8 m
constexpr double halfR8 = 4.002811511925087;
constexpr double airDbPerMetre = 0.07763315313502939;  // at 8 kHz
constexpr double halfPi = 1.5707963267948966;
constexpr double sqrtHalf = 0.7071067811865476;
constexpr double ln2 = 0.6931471805599453;
constexpr double ln10 = 2.302585092994046;
constexpr double ln8 = 2.0794415416798357;
constexpr double ln25 = 3.2188758248682006;
constexpr double ln10Over40 = 0.057564627324851146;
constexpr double twentyOverLn10 = 8.685889638065035; // 20 log10 x = ln x 20 / ln10
constexpr double twoPi = 6.283185307179586;
constexpr double closestAirImage = 2000.0;   // Hz

// The air-pole rule with cos w given, for two path lengths: targetsFor designs four paths
// at one sample rate.
DoublePair airPolesGivenCos (DoublePair pathLength, double cosW)
{
    const DoublePair g = expOf (-(airDbPerMetre * pathLength) * ln10Over40);
    const DoublePair G = g * g;
    const DoublePair A = 1.0 - cosW * G;
    const DoublePair B = 1.0 - G;
    const DoublePair disc = A * A - B * B;
    const PairMask real = disc > 0.0;
    const DoublePair plain = (A - sqrtOf (pick (real, disc, splat (0.0)))) / B;

    // disc is 0 only when cos w = 1: 8 kHz folds onto 0 Hz, where a one-pole low-pass
    // cannot lose anything (the plain rule would give a = 1, a filter stuck forever).
    // Design the same loss at half the sample rate: a = (1 - sqrt G) / (1 + sqrt G).
    const DoublePair folded = (1.0 - g) / (1.0 + g);
    return pick (g >= 1.0, splat (0.0), pick (real, plain, folded));
}

// The pan factors cos and sin of theta = (atan2 (y, x) / (pi/2) + 1) pi/4, x >= 0, as floats,
// for count pairs of x each with its own y. Theta is half the bearing plus pi/4, so square
// roots give both; where that result might round to another float than the formula's, the
// formula itself runs. Each step runs for every pair before the next, so their chains overlap.
constexpr int maxPans = 2 * ((Engine::maxStreetBatch + 1) / 2);   // both facades of every pair
void panFactors (const double* y, const DoublePair* x, int count, float (*left)[2], float (*right)[2])
{
    DoublePair h[maxPans], c[maxPans], s[maxPans], cosTheta[maxPans], sinTheta[maxPans];
    for (int k = 0; k < count; ++k)
        h[k] = sqrtOf (x[k] * x[k] + y[k] * y[k]);
    for (int k = 0; k < count; ++k)
        c[k] = sqrtOf ((h[k] + x[k]) / (2.0 * h[k]));   // cos (bearing / 2)
    for (int k = 0; k < count; ++k)
        s[k] = y[k] / (2.0 * h[k] * c[k]);                 // sin (bearing / 2)
    for (int k = 0; k < count; ++k)
    {
        const DoublePair cosBearing = x[k] / h[k];   // = 2 cos theta sin theta
        if (y[k] >= 0.0)
        {
            sinTheta[k] = (c[k] + s[k]) * sqrtHalf;
            cosTheta[k] = cosBearing / (2.0 * sinTheta[k]);
        }
        else
        {
            cosTheta[k] = (c[k] - s[k]) * sqrtHalf;
            sinTheta[k] = cosBearing / (2.0 * cosTheta[k]);
        }
    }
    for (int k = 0; k < count; ++k)
    {
        const int sure = roundingSurely (cosTheta[k]) & roundingSurely (sinTheta[k]);
        for (int j = 0; j < 2; ++j)
        {
            if ((sure >> j) & 1)
            {
                left[k][j] = (float) cosTheta[k][j];
                right[k][j] = (float) sinTheta[k][j];
                continue;
            }
            const double theta = (std::atan2 (y[k], x[k][j]) / halfPi + 1.0) * 0.25 * 3.141592653589793;
            left[k][j] = (float) std::cos (theta);
            right[k][j] = (float) std::sin (theta);
        }
    }
}
} // namespace

const double Engine::loudnessTableDb[32] = {
    -2.16, -1.32, -0.51, 0.28, 1.06, 1.82, 2.57, 3.31, 4.03, 4.64, 5.37, 6.02, 6.6, 7.1, 7.6, 8.17,
    8.8, 9.54, 10.18, 10.9, 11.58, 12.17, 12.76, 13.4, 13.97, 14.43, 14.9, 15.43, 15.96, 16.45, 16.94, 17.43
};

double airDesignCos (double sampleRate)
{
    // Where 8 kHz lands after sampling, 0 Hz up to half the rate.
    const double plain = std::cos (twoPi8k / sampleRate);
    const double cycles = 8000.0 / sampleRate;
    const double image = std::abs (cycles - std::nearbyint (cycles)) * sampleRate;
    if (! (image < closestAirImage) || plain == 1.0)
        return plain;

    // Near 0 Hz a one-pole low-pass loses that much only with its pole near 1, which silences
    // everything above as well. Closer than closestAirImage the design frequency moves from the
    // image toward half the rate (value and slope continuous in the rate), and reaches it where
    // the image is 0 Hz, as the fold in airPolesGivenCos does at exactly such rates.
    const double toHalfRate = (1.0 - image / closestAirImage) * (1.0 - image / closestAirImage);
    const double designHz = image + (0.5 * sampleRate - image) * toHalfRate;
    return std::cos (twoPi * designHz / sampleRate);
}

double airPole (double pathLength, double sampleRate)
{
    return airPolesGivenCos (splat (pathLength), airDesignCos (sampleRate))[0];
}

Targets Engine::targetsFor (double d) const
{
    Targets t;
    targetsFor (&d, 1, &t);
    return t;
}

void Engine::targetsFor (const double* distances, int n, Targets* out) const
{
    // Runs on the audio thread, once per control period, or for the next few periods at
    // once. Distances go two to a register (an odd last one twice), and each step below runs
    // for every pair before the next, so that the long chains of square roots and divisions
    // overlap. One logarithm of d serves the blend, the send and the make-up, powers of ten
    // are exponentials, and the air poles share the cosine prepare worked out.
    constexpr int maxPairs = (maxStreetBatch + 1) / 2;
    const int pairs = (n + 1) / 2;
    DoublePair d[maxPairs], lnD[maxPairs], r[maxPairs], u[maxPairs], x[maxPairs], D[maxPairs][2];
    for (int k = 0; k < pairs; ++k)
    {
        const double second = 2 * k + 1 < n ? distances[2 * k + 1] : distances[2 * k];
        d[k] = DoublePair { std::clamp (distances[2 * k], 8.0, 80.0), std::clamp (second, 8.0, 80.0) };
        const DoublePair dd = d[k] * d[k];
        r[k] = sqrtOf (dd + heightDiffSq);
        u[k] = sqrtOf (dd + heightSumSq);
        const DoublePair along = dd - 64.0;
        const PairMask across = along > 0.0;
        x[k] = pick (across, sqrtOf (pick (across, along, splat (0.0))), splat (0.0));
        D[k][0] = sqrtOf (144.0 + x[k] * x[k] + heightDiffSq);
        D[k][1] = sqrtOf (x[k] * x[k] + 256.0 + heightDiffSq);
    }
    for (int k = 0; k < pairs; ++k)
        lnD[k] = logOf (d[k]);

    // Each lane's record, or null for the odd last pair's spare lane.
    auto recordOf = [out, n] (int k, int j) { return 2 * k + j < n ? &out[2 * k + j] : nullptr; };

    for (int k = 0; k < pairs; ++k)
    {
        const DoublePair directGain = r8 / r[k];
        const DoublePair width = 8.0 / d[k];
        const DoublePair groundGain = halfR8 / u[k];
        const DoublePair groundDelay = (u[k] - r[k]) * sampleRate / speedOfSound - (double) radius1;

        const DoublePair q = (lnD[k] - ln25) / ln2;
        const DoublePair s = pick (q < 0.0, splat (0.0), pick (q > 1.0, splat (1.0), (3.0 - 2.0 * q) * q * q));

        DoublePair echoGain[2], echoDelay[2];
        for (int i = 0; i < 2; ++i)
        {
            echoGain[i] = (0.8 - 0.4 * s) * r8 / D[k][i];
            echoDelay[i] = (D[k][i] - r[k]) * sampleRate / speedOfSound;
        }

        for (int j = 0; j < 2; ++j)
        {
            Targets* const t = recordOf (k, j);
            if (t == nullptr)
                continue;
            *t = Targets();
            t->directGain = (float) directGain[j];
            t->width = (float) width[j];
            t->groundGain = (float) groundGain[j];
            t->groundDelay = (float) (groundDelay[j] > 1.0 ? groundDelay[j] : 1.0);
            t->farBlend = (float) s[j];
            for (int i = 0; i < 2; ++i)
            {
                t->echoGain[i] = (float) echoGain[i][j];
                t->echoDelay[i] = (float) (echoDelay[i][j] > 1.0 ? echoDelay[i][j] : 1.0);
            }
        }
    }

    // Both facades of every pair: across the street, to either side.
    double facadeOffset[2 * maxPairs] {};
    DoublePair along[2 * maxPairs] {};
    float left[2 * maxPairs][2], right[2 * maxPairs][2];
    for (int k = 0; k < pairs; ++k)
        for (int i = 0; i < 2; ++i)
        {
            facadeOffset[2 * k + i] = i == 0 ? -12.0 : 16.0;
            along[2 * k + i] = x[k];
        }
    panFactors (facadeOffset, along, 2 * pairs, left, right);
    for (int k = 0; k < pairs; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (Targets* const t = recordOf (k, j))
                {
                    t->echoL[i] = left[2 * k + i][j];
                    t->echoR[i] = right[2 * k + i][j];
                }

    for (int k = 0; k < pairs; ++k)
    {
        const DoublePair poles[4] = { airPolesGivenCos (D[k][0], airCos), airPolesGivenCos (D[k][1], airCos),
                                      airPolesGivenCos (r[k], airCos), airPolesGivenCos (u[k], airCos) };
        for (int j = 0; j < 2; ++j)
            if (Targets* const t = recordOf (k, j))
            {
                t->airEcho[0] = poles[0][j];
                t->airEcho[1] = poles[1][j];
                t->airDirect = poles[2][j];
                t->airGround = poles[3][j];
            }
    }

    for (int k = 0; k < pairs; ++k)
    {
        const DoublePair log2Eighth = (lnD[k] - ln8) / ln2;   // log2 (d / 8)
        const Targets* const first = recordOf (k, 0);
        const Targets* const second = recordOf (k, 1) != nullptr ? recordOf (k, 1) : first;
        const DoublePair directGain { (double) first->directGain, (double) second->directGain };
        const DoublePair flutterSend = directGain * expOf (-(6.0 - 3.0 * log2Eighth) * ln10Over20) * 6.046704;

        const DoublePair ratioDb = twentyOverLn10 * logOf (r[k] / r8);

        const DoublePair p = 31.0 * (lnD[k] - ln8) / ln10;
        DoublePair whole, below, above;
        for (int j = 0; j < 2; ++j)
        {
            const int i = std::clamp ((int) p[j], 0, 30);
            whole[j] = i;
            below[j] = loudnessTableDb[i];
            above[j] = loudnessTableDb[i + 1];
        }
        const DoublePair f = p - whole;
        const DoublePair makeUp = expOf (((1.0 - f) * below + f * above) * ln10Over20);

        for (int j = 0; j < 2; ++j)
            if (Targets* const t = recordOf (k, j))
            {
                t->flutterSend = (float) flutterSend[j];
                t->shelfLowDb = -0.283 * ratioDb[j];
                t->shelfMidDb = -0.288 * ratioDb[j];
                t->makeUp = (float) makeUp[j];
            }
    }
}

} // namespace pelloran
