/*
 * Runs the street model sample by sample and keeps its coefficients current. prepare stores the
 * sample rate and the air cosine, runs the path preparations, clears state and snaps to the stored
 * distance. Once per control period, controlUpdate moves the smoothed log distance, keeps the
 * previous targets as from and designs new ones as to. tick interpolates gains, width and sends
 * between from and to by fraction, sums direct, ground, echo and flutter paths, then applies two
 * shelves and make-up gain. Shelf design runs two gains at once in DoublePair lanes.
 */
#include "Engine.h"
#include "DoubleLanes.h"
#include "DspPrimitives.h"
#include "EngineConstants.h"
#include "FloatRounding.h"

#include <algorithm>
#include <cmath>

namespace pelloran
{

namespace
{
inline float shelf (float x, const Engine::ShelfCoefficients& c, float& prevIn, float& prevOut)
{
    // A first-order section: y = b0 x + b1 x[n-1] - a1 y[n-1], with the previous input and output
    // held in the caller's per-channel state.
    const float y = (c.b1 * prevIn + c.b0 * x) - c.a1 * prevOut;
    prevIn = x;
    prevOut = y;
    return y;
}
} // namespace

namespace
{
// designShelf for two gains, at the corner whose prewarped tangent is T. Runs once per control
// period on the audio thread. The gain as an exponential and one reciprocal give b0 and b1 to
// within a few units in the last place of the double; where that could round to another
// float than the formula's, the formula runs.
struct ShelfCorner
{
    double T, toT1;   // 1 / (T + 1)
    float a1;

    explicit ShelfCorner (double tangent)
        : T (tangent), toT1 (1.0 / (tangent + 1.0)), a1 ((float) ((tangent - 1.0) / (tangent + 1.0)))
    {
    }

    // The coefficients for the gains gainDb, given their exponentials quickG.
    void design (DoublePair gainDb, DoublePair quickG, Engine::ShelfCoefficients* out) const
    {
        // b0 = (gT + 1)/(T + 1) and b1 = (gT - 1)/(T + 1), with the stored reciprocal used in
        // place of a division.
        const DoublePair b0 = (quickG * T + 1.0) * toT1, b1 = (quickG * T - 1.0) * toT1;
        // Bit j of sure is set when lane j of both quick coefficients is accepted; any other lane
        // is recomputed below with pow.
        const int sure = roundingSurely (b0) & roundingSurely (b1);
        for (int j = 0; j < 2; ++j)
        {
            if ((sure >> j) & 1)
            {
                out[j] = { (float) b0[j], (float) b1[j], a1 };
                continue;
            }
            const double g = std::pow (10.0, gainDb[j] / 20.0);
            out[j] = { (float) ((g * T + 1.0) / (T + 1.0)), (float) ((g * T - 1.0) / (T + 1.0)), a1 };
        }
    }

    static DoublePair exponentials (DoublePair gainDb) { return expOf (gainDb * ln10Over20); }
};
} // namespace

Engine::ShelfCoefficients Engine::designShelf (double gainDb, double tangent)
{
    ShelfCoefficients c[2];
    // Both lanes carry the same gain, and only the first result is used.
    ShelfCorner (tangent).design (splat (gainDb), ShelfCorner::exponentials (splat (gainDb)), c);
    return c[0];
}

void Engine::designShelves (const Targets* to, int n, const double (&tangents)[2], ShelfCoefficients* low, ShelfCoefficients* mid)
{
    // Every exponential first, so that the library calls overlap.
    const ShelfCorner lowCorner (tangents[0]), midCorner (tangents[1]);
    constexpr int maxPairs = (maxStreetBatch + 1) / 2;
    DoublePair lowDb[maxPairs], midDb[maxPairs], lowG[maxPairs], midG[maxPairs];
    // Targets go in pairs. With an odd n, the last pair's second lane repeats the last target, so
    // expOf makes one call for it. For example, n = 3 gives pairs (0, 1) and (2, 2), and the copy
    // loop writes only index 2 from the second.
    const int pairs = (n + 1) / 2;
    for (int k = 0; k < pairs; ++k)
    {
        const Targets& second = to[2 * k + 1 < n ? 2 * k + 1 : 2 * k];
        lowDb[k] = DoublePair { to[2 * k].shelfLowDb, second.shelfLowDb };
        midDb[k] = DoublePair { to[2 * k].shelfMidDb, second.shelfMidDb };
        lowG[k] = ShelfCorner::exponentials (lowDb[k]);
        midG[k] = ShelfCorner::exponentials (midDb[k]);
    }
    for (int k = 0; k < pairs; ++k)
    {
        ShelfCoefficients c[2][2];
        lowCorner.design (lowDb[k], lowG[k], c[0]);
        midCorner.design (midDb[k], midG[k], c[1]);
        for (int j = 0; j < 2 && 2 * k + j < n; ++j)
        {
            low[2 * k + j] = c[0][j];
            mid[2 * k + j] = c[1][j];
        }
    }
}

void Engine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // airCos is set before the path preparations and snapTo, since targetsFor designs the air
    // poles from it.
    airCos = airDesignCos (sampleRate);
    prepareGroundAndEchoes();
    prepareFlutterNetwork();
    prepareBlockPath();
    // State is cleared before snapTo, so the first block starts from silence with from equal to
    // to.
    clearState();
    // The stored distance is held to 8..80 m before snapping.
    snapTo (distance < 8.0 ? 8.0 : std::min (distance, 80.0));
}

