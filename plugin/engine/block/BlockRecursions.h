#pragma once

// The block path's recursions: each an object that loads its state from the engine, steps
// sample by sample with lanes that are filters side by side (not samples), and stores its
// state back. Samples come in and go out in groups of four, lanes = samples, transposed at the
// edges. Each lane does the scalar filter's operations in its order.
//
// - PathPoles: the two one-poles of direct L, R, ground L, R and echo 0, 1 (Engine::tick,
//   groundTick, echoTick), all six in 8 / W registers.
// - FlutterLines: the eight flutter lines' air one-poles and loop shelves (flutterTick).
// - ShelfPipeline: the output shelves, left and right; the low shelf runs one sample ahead of
//   the mid shelf so that one register holds both stages.

#include "BlockKernels.h"
#include "BlockLanes.h"
#include "BlockScratch.h"
#include "engine/Engine.h"

namespace pelloran::block
{
namespace
{

template <int W>
struct PathPoles
{
    static constexpr int R = 8 / W;   // registers
    using L = FloatLanes<W>;
    using V = typename L::V;

    // Lanes: direct L, R, ground L, R, echo 0, 1, two idle.
    V first[R], second[R];
    V k[R];
    V kOf[maxPeriods][R];

    void load (const Engine& e, const PeriodControls* periods, int numPeriods)
    {
        // Straight from the engine's arrays into registers: a store to the stack read back
        // wider would stall.
        const __m128 direct = _mm_loadu_ps (e.directState), ground = _mm_loadu_ps (e.groundState);
        const __m128 echo = _mm_loadu_ps (&e.echoState[0][0]);   // echo 0 stages 1, 2, echo 1 stages 1, 2
        const __m128 paths[2] = { _mm_shuffle_ps (direct, ground, _MM_SHUFFLE (2, 0, 2, 0)),
                                  _mm_shuffle_ps (direct, ground, _MM_SHUFFLE (3, 1, 3, 1)) };
        const __m128 echoes[2] = { _mm_shuffle_ps (echo, _mm_setzero_ps(), _MM_SHUFFLE (0, 0, 2, 0)),
                                   _mm_shuffle_ps (echo, _mm_setzero_ps(), _MM_SHUFFLE (0, 0, 3, 1)) };
        const __m128 firsts[2] = { paths[0], echoes[0] }, seconds[2] = { paths[1], echoes[1] };
        for (int r = 0; r < R; ++r)
        {
            first[r] = L::fromGroupsOfFour (firsts + r);
            second[r] = L::fromGroupsOfFour (seconds + r);
        }
        for (int j = 0; j < numPeriods; ++j)
        {
            const float* c = periods[j].oneMinusA;
            const __m128 ks[2] = { _mm_setr_ps (c[0], c[0], c[1], c[1]), _mm_setr_ps (c[2], c[3], 0.0f, 0.0f) };
            for (int r = 0; r < R; ++r)
                kOf[j][r] = L::fromGroupsOfFour (ks + r);
        }
        startPeriod (0);
    }

    void startPeriod (int j)
    {
        for (int r = 0; r < R; ++r)
            k[r] = kOf[j][r];
    }

    void store (Engine& e) const
    {
        alignas (32) float a[8], b[8];
        for (int r = 0; r < R; ++r)
        {
            L::store (a + W * r, first[r]);
            L::store (b + W * r, second[r]);
        }
        e.directState[0] = a[0]; e.directState[1] = b[0]; e.directState[2] = a[1]; e.directState[3] = b[1];
        e.groundState[0] = a[2]; e.groundState[1] = b[2]; e.groundState[2] = a[3]; e.groundState[3] = b[3];
        e.echoState[0][0] = a[4]; e.echoState[0][1] = b[4]; e.echoState[1][0] = a[5]; e.echoState[1][1] = b[5];
    }

