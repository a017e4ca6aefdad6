#pragma once

// The block path's kernels, each written once over FloatLanes<W> (lanes are samples) in
// the order of operations of the scalar code it stands for: the ramps (tick's lerp), the
// Lagrange weights and reads (dsp::lagrangeRead), the Gaussian convolutions
// (dsp::circularConvolve) and the one-pole (dsp::onePole). Each lane rounds exactly as the
// scalar code does, so a lane's result is tick's to the bit.

#include "BlockChunkPlan.h"
#include "BlockLanes.h"
#include "engine/Engine.h"

#include <algorithm>

namespace pelloran::block
{

// Every float of Targets, all of which ramp across a control period: a name for the
// block path, the field, and whether the steps read it per sample from a row (the others
// are spent in the first pass: the width and the flutter send on the mid and side signals,
// the delays on the Lagrange weights). The ramps, the test of whether anything ramps and
// the rows are all made from this one list.
#define PELLORAN_RAMPED_FIELDS(X)                                                                          \
    X (width, width, false) X (directGain, directGain, true) X (groundGain, groundGain, true)              \
    X (groundDelay, groundDelay, false) X (farBlend, farBlend, true) X (flutterSend, flutterSend, false)  \
    X (makeUp, makeUp, true) X (echoDelay0, echoDelay[0], false) X (echoDelay1, echoDelay[1], false)      \
    X (echoGain0, echoGain[0], true) X (echoGain1, echoGain[1], true) X (echoPanL0, echoL[0], true)       \
    X (echoPanL1, echoL[1], true) X (echoPanR0, echoR[0], true) X (echoPanR1, echoR[1], true)

// Each field's place among the rows (those the steps don't read are left unused).
enum RampedRow
{
#define PELLORAN_ROW(name, field, row) name##Row,
    PELLORAN_RAMPED_FIELDS (PELLORAN_ROW)
#undef PELLORAN_ROW
    numRampedRows
};

// Cubic Lagrange weights and whole delays per sample of a chunk.
struct LagrangeRows
{
    alignas (32) float c0[maxChunk], cp[maxChunk], cm[maxChunk], cmm[maxChunk];
    alignas (32) int delay[maxChunk];
};

namespace
{

// Whether anything ramps between two control periods' targets.
inline bool anythingRamps (const Targets& a, const Targets& b)
{
#define PELLORAN_DIFFERS(name, field, row) || a.field != b.field
    return false PELLORAN_RAMPED_FIELDS (PELLORAN_DIFFERS);
#undef PELLORAN_DIFFERS
}

// tick's lerp, (to - from) * fraction + from, with the difference formed once.
template <int W>
struct Ramp
{
    using V = typename FloatLanes<W>::V;
    V from, step;

    Ramp() : from (FloatLanes<W>::zero()), step (FloatLanes<W>::zero()) {}
    Ramp (float a, float b) : from (FloatLanes<W>::splat (a)), step (FloatLanes<W>::splat (b - a)) {}
    V at (V fraction) const { return step * fraction + from; }
};

// One control period's ramps, one per ramped field.
template <int W>
struct Ramps
{
#define PELLORAN_MEMBER(name, field, row) Ramp<W> name;
    PELLORAN_RAMPED_FIELDS (PELLORAN_MEMBER)
#undef PELLORAN_MEMBER

    Ramps (const Targets& a, const Targets& b)
    {
#define PELLORAN_SET(name, field, row) name = Ramp<W> (a.field, b.field);
        PELLORAN_RAMPED_FIELDS (PELLORAN_SET)
#undef PELLORAN_SET
    }