void Engine::clearState()
{
    for (auto* v : { &histL, &histR, &hist2, &groundLines[0], &groundLines[1], &echoRaw, &echoSmooth })
        std::fill (v->begin(), v->end(), 0.0f);
    for (auto& line : fdnLine)
        std::fill (line.begin(), line.end(), 0.0f);

    std::fill (std::begin (directState), std::end (directState), 0.0f);
    std::fill (std::begin (groundState), std::end (groundState), 0.0f);
    std::fill (&echoState[0][0], &echoState[0][0] + 4, 0.0f);
    std::fill (&shelfPrevIn[0][0], &shelfPrevIn[0][0] + 4, 0.0f);
    std::fill (&shelfPrevOut[0][0], &shelfPrevOut[0][0] + 4, 0.0f);
    std::fill (&fdnState[0][0], &fdnState[0][0] + numFdnLines * 4, 0.0f);

    // Indices restart at 0 with every line zeroed, so reads behind the write point see silence.
    histIdx = hist2Idx = writeIdx = fdnWriteIdx = 0;
    subBlockPhase = 0;
}

void Engine::refreshCoefficients()
{
    // The order is direct, ground, echo 0, echo 1; tick uses entry 0 as the direct path's k.
    const double poles[4] = { to.airDirect, to.airGround, to.airEcho[0], to.airEcho[1] };
    for (int i = 0; i < 4; ++i)
        oneMinusA[i] = (float) (1.0 - poles[i]);

    // The shelves are designed from this period's end targets (to); tick does not interpolate
    // them.
    shelfLow = designShelf (to.shelfLowDb, std::tan (piTimes73 / sampleRate));
    shelfMid = designShelf (to.shelfMidDb, std::tan (piTimes399 / sampleRate));
}

void Engine::snapTo (double d)
{
    distance = d;
    logDistance = std::log (d);
    // Without a positive sample rate, only the distance and its log are recorded.
    if (sampleRate > 0.0)
    {
        to = targetsFor (d);
        // With from equal to to, tick's ramps are flat, so a snap jumps without a glide.
        from = to;
        refreshCoefficients();
    }
}

void Engine::controlUpdate (double target)
{
    // c = e^(-x) - 1, with x = controlPeriod / (smoothingSeconds × sampleRate), so the line below
    // moves logDistance a share 1 - e^(-x) of the way to log(target); x = 1 moves it about 63%.
    // Smoothing the log makes equal distance ratios take equal time. target must be positive for
    // its log.
    const double c = std::expm1 (-controlPeriod / (smoothingSeconds * sampleRate));
    // The previous period's end targets become this period's start.
    from = to;
    logDistance = logDistance - (std::log (target) - logDistance) * c;
    to = targetsFor (std::exp (logDistance));
    refreshCoefficients();
}

void Engine::tick (float inL, float inR, float fraction, float* const* out, const Stems* stems, int index)
{
    auto lerp = [fraction] (float a, float b) { return (b - a) * fraction + a; };

    // A width of 1 gives L = inL and R = inR; a width of 0 gives both channels the mid.
    const float M = (inL + inR) * 0.5f;
    const float S = (inL - inR) * 0.5f;
    const float w = lerp (from.width, to.width);
    const float L = M + w * S;
    const float R = M - w * S;

    const float k = oneMinusA[0];
    const float dg = lerp (from.directGain, to.directGain);
    // Two one-poles in series per channel share the direct path's air coefficient.
    const float directL = dsp::onePole (dsp::onePole (L, directState[0], k), directState[1], k) * dg;
    const float directR = dsp::onePole (dsp::onePole (R, directState[2], k), directState[3], k) * dg;

    float groundL, groundR;
    groundTick (L, R, fraction, groundL, groundR);

    float echoL, echoR, echo0, echo1;
    echoTick (M, fraction, echoL, echoR, echo0, echo1);

    float flutterL, flutterR;
    flutterTick (M * lerp (from.flutterSend, to.flutterSend), flutterL, flutterR);

    // Stems are optional, and each tap is written only when its pointer is non-null; index picks
    // the sample in the tap buffers.
    if (stems != nullptr)
    {
        const float values[10] = { directL, directR, groundL, groundR, echoL, echoR,
                                   flutterL, flutterR, echo0, echo1 };
        float* const taps[10] = { stems->directL, stems->directR, stems->groundL, stems->groundR,
                                  stems->echoL, stems->echoR, stems->flutterL, stems->flutterR,
                                  stems->echo0, stems->echo1 };
        for (int i = 0; i < 10; ++i)
            if (taps[i] != nullptr)
                taps[i][index] = values[i];
    }

    // The grouping fixes the order of the float additions, and so the rounded sum.
    const float y[2] = { ((directL + groundL) + echoL) + flutterL,
                         ((directR + groundR) + echoR) + flutterR };
    const float makeUp = lerp (from.makeUp, to.makeUp);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The low shelf feeds the mid shelf, each with its own per-channel state, and the make-up
        // gain comes after both.
        const float v = shelf (y[ch], shelfLow, shelfPrevIn[0][ch], shelfPrevOut[0][ch]);
        const float z = shelf (v, shelfMid, shelfPrevIn[1][ch], shelfPrevOut[1][ch]);
        out[ch][index] = z * makeUp;
    }
}

} // namespace pelloran