    // Four samples (count of them real) of the six inputs, lanes = samples, through both
    // stages; out gets direct L, R, ground L, R, echo 0, 1, lanes = samples.
    __attribute__ ((always_inline)) void step (__m128 left, __m128 right, __m128 groundL, __m128 groundR, __m128 y0, __m128 y1, int count, __m128 (&out)[6])
    {
        _MM_TRANSPOSE4_PS (left, right, groundL, groundR);
        __m128 paths[4] = { left, right, groundL, groundR };
        const __m128 y01 = _mm_unpacklo_ps (y0, y1), y23 = _mm_unpackhi_ps (y0, y1);
        __m128 echoes[4] = { y01, _mm_movehl_ps (y01, y01), y23, _mm_movehl_ps (y23, y23) };   // lanes 0, 1
        for (int i = 0; i < count; ++i)
        {
            __m128 column[2] = { paths[i], echoes[i] };
            for (int r = 0; r < R; ++r)
            {
                const V x = L::fromGroupsOfFour (column + r);
                const V y = onePole (onePole (x, first[r], k[r]), second[r], k[r]);
                for (int h = 0; h < W / 4; ++h)
                    column[r + h] = L::groupOfFour (y, h);
            }
            paths[i] = column[0];
            echoes[i] = column[1];
        }
        _MM_TRANSPOSE4_PS (paths[0], paths[1], paths[2], paths[3]);
        const __m128 e01 = _mm_movelh_ps (echoes[0], echoes[1]), e23 = _mm_movelh_ps (echoes[2], echoes[3]);
        for (int i = 0; i < 4; ++i)
            out[i] = paths[i];
        out[4] = _mm_shuffle_ps (e01, e23, _MM_SHUFFLE (2, 0, 2, 0));
        out[5] = _mm_shuffle_ps (e01, e23, _MM_SHUFFLE (3, 1, 3, 1));
    }
};

template <int W>
struct FlutterLines
{
    static constexpr int R = Engine::numFdnLines / W;   // registers
    static constexpr int H = W / 4;                     // groups of four lanes in one
    using L = FloatLanes<W>;
    using V = typename L::V;

    // Lanes: lines 0 .. W-1 of register 0, and so on.
    V k[R], b0[R], b1[R], a1[R];
    V st[4][R];   // per line: air stage 1, air stage 2, shelf input, shelf output

    void load (const Engine& e)
    {
        for (int r = 0; r < R; ++r)
        {
            k[r] = L::load (e.fdnAirB0 + W * r);
            b0[r] = L::load (e.fdnShelfB0 + W * r);
            b1[r] = L::load (e.fdnShelfB1 + W * r);
            a1[r] = L::load (e.fdnShelfA1 + W * r);
        }
        for (int j = 0; j < 4; ++j)
        {
            alignas (32) float v[Engine::numFdnLines];
            for (int l = 0; l < Engine::numFdnLines; ++l)
                v[l] = e.fdnState[l][j];
            for (int r = 0; r < R; ++r)
                st[j][r] = L::load (v + W * r);
        }
    }

    void store (Engine& e) const
    {
        for (int j = 0; j < 4; ++j)
        {
            alignas (32) float v[Engine::numFdnLines];
            for (int r = 0; r < R; ++r)
                L::store (v + W * r, st[j][r]);
            for (int l = 0; l < Engine::numFdnLines; ++l)
                e.fdnState[l][j] = v[l];
        }
    }

    // The next count (1 to 4) samples of every line, their inputs read from readFrom[l] + t;
    // y[l] receives line l's outputs (lanes = samples), zero past count.
    __attribute__ ((always_inline)) void step (const float* const* readFrom, int t, int count, __m128* y)
    {
        V x[R][4], out[R][4];
        for (int r = 0; r < R; ++r)
        {
            for (int l = 0; l < 4; ++l)
            {
                const float* rows[2] = { readFrom[4 * r * H + l], readFrom[4 * (r * H + H - 1) + l] };
                x[r][l] = L::fourFromEachRow (rows, t);
            }
            L::transposeGroupsOfFour (x[r][0], x[r][1], x[r][2], x[r][3]);
        }
        for (int i = 0; i < 4; ++i)
            for (int r = 0; r < R; ++r)
            {
                if (i >= count)
                {
                    out[r][i] = L::zero();
                    continue;
                }
                onePole (onePole (x[r][i], st[0][r], k[r]), st[1][r], k[r]);
                out[r][i] = (b1[r] * st[2][r] + b0[r] * st[1][r]) - a1[r] * st[3][r];
                st[2][r] = st[1][r];
                st[3][r] = out[r][i];
            }
        for (int r = 0; r < R; ++r)
        {
            L::transposeGroupsOfFour (out[r][0], out[r][1], out[r][2], out[r][3]);
            for (int h = 0; h < H; ++h)
                for (int l = 0; l < 4; ++l)
                    y[4 * (r * H + h) + l] = L::groupOfFour (out[r][l], h);
        }
    }
};

// The output shelves of both channels and their make-up gain. A step's sums wait for the
// next step's first sample: the low shelf takes that sample while the mid shelf finishes the
// step, so their recursion overlaps the next step's one-poles instead of waiting behind them.
// At a period's last sample the low shelf already runs the next period's first, with the
// next period's coefficients.
template <bool steady>
struct ShelfPipeline
{
    // Lanes: low shelf left, right, mid shelf left, right (the mid shelf one sample behind).
    __m128 in, out;
    // b0, b1, a1, the low shelf's in lanes 0, 1 and the mid shelf's in lanes 2, 3, per
    // period; at a period's last sample, the low shelf's are the next period's.
    __m128 coefficientsOf[maxPeriods][3], edgeOf[maxPeriods][3];
    int periods = 1, length = 0;
    const float* makeUp = nullptr;   // a row, or its first four for every step
    float* dstL = nullptr;
    float* dstR = nullptr;
    __m128 pendingL[2] {}, pendingR[2] {};
    int pendingT = -1, pendingCount = 0;