    // Stores every field that has a row: row r of `rows` at offset t.
    void storeRows (float (*rows)[maxChunk], int t, typename FloatLanes<W>::V fraction) const
    {
#define PELLORAN_STORE(name, field, row) \
        if (row)                         \
            FloatLanes<W>::store (rows[name##Row] + t, name.at (fraction));
        PELLORAN_RAMPED_FIELDS (PELLORAN_STORE)
#undef PELLORAN_STORE
    }
};

template <class V>
inline V onePole (V x, V& state, V k)
{
    state = (x - state) * k + state;
    return state;
}

// Lagrange weights per sample, and the reads that use them, as dsp::lagrangeRead forms them.
template <int W>
void setWeights (LagrangeRows& rows, int t, typename FloatLanes<W>::V D)
{
    using L = FloatLanes<W>;
    const typename L::Ints i = __builtin_convertvector (D, typename L::Ints);
    const typename L::V f = D - __builtin_convertvector (i, typename L::V);
    L::storeInts (rows.delay + t, i);
    L::store (rows.c0 + t, (f - 1.0f) * (f + 1.0f) * (f - 2.0f) * 0.5f);
    L::store (rows.cp + t, -f * (f - 1.0f) * (f - 2.0f) / 6.0f);
    L::store (rows.cm + t, (f - 2.0f) * (-f * (f + 1.0f)) * 0.5f);
    L::store (rows.cmm + t, f * (f + 1.0f) * (f - 1.0f) / 6.0f);
}

template <int W, bool steady>
typename FloatLanes<W>::V scatteredReads (const LagrangeRows& rows, const float* x, unsigned mask, unsigned w, int t, unsigned nearer);

// Reads of a power-of-two line x for the W samples written at w, w+1, ..., with the weights
// at t, t+1, ... (or, where nothing ramps, the first four's repeated), each delay less
// `nearer` samples: the plain read's ((c0 x[b] + cp x[b+1]) + cm x[b-1]) + cmm x[b-2].
// While the whole delay stays put, the samples' neighbourhoods are one window.
template <int W, bool steady>
__attribute__ ((always_inline)) inline typename FloatLanes<W>::V
    lagrangeReads (const LagrangeRows& rows, const float* x, unsigned mask, unsigned w, int t, unsigned nearer)
{
    using L = FloatLanes<W>;
    using V = typename L::V;
    const int last = steady ? t + 3 : t + W - 1;
    const unsigned b = w - (unsigned) rows.delay[t] + nearer;
    const unsigned first = (b - 2u) & mask;
    if (rows.delay[t] == rows.delay[last] && first <= mask - (unsigned) (W + 2))
    {
        auto weights = [t] (const float* row) { return steady ? L::firstFourRepeated (row + t) : L::load (row + t); };
        const V xmm = L::load (x + first), xm = L::load (x + first + 1);
        const V x0 = L::load (x + first + 2), xp = L::load (x + first + 3);
        return ((weights (rows.c0) * x0 + weights (rows.cp) * xp) + weights (rows.cm) * xm) + weights (rows.cmm) * xmm;
    }
    return scatteredReads<W, steady> (rows, x, mask, w, t, nearer);
}

// lagrangeReads where the neighbourhoods are not one window (the line wraps among them, or
// the whole delay moves): rare, so out of line, and the common path carries none of their
// address arithmetic.
template <int W, bool steady>
__attribute__ ((noinline, cold)) typename FloatLanes<W>::V
    scatteredReads (const LagrangeRows& rows, const float* x, unsigned mask, unsigned w, int t, unsigned nearer)
{
    using L = FloatLanes<W>;
    if constexpr (W == 8)
    {
        const __m128 halves[2] = { lagrangeReads<4, false> (rows, x, mask, w, t, nearer),
                                   lagrangeReads<4, false> (rows, x, mask, w + 4u, steady ? t : t + 4, nearer) };
        return L::fromGroupsOfFour (halves);
    }
    else
    {
        alignas (16) float v[4][4];
        for (int k = 0; k < 4; ++k)
        {
            const unsigned bk = w + (unsigned) k - (unsigned) rows.delay[t + k] + nearer;
            v[0][k] = x[(bk - 2u) & mask];
            v[1][k] = x[(bk - 1u) & mask];
            v[2][k] = x[bk & mask];
            v[3][k] = x[(bk + 1u) & mask];
        }
        return ((L::load (rows.c0 + t) * L::load (v[2]) + L::load (rows.cp + t) * L::load (v[3])) + L::load (rows.cm + t) * L::load (v[1]))
               + L::load (rows.cmm + t) * L::load (v[0]);
    }
}

// A convolution over a history extended by the chunk, G groups of W outputs side by side;
// each lane sums its taps in ascending order like the plain loop.
template <int W, int G>
void convolveGroups (const float* kernel, int N, const float* x, float* out)
{
    using L = FloatLanes<W>;
    typename L::V s[G];
    for (int g = 0; g < G; ++g)
        s[g] = L::zero();
    for (int j = 0; j < N; ++j)
    {
        const typename L::V k = L::splat (kernel[j]);
        for (int g = 0; g < G; ++g)
            s[g] = s[g] + k * L::load (x + W * g - j);
    }
    for (int g = 0; g < G; ++g)
        L::store (out + W * g, s[g]);
}

// Runs a kernel of N taps over x[-(N-1) .. padded-1] into out[0 .. padded-1] (padded a
// multiple of four), up to eight groups at a time.
template <int W>
void convolveRow (const float* kernel, int N, const float* x, float* out, int padded)
{
    int done = 0;
    for (; done + W <= padded; done += 8 * W)
    {
        const float* const xs = x + done;
        float* const o = out + done;
        switch (std::min (8, (padded - done) / W))
        {
            case 1: convolveGroups<W, 1> (kernel, N, xs, o); break;
            case 2: convolveGroups<W, 2> (kernel, N, xs, o); break;
            case 3: convolveGroups<W, 3> (kernel, N, xs, o); break;
            case 4: convolveGroups<W, 4> (kernel, N, xs, o); break;
            case 5: convolveGroups<W, 5> (kernel, N, xs, o); break;
            case 6: convolveGroups<W, 6> (kernel, N, xs, o); break;
            case 7: convolveGroups<W, 7> (kernel, N, xs, o); break;
            default: convolveGroups<W, 8> (kernel, N, xs, o); break;
        }
    }
    if constexpr (W == 8)
    {
        done = padded & ~7;
        if (done < padded)   // a last group of four
            convolveGroups<4, 1> (kernel, N, x + done, out + done);
    }
}

} // namespace
} // namespace pelloran::block
