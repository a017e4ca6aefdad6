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

// The air-pole rule with cos w given: targetsFor designs four paths at one sample rate.
double airPoleGivenCos (double pathLength, double cosW)
{
    const double g = std::exp (-(airDbPerMetre * pathLength) * ln10Over40);
    if (g >= 1.0)
        return 0.0;

    const double G = g * g;
    const double A = 1.0 - cosW * G;
    const double B = 1.0 - G;
    const double disc = A * A - B * B;

    if (disc > 0.0)
        return (A - std::sqrt (disc)) / B;

    // disc is 0 only when cos w = 1: 8 kHz folds onto 0 Hz, where a one-pole low-pass
    // cannot lose anything (the plain rule would give a = 1, a filter stuck forever).
    // Design the same loss at half the sample rate: a = (1 - sqrt G) / (1 + sqrt G).
    return (1.0 - g) / (1.0 + g);
}

// The pan factors cos and sin of theta = (atan2 (y, x) / (pi/2) + 1) pi/4, x >= 0, as floats.
// Theta is half the bearing plus pi/4, so square roots give both; where that result might
// round to another float than the formula's, the formula itself runs.
void panFactors (double y, double x, float& left, float& right)
{
    const double h = std::sqrt (x * x + y * y);
    const double c = std::sqrt ((h + x) / (2.0 * h));   // cos (bearing / 2)
    const double s = y / (2.0 * h * c);                 // sin (bearing / 2)
    const double cosBearing = x / h;                    // = 2 cos theta sin theta
    double cosTheta, sinTheta;
    if (y >= 0.0)
    {
        sinTheta = (c + s) * sqrtHalf;
        cosTheta = cosBearing / (2.0 * sinTheta);
    }
    else
    {
        cosTheta = (c - s) * sqrtHalf;
        sinTheta = cosBearing / (2.0 * cosTheta);
    }
    if (roundsSurely (cosTheta) && roundsSurely (sinTheta))
    {
        left = (float) cosTheta;
        right = (float) sinTheta;
        return;
    }
    const double theta = (std::atan2 (y, x) / halfPi + 1.0) * 0.25 * 3.141592653589793;
    left = (float) std::cos (theta);
    right = (float) std::sin (theta);
}
} // namespace

const double Engine::loudnessTableDb[32] = {
    -2.16, -1.32, -0.51, 0.28, 1.06, 1.82, 2.57, 3.31, 4.03, 4.64, 5.37, 6.02, 6.6, 7.1, 7.6, 8.17,
    8.8, 9.54, 10.18, 10.9, 11.58, 12.17, 12.76, 13.4, 13.97, 14.43, 14.9, 15.43, 15.96, 16.45, 16.94, 17.43
};

double airPole (double pathLength, double sampleRate)
{
    return airPoleGivenCos (pathLength, std::cos (twoPi8k / sampleRate));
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
    // once: each step below runs for every distance before the next, so that the distances'
    // long chains of square roots, divisions and library calls overlap. One logarithm of d
    // serves the blend, the send and the make-up, powers of ten are exponentials, and the
    // air poles share the cosine prepare worked out.
    double d[maxStreetBatch], lnD[maxStreetBatch], r[maxStreetBatch], u[maxStreetBatch], x[maxStreetBatch];
    double D[maxStreetBatch][2];
    for (int k = 0; k < n; ++k)
    {
        d[k] = std::clamp (distances[k], 8.0, 80.0);
        const double dd = d[k] * d[k];
        r[k] = std::sqrt (dd + heightDiffSq);
        u[k] = std::sqrt (dd + heightSumSq);
        x[k] = dd - 64.0 > 0.0 ? std::sqrt (dd - 64.0) : 0.0;
        D[k][0] = std::sqrt (144.0 + x[k] * x[k] + heightDiffSq);
        D[k][1] = std::sqrt (x[k] * x[k] + 256.0 + heightDiffSq);
    }
    for (int k = 0; k < n; ++k)
        lnD[k] = std::log (d[k]);

    for (int k = 0; k < n; ++k)
    {
        Targets& t = out[k];
        t = Targets();
        t.directGain = (float) (r8 / r[k]);
        t.width = (float) (8.0 / d[k]);
        t.groundGain = (float) (halfR8 / u[k]);

        const double groundDelay = (u[k] - r[k]) * sampleRate / speedOfSound - radius1;
        t.groundDelay = (float) (groundDelay > 1.0 ? groundDelay : 1.0);

        const double q = (lnD[k] - ln25) / ln2;
        const double s = q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : (3.0 - 2.0 * q) * q * q);
        t.farBlend = (float) s;

        for (int i = 0; i < 2; ++i)
        {
            t.echoGain[i] = (float) ((0.8 - 0.4 * s) * r8 / D[k][i]);
            const double delay = (D[k][i] - r[k]) * sampleRate / speedOfSound;
            t.echoDelay[i] = (float) (delay > 1.0 ? delay : 1.0);
        }
    }

    const double facadeOffset[2] = { -12.0, 16.0 };   // across the street, to either side
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < 2; ++i)
            panFactors (facadeOffset[i], x[k], out[k].echoL[i], out[k].echoR[i]);

    for (int k = 0; k < n; ++k)
    {
        for (int i = 0; i < 2; ++i)
            out[k].airEcho[i] = airPoleGivenCos (D[k][i], airCos);
        out[k].airDirect = airPoleGivenCos (r[k], airCos);
        out[k].airGround = airPoleGivenCos (u[k], airCos);
    }

    for (int k = 0; k < n; ++k)
    {
        Targets& t = out[k];
        const double log2Eighth = (lnD[k] - ln8) / ln2;   // log2 (d / 8)
        t.flutterSend = (float) ((double) t.directGain
                                 * std::exp (-(6.0 - 3.0 * log2Eighth) * ln10Over20)
                                 * 6.046704);

        const double ratioDb = twentyOverLn10 * std::log (r[k] / r8);
        t.shelfLowDb = -0.283 * ratioDb;
        t.shelfMidDb = -0.288 * ratioDb;

        const double p = 31.0 * (lnD[k] - ln8) / ln10;
        const int i = std::clamp ((int) p, 0, 30);
        const double f = p - i;
        const double makeUpDb = (1.0 - f) * loudnessTableDb[i] + f * loudnessTableDb[i + 1];
        t.makeUp = (float) std::exp (makeUpDb * ln10Over20);
    }
}

} // namespace pelloran