    void load (const Engine& e, const PeriodControls* p, int numPeriods, int chunkLength, const float* makeUpRow, float* left, float* right)
    {
        in = _mm_setr_ps (e.shelfPrevIn[0][0], e.shelfPrevIn[0][1], e.shelfPrevIn[1][0], e.shelfPrevIn[1][1]);
        out = _mm_setr_ps (e.shelfPrevOut[0][0], e.shelfPrevOut[0][1], e.shelfPrevOut[1][0], e.shelfPrevOut[1][1]);
        periods = numPeriods;
        length = chunkLength;
        makeUp = makeUpRow;
        dstL = left;
        dstR = right;
        for (int j = 0; j < numPeriods; ++j)
        {
            const auto& lo = p[j].shelfLow;
            const auto& mi = p[j].shelfMid;
            const auto& nextLo = p[std::min (j + 1, numPeriods - 1)].shelfLow;
            coefficientsOf[j][0] = _mm_setr_ps (lo.b0, lo.b0, mi.b0, mi.b0);
            coefficientsOf[j][1] = _mm_setr_ps (lo.b1, lo.b1, mi.b1, mi.b1);
            coefficientsOf[j][2] = _mm_setr_ps (lo.a1, lo.a1, mi.a1, mi.a1);
            edgeOf[j][0] = _mm_setr_ps (nextLo.b0, nextLo.b0, mi.b0, mi.b0);
            edgeOf[j][1] = _mm_setr_ps (nextLo.b1, nextLo.b1, mi.b1, mi.b1);
            edgeOf[j][2] = _mm_setr_ps (nextLo.a1, nextLo.a1, mi.a1, mi.a1);
        }
    }

    void store (Engine& e) const
    {
        alignas (16) float a[4], b[4];
        _mm_store_ps (a, in);
        _mm_store_ps (b, out);
        e.shelfPrevIn[0][0] = a[0]; e.shelfPrevIn[0][1] = a[1]; e.shelfPrevOut[0][0] = b[0]; e.shelfPrevOut[0][1] = b[1];
        e.shelfPrevIn[1][0] = a[2]; e.shelfPrevIn[1][1] = a[3]; e.shelfPrevOut[1][0] = b[2]; e.shelfPrevOut[1][1] = b[3];
    }

    // The sums of the step at t (count samples; lanes = samples, in fours) go in; the step
    // before it comes out.
    __attribute__ ((always_inline)) void push (const __m128* sumL, const __m128* sumR, int t, int count)
    {
        shelvePending (true, sumL[0], sumR[0]);
        for (int g = 0; g < (count + 3) / 4; ++g)
        {
            pendingL[g] = sumL[g];
            pendingR[g] = sumR[g];
        }
        pendingT = t;
        pendingCount = count;
    }

    // The chunk's last step comes out.
    void finish() { shelvePending (false, _mm_setzero_ps(), _mm_setzero_ps()); }

private:
    // The shelf whose state a sample leaves as it was, if either: the low shelf at a chunk's
    // last sample (it has no next sample to take), the mid shelf at its first.
    enum class Keep { none, lowShelf, midShelf };

    // One sample of both shelves: the low shelf takes x (left, right in lanes 0, 1) while the
    // mid shelf takes the low shelf's previous output. As Engine::tick's shelf:
    // (b1 prevIn + b0 x) - a1 prevOut.
    __attribute__ ((always_inline)) __m128 sample (__m128 x, const __m128* c, Keep keep)
    {
        const __m128 next = _mm_movelh_ps (x, out);
        const __m128 y = (c[1] * in + c[0] * next) - c[2] * out;
        in = keep == Keep::lowShelf ? _mm_shuffle_ps (in, next, _MM_SHUFFLE (3, 2, 1, 0))
                                    : (keep == Keep::midShelf ? _mm_shuffle_ps (next, in, _MM_SHUFFLE (3, 2, 1, 0)) : next);
        out = keep == Keep::lowShelf ? _mm_shuffle_ps (out, y, _MM_SHUFFLE (3, 2, 1, 0))
                                     : (keep == Keep::midShelf ? _mm_shuffle_ps (y, out, _MM_SHUFFLE (3, 2, 1, 0)) : y);
        return y;
    }

    // The mid shelf and make-up for the count samples from t on, whose sums (lanes =
    // samples) are given; the low shelf has already taken sample t and here takes the
    // following ones, up to `next` (left, right in lanes 0, 1: the next step's first
    // sample), if there is one.
    __attribute__ ((always_inline)) void shelveFour (__m128 sumL, __m128 sumR, int t, int count, __m128 next, bool hasNext)
    {
        const int j = periods > 1 ? t / Engine::controlPeriod : 0;
        const bool edge = periods > 1 && (t + 4) % Engine::controlPeriod == 0 && t + 4 < length;
        const __m128 lr01 = _mm_unpacklo_ps (sumL, sumR), lr23 = _mm_unpackhi_ps (sumL, sumR);
        const __m128 x[4] = { lr01, _mm_movehl_ps (lr01, lr01), lr23, _mm_movehl_ps (lr23, lr23) };
        __m128 z[4];
        for (int k = 0; k < 4; ++k)
        {
            if (k >= count)
            {
                z[k] = _mm_setzero_ps();
                continue;
            }
            const bool last = k == count - 1;
            z[k] = sample (last ? next : x[std::min (k + 1, 3)], last && edge ? edgeOf[j] : coefficientsOf[j], last && ! hasNext ? Keep::lowShelf : Keep::none);
        }
        const __m128 z01 = _mm_shuffle_ps (z[0], z[1], _MM_SHUFFLE (3, 2, 3, 2));
        const __m128 z23 = _mm_shuffle_ps (z[2], z[3], _MM_SHUFFLE (3, 2, 3, 2));
        const __m128 gain = _mm_load_ps (makeUp + (steady ? 0 : t));
        const __m128 outLeft = _mm_shuffle_ps (z01, z23, _MM_SHUFFLE (2, 0, 2, 0)) * gain;
        const __m128 outRight = _mm_shuffle_ps (z01, z23, _MM_SHUFFLE (3, 1, 3, 1)) * gain;
        if (count == 4)
        {
            _mm_storeu_ps (dstL + t, outLeft);
            _mm_storeu_ps (dstR + t, outRight);
        }
        else
        {
            alignas (16) float l4[4], r4[4];
            _mm_store_ps (l4, outLeft);
            _mm_store_ps (r4, outRight);
            std::copy (l4, l4 + count, dstL + t);
            std::copy (r4, r4 + count, dstR + t);
        }
    }

    __attribute__ ((always_inline)) void shelvePending (bool hasNext, __m128 nextL, __m128 nextR)
    {
        const __m128 next = _mm_unpacklo_ps (nextL, nextR);
        if (pendingT < 0)
        {
            sample (next, coefficientsOf[0], Keep::midShelf);   // the chunk's first sample, low shelf only
            return;
        }
        if (pendingCount > 4)
        {
            shelveFour (pendingL[0], pendingR[0], pendingT, 4, _mm_unpacklo_ps (pendingL[1], pendingR[1]), true);
            shelveFour (pendingL[1], pendingR[1], pendingT + 4, pendingCount - 4, next, hasNext);
        }
        else
        {
            shelveFour (pendingL[0], pendingR[0], pendingT, pendingCount, next, hasNext);
        }
    }
};

} // namespace
} // namespace pelloran::block
