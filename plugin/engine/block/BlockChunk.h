#pragma once

// One copy of the block path, W lanes wide: processChunks<4> is the baseline copy
// (EngineBlock.cpp), processChunks<8> the AVX2 copy (EngineBlockAvx2.cpp). A chunk runs in
// three pieces:
//
// 1. firstPass: what has no feedback, W samples at a time: the ramps, mid/side and the
//    Lagrange weights. While nothing ramps, the ramped rows and weights are formed for the
//    first group only, and every step reads those.
// 2. stageHistories: the ground lines' recent past copied into rows, and the Gaussian
//    convolutions run over the chunk; the ground lines take the new samples back.
// 3. Steps: one loop over everything recursive, W samples a step (then four at a time for
//    the rest): the line writes and reads, the path one-poles, gains, pans and mixes, the
//    flutter lines and the output shelves. Their recursions are independent chains, so one
//    loop lets them overlap.
//
// Histories, lines and filter states live in the engine's own members, loaded and stored
// around each chunk, so that tick and process can take turns on one engine.

#include "BlockChunkPlan.h"
#include "BlockKernels.h"
#include "BlockLanes.h"
#include "BlockRecursions.h"
#include "BlockScratch.h"
#include "engine/Engine.h"
#include "engine/EngineConstants.h"

#include <algorithm>
#include <cassert>

namespace pelloran::block
{
namespace
{

// Copies between the engine's lines and histories and the chunk's rows.

// n samples of a power-of-two line from index start on, wrapping, into a row.
inline void copyFromLine (const std::vector<float>& line, unsigned start, int n, float* row)
{
    const auto length = (unsigned) line.size();
    const unsigned i = start & (length - 1u);
    const int upToEnd = (int) std::min ((unsigned) n, length - i);
    std::copy (line.begin() + i, line.begin() + i + (unsigned) upToEnd, row);
    std::copy (line.begin(), line.begin() + (n - upToEnd), row + upToEnd);
}

// A row of n samples into a power-of-two line from index start on, wrapping; only the
// newest `length` survive.
inline void copyToLine (const float* row, int n, std::vector<float>& line, unsigned start)
{
    const auto length = (unsigned) line.size();
    if ((unsigned) n > length)   // only the newest samples survive
    {
        start += (unsigned) n - length;
        row += (unsigned) n - length;
        n = (int) length;
    }
    const unsigned i = start & (length - 1u);
    const int upToEnd = (int) std::min ((unsigned) n, length - i);
    std::copy (row, row + upToEnd, line.begin() + i);
    std::copy (row + upToEnd, row + n, line.begin());
}

// A convolution's history, the N-1 samples before the chunk, into in[-(N-1) .. -1],
// oldest first.
inline void historyIntoRow (const std::vector<float>& history, int slot, float* in)
{
    // The slot is the next one to be written, so the oldest: the N-1 samples before the
    // chunk run from the one after it round to the one before it.
    const int N = (int) history.size();
    const float* h = history.data();
    float* const line = in - (N - 1);
    std::copy (h + slot + 1, h + N, line);
    std::copy (h, h + slot, line + (N - 1 - slot));
}

// The chunk's newest samples back into the history, in the slots the plain loop would
// have written; the slot advances by n.
inline void rowIntoHistory (const float* in, int n, std::vector<float>& history, int& slot)
{
    // Only the last N new samples survive, in the slots from (slot + first) on.
    const int N = (int) history.size();
    const int first = std::max (0, n - N);
    const int start = (slot + first) % N;
    const int upToEnd = std::min (n - first, N - start);
    std::copy (in + first, in + first + upToEnd, history.begin() + start);
    std::copy (in + first + upToEnd, in + n, history.begin());
    slot = (slot + n) % N;
}

// The engine's current controls, for a chunk that starts mid-period.
inline void keepControls (const Engine& e, PeriodControls& into)
{
    into.from = e.from;
    into.to = e.to;
    std::copy (e.oneMinusA, e.oneMinusA + 4, into.oneMinusA);
    into.shelfLow = e.shelfLow;
    into.shelfMid = e.shelfMid;
}

// Writes the first `count` lanes of v (up to four) to a power-of-two line from index start
// on, wrapping.
inline void storeToLine (float* line, unsigned start, unsigned mask, __m128 v, int count)
{
    const unsigned i = start & mask;
    if (count == 4 && i <= mask - 3u)
    {
        _mm_storeu_ps (line + i, v);
        return;
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    for (int k = 0; k < count; ++k)
        line[(i + (unsigned) k) & mask] = lanes[k];
}

// The first `count` lanes of v, stored at p. Eight-wide steps are always whole (a chunk's
// rest runs four at a time), so eight lanes are stored without looking at the count.
template <int W>
inline void storeFirst (float* p, typename FloatLanes<W>::V v, int count)
{
    assert (W == 4 || count == W);
    if (W == 8 || count == W)
    {
        FloatLanes<W>::store (p, v);
        return;
    }
    alignas (32) float lanes[W];
    FloatLanes<W>::store (lanes, v);
    std::copy (lanes, lanes + count, p);
}

// What a chunk reads from the plan and its periods' controls.
struct ChunkSetup
{
    ChunkPlan plan;
    int phase;                 // of the chunk's first sample in its control period
    int padded;                // the length in whole groups of four
    bool rawEchoes;            // every echo is its raw read
    bool smoothReadsAll;       // every smoothed echo read is interpolated
    const float* inL;          // the chunk's input, padded with zeros to whole groups
    const float* inR;
};

inline ChunkSetup setUp (const Engine& e, ChunkScratch& s, const ChunkPlan& plan, int phase, const float* inL, const float* inR)
{
    ChunkSetup c { plan, phase, (plan.length + 3) & ~3, true, true, inL, inR };
    const PeriodControls* const periods = s.periods;

    // Nearer than the far blend's start, every echo is its raw read: raw + (smooth - raw) * 0
    // is raw, but for a zero's sign, which the one-poles that follow do not keep.
    // Every echo delay more than a sample past the smoothing radius all chunk long (a ramp
    // stays within its ends, give or take a rounding): every smoothed read is interpolated.
    for (int j = 0; j < plan.periods; ++j)
    {
        c.rawEchoes = c.rawEchoes && periods[j].from.farBlend == 0.0f && periods[j].to.farBlend == 0.0f;
        for (int k = 0; k < 2; ++k)
            c.smoothReadsAll = c.smoothReadsAll
                               && std::min (periods[j].from.echoDelay[k], periods[j].to.echoDelay[k]) - (float) e.radius2 > 2.0f;
    }

    // The first pass reads every input of the chunk before any output of it is written (the
    // outputs may be the same memory, and inR may be inL), in whole groups of four: a chunk
    // that ends inside one is read from a copy with zeros after it.
    const int n = plan.length;
    if (c.padded != n)
    {
        std::copy (inL, inL + n, s.inL);
        std::copy (inR, inR + n, s.inR);
        std::fill (s.inL + n, s.inL + c.padded, 0.0f);
        std::fill (s.inR + n, s.inR + c.padded, 0.0f);
        c.inL = s.inL;
        c.inR = s.inR;
    }
    return c;
}

inline float* midRow (ChunkScratch& s) { return s.rows[0].data() + s.kernelRoom; }
inline float* leftRow (ChunkScratch& s) { return s.rows[1].data() + s.kernelRoom; }
inline float* rightRow (ChunkScratch& s) { return s.rows[2].data() + s.kernelRoom; }

// The first pass for the W samples from t on, u the period phase of sample t. Without
// `rows`, only what changes while nothing ramps: mid, left, right and the flutter send.
template <int W, bool rows>
__attribute__ ((always_inline)) inline void firstGroup (ChunkScratch& s, const ChunkSetup& c, const Ramps<W>& r, int u, int t, float radius2)
{
    using L = FloatLanes<W>;
    using V = typename L::V;
    const V fraction = L::countFrom (u) * Engine::fractionPerSample;
    const V inL = L::load (c.inL + t), inR = L::load (c.inR + t);
    const V M = (inL + inR) * 0.5f;
    const V S = (inL - inR) * 0.5f;
    const V w = r.width.at (fraction);
    L::store (midRow (s) + t, M);
    L::store (leftRow (s) + t, M + w * S);
    L::store (rightRow (s) + t, M - w * S);
    L::store (s.send + t, M * r.flutterSend.at (fraction));
    if constexpr (! rows)
        return;

    r.storeRows (s.ramped, t, fraction);
    setWeights<W> (s.ground, t, r.groundDelay.at (fraction));
    const Ramp<W>* const delays[2] = { &r.echoDelay0, &r.echoDelay1 };
    for (int k = 0; k < 2; ++k)
    {
        const V De = delays[k]->at (fraction);
        setWeights<W> (s.echo[k], t, De);
        // Above one sample, De - radius2 is exact in float (both are below 2^24 and radius2
        // is whole), so the smoothed read has the raw read's fraction and weights, radius2
        // samples further back.
        if (! c.smoothReadsAll)
            L::store (s.smoothSelect[k] + t, (V) (De - L::splat (radius2) > L::splat (1.0f)));
    }
}

template <int W>
void firstPass (ChunkScratch& s, const ChunkSetup& c, float radius2)
{
    const PeriodControls* const periods = s.periods;
    const int periodCount = c.plan.periods;
    for (int t = 0; t < c.padded;)
    {
        // Never across the start of a period: each has its own ramps.
        const int j = periodCount > 1 ? t / Engine::controlPeriod : 0;
        const int end = periodCount > 1 ? std::min (c.padded, (j + 1) * Engine::controlPeriod) : c.padded;
        const int u0 = c.phase - j * Engine::controlPeriod;
        if (end - t >= W)
        {
            const Ramps<W> r (periods[j].from, periods[j].to);
            for (; t + W <= end; t += W)
            {
                if (c.plan.ramps || t == 0)
                    firstGroup<W, true> (s, c, r, u0 + t, t, radius2);
                else
                    firstGroup<W, false> (s, c, r, u0 + t, t, radius2);
            }
        }
        if constexpr (W == 8)
        {
            if (t + 4 <= end)   // a last group of four
            {
                const Ramps<4> r (periods[j].from, periods[j].to);
                if (c.plan.ramps || t == 0)
                    firstGroup<4, true> (s, c, r, u0 + t, t, radius2);
                else
                    firstGroup<4, false> (s, c, r, u0 + t, t, radius2);
                t += 4;
            }
        }
    }
}

// Ground rows and convolutions; returns the ground rows' index of the chunk's first sample.
template <int W>
int stageHistories (Engine& e, ChunkScratch& s, const ChunkSetup& c)
{
    // Reads reach two samples beyond a delay. Whole groups keep the rows aligned.
    int longestGroundDelay = 0;
    for (int t = 0; t < (c.plan.ramps ? c.padded : 4); ++t)
        longestGroundDelay = std::max (longestGroundDelay, s.ground.delay[t]);
    const int groundReach = (longestGroundDelay + 2 + 3) & ~3;

    for (int ch = 0; ch < 2; ++ch)
        copyFromLine (e.groundLines[ch], (unsigned) e.writeIdx - (unsigned) groundReach, groundReach, s.groundRow[ch].data());
    s.smoothMid[3] = e.echoSmooth[((unsigned) e.writeIdx - 1u) & (unsigned) e.echoMask];

    // The ground convolutions write straight into the ground rows, the echo's after the
    // sample before the chunk.
    struct Convolution
    {
        const std::vector<float>& kernel;
        std::vector<float>& history;
        int& slot;
        float* in;
        float* out;
    };
    int slotR = e.histIdx;   // histL and histR share one index
    const Convolution convolutions[3] = {
        { e.kernel1, e.histR, slotR, rightRow (s), s.groundRow[1].data() + groundReach },
        { e.kernel1, e.histL, e.histIdx, leftRow (s), s.groundRow[0].data() + groundReach },
        { e.kernel2, e.hist2, e.hist2Idx, midRow (s), s.smoothMid + 4 },
    };
    for (const auto& v : convolutions)
    {
        historyIntoRow (v.history, v.slot, v.in);
        convolveRow<W> (v.kernel.data(), (int) v.kernel.size(), v.in, v.out, c.padded);
        rowIntoHistory (v.in, c.plan.length, v.history, v.slot);
    }

    for (int ch = 0; ch < 2; ++ch)
        copyToLine (s.groundRow[ch].data() + groundReach, c.plan.length, e.groundLines[ch], (unsigned) e.writeIdx);
    return groundReach;
}

// Where each flutter line's stretch for this chunk is read and written: in the line itself,
// or in a copy where the stretch wraps. The chunk is no longer than the shortest line, so
// every read was written before the chunk.
struct FlutterStretches
{
    const float* readFrom[Engine::numFdnLines];
    float* writeTo[Engine::numFdnLines];
    bool copied = false;

    FlutterStretches (Engine& e, ChunkScratch& s, int padded)
    {
        const auto fm = (unsigned) e.fdnMask;
        const auto f0 = (unsigned) e.fdnWriteIdx;
        for (int l = 0; l < Engine::numFdnLines; ++l)
        {
            float* line = e.fdnLine[l].data();
            const unsigned r = (f0 - (unsigned) e.fdnDelay[l]) & fm;
            const unsigned wr = f0 & fm;
            // The next chunk's stretches have long left the nearest cache.
            _mm_prefetch ((const char*) (line + ((r + 32u) & fm)), _MM_HINT_T0);
            _mm_prefetch ((const char*) (line + ((r + 48u) & fm)), _MM_HINT_T0);
            _mm_prefetch ((const char*) (line + ((wr + 32u) & fm)), _MM_HINT_T0);
            _mm_prefetch ((const char*) (line + ((wr + 48u) & fm)), _MM_HINT_T0);
            if (r + (unsigned) padded <= fm + 1u)
            {
                readFrom[l] = line + r;
            }
            else
            {
                copyFromLine (e.fdnLine[l], r, padded, s.fdnRead[l]);
                readFrom[l] = s.fdnRead[l];
            }
            if (wr + (unsigned) padded <= fm + 1u)
            {
                writeTo[l] = line + wr;
            }
            else
            {
                writeTo[l] = s.fdnWrite[l];
                copied = true;
            }
        }
    }

    void writeBack (Engine& e, const ChunkScratch& s, int n) const
    {
        if (! copied)
            return;
        for (int l = 0; l < Engine::numFdnLines; ++l)
            if (writeTo[l] == s.fdnWrite[l])
                copyToLine (s.fdnWrite[l], n, e.fdnLine[l], (unsigned) e.fdnWriteIdx);
    }
};

// The recursive part of a chunk. A step writes its samples into the echo lines before
// reading them: reads reach back at most the longest delay + 2 samples, and the lines'
// headroom (lineHeadroom) keeps the samples written ahead out of that reach. While nothing
// ramps (steady), every step reads the first group's ramped values and weights.
template <int W, bool steady>
struct Steps
{
    // What every step reads, kept here: an intrinsic store may alias anything, and the
    // compiler would load the engine's and the scratch's fields again after each one. The
    // flutter stretches are worked out in place (copied, their pointers would be read back
    // in wider words straight after their stores, which waits for the stores to retire).
    ChunkScratch& scratch;
    const ChunkSetup setup;
    const FlutterStretches lines;
    float* const raw;
    float* const smooth;
    const float* const mid;
    const float* const left;
    const float* const right;
    const float* const groundRows[2];
    const unsigned echoMask, w0, radius2, groundNow;
    const float signMagnitude;   // of every flutter sign
    PathPoles<W> poles;
    FlutterLines<W> flutter;
    ShelfPipeline<steady> shelves;

    Steps (Engine& e, ChunkScratch& s, const ChunkSetup& c, int groundReach, float* outL, float* outR)
        : scratch (s), setup (c), lines (e, s, c.padded), raw (e.echoRaw.data()), smooth (e.echoSmooth.data()),
          mid (midRow (s)), left (leftRow (s)), right (rightRow (s)),
          groundRows { s.groundRow[0].data(), s.groundRow[1].data() }, echoMask ((unsigned) e.echoMask),
          w0 ((unsigned) e.writeIdx), radius2 ((unsigned) e.radius2), groundNow ((unsigned) groundReach),
          signMagnitude (e.fdnOutL[0] < 0.0f ? -e.fdnOutL[0] : e.fdnOutL[0])
    {
        poles.load (e, scratch.periods, setup.plan.periods);
        flutter.load (e);
        shelves.load (e, scratch.periods, setup.plan.periods, setup.plan.length, scratch.ramped[makeUpRow], outL, outR);
    }

    __attribute__ ((always_inline)) void run()
    {
        int t = 0;
        if constexpr (W == 8)
            for (; t + 8 <= setup.plan.length; t += 8)
                step<8> (t, 8);
        for (; t < setup.plan.length; t += 4)
            step<4> (t, std::min (4, setup.plan.length - t));
        shelves.finish();
    }

    void store (Engine& e) const
    {
        poles.store (e);
        flutter.store (e);
        shelves.store (e);
    }

private:
    // A ramped row's values for the step at t, S lanes; while nothing ramps, the first
    // four's in every group of four.
    template <int S>
    __attribute__ ((always_inline)) typename FloatLanes<S>::V rowAt (const float* row, int t) const
    {
        return steady ? FloatLanes<S>::firstFourRepeated (row) : FloatLanes<S>::load (row + t);
    }

    // S samples (count of them real) from t on: lanes are samples, the recursions four at a
    // time.
    template <int S>
    __attribute__ ((always_inline)) void step (int t, int count)
    {
        using L = FloatLanes<S>;
        using V = typename L::V;
        constexpr int groups = S / 4;   // of four lanes
        const int rowOffset = steady ? 0 : t;   // offset into the ramped rows and weights
        if (setup.plan.periods > 1 && t % Engine::controlPeriod == 0)
            poles.startPeriod (t / Engine::controlPeriod);

        // Ground and echo lines.
        const unsigned w = w0 + (unsigned) t;
        const V midNow = L::load (mid + t), smoothNow = L::load (scratch.smoothMid + 4 + t);
        for (int h = 0; h < groups; ++h)
        {
            const int part = std::min (4, count - 4 * h);
            storeToLine (raw, w + 4u * (unsigned) h, echoMask, L::groupOfFour (midNow, h), part);
            storeToLine (smooth, w + 4u * (unsigned) h, echoMask, L::groupOfFour (smoothNow, h), part);
        }

        const unsigned now = groundNow + (unsigned) t;   // ground rows' index of sample t
        const V groundL = lagrangeReads<S, steady> (scratch.ground, groundRows[0], ~0u, now, rowOffset, 0);
        const V groundR = lagrangeReads<S, steady> (scratch.ground, groundRows[1], ~0u, now, rowOffset, 0);
        const V atDelayOne = L::load (scratch.smoothMid + 3 + t);
        const V blend = rowAt<S> (scratch.ramped[farBlendRow], t);
        V y[2];
        for (int k = 0; k < 2; ++k)
        {
            const V rawRead = lagrangeReads<S, steady> (scratch.echo[k], raw, echoMask, w, rowOffset, 0);
            if (setup.rawEchoes)
            {
                y[k] = rawRead;
                continue;
            }
            V smoothRead = lagrangeReads<S, steady> (scratch.echo[k], smooth, echoMask, w, rowOffset, radius2);
            if (! setup.smoothReadsAll)
                smoothRead = L::pick (rowAt<S> (scratch.smoothSelect[k], t), smoothRead, atDelayOne);
            y[k] = rawRead + (smoothRead - rawRead) * blend;   // echoTick's raw + (smooth - raw) * blend
        }

        // The flutter lines' and the paths' recursions, four samples at a time.
        __m128 fyFours[groups][Engine::numFdnLines];
        __m128 pathFours[groups][6];
        for (int h = 0; h < groups; ++h)
        {
            const int part = std::min (4, count - 4 * h);
            flutter.step (lines.readFrom, t + 4 * h, part, fyFours[h]);
            poles.step (_mm_load_ps (left + t + 4 * h), _mm_load_ps (right + t + 4 * h), L::groupOfFour (groundL, h),
                        L::groupOfFour (groundR, h), L::groupOfFour (y[0], h), L::groupOfFour (y[1], h), part, pathFours[h]);
        }
        V fy[Engine::numFdnLines], paths[6];
        for (int l = 0; l < Engine::numFdnLines; ++l)
        {
            const __m128 parts[2] = { fyFours[0][l], fyFours[groups - 1][l] };
            fy[l] = L::fromGroupsOfFour (parts);
        }
        for (int i = 0; i < 6; ++i)
        {
            const __m128 parts[2] = { pathFours[0][i], pathFours[groups - 1][i] };
            paths[i] = L::fromGroupsOfFour (parts);
        }

        // Gains, pans and the sum of direct, ground and echoes, as tick, groundTick and
        // echoTick form them. The echo sums start from zero as echoTick's `sum = 0; sum += ...`
        // does (and the flutter sums below as flutterTick's): zero + x turns -0 into +0, and
        // flush-to-zero makes a -0 of any tiny negative result.
        const V echo0 = paths[4] * rowAt<S> (scratch.ramped[echoGain0Row], t);
        const V echo1 = paths[5] * rowAt<S> (scratch.ramped[echoGain1Row], t);
        const V zero = L::zero();
        const V echoL = (zero + echo0 * rowAt<S> (scratch.ramped[echoPanL0Row], t)) + echo1 * rowAt<S> (scratch.ramped[echoPanL1Row], t);
        const V echoR = (zero + echo0 * rowAt<S> (scratch.ramped[echoPanR0Row], t)) + echo1 * rowAt<S> (scratch.ramped[echoPanR1Row], t);
        const V dg = rowAt<S> (scratch.ramped[directGainRow], t), gg = rowAt<S> (scratch.ramped[groundGainRow], t);
        const V partialL = (paths[0] * dg + paths[2] * gg) + echoL;
        const V partialR = (paths[1] * dg + paths[3] * gg) + echoR;

        // The flutter mixes, the Householder feedback and the line writes, as flutterTick.
        // A sign times y is the magnitude times y, negated exactly, and adding a negated term
        // is subtracting it.
        const V m = L::splat (signMagnitude);
        V sum = zero, flutterL = zero, flutterR = zero;
        for (int l = 0; l < Engine::numFdnLines; ++l)
        {
            const V scaled = m * fy[l];
            sum = sum + fy[l];
            flutterL = ((fdnLeftSigns >> l) & 1u) != 0 ? flutterL - scaled : flutterL + scaled;
            flutterR = ((fdnRightSigns >> l) & 1u) != 0 ? flutterR - scaled : flutterR + scaled;
        }
        const V q = L::splat (0.25f) * sum;
        const V send = m * L::load (scratch.send + t);
        for (int l = 0; l < Engine::numFdnLines; ++l)
        {
            const V d = fy[l] - q;
            storeFirst<S> (lines.writeTo[l] + t, ((fdnInputSigns >> l) & 1u) != 0 ? d - send : send + d, count);
        }

        const V sumL = partialL + flutterL, sumR = partialR + flutterR;
        __m128 sumFoursL[groups], sumFoursR[groups];
        for (int h = 0; h < groups; ++h)
        {
            sumFoursL[h] = L::groupOfFour (sumL, h);
            sumFoursR[h] = L::groupOfFour (sumR, h);
        }
        shelves.push (sumFoursL, sumFoursR, t, count);
    }
};

template <int W, bool steady>
void runSteps (Engine& e, ChunkScratch& s, const ChunkSetup& c, int groundReach, float* outL, float* outR)
{
    Steps<W, steady> steps (e, s, c, groundReach, outL, outR);
    steps.run();
    steps.store (e);
    steps.lines.writeBack (e, s, c.plan.length);
    e.writeIdx = (int) ((unsigned) e.writeIdx + (unsigned) c.plan.length);
    e.fdnWriteIdx = (int) ((unsigned) e.fdnWriteIdx + (unsigned) c.plan.length);
}

template <int W>
void runChunk (Engine& e, ChunkScratch& s, const ChunkPlan& plan, int phase, const float* inL, const float* inR, float* outL, float* outR)
{
    const ChunkSetup c = setUp (e, s, plan, phase, inL, inR);
    firstPass<W> (s, c, (float) e.radius2);
    const int groundReach = stageHistories<W> (e, s, c);
    if (plan.ramps)
        runSteps<W, false> (e, s, c, groundReach, outL, outR);
    else
        runSteps<W, true> (e, s, c, groundReach, outL, outR);
}

// Engine::process, W lanes wide.
template <int W>
void processChunks (Engine& e, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    Engine::BlockPath* const block = e.blockPath.get();   // null only before the first prepare
    const int shortestFdnDelay = block != nullptr && block->fits ? block->shortestFdnDelay : 0;
    int p = e.subBlockPhase;
    bool settled = false;   // an update in this call left the smoothed distance where it was

    for (int pos = 0; pos < n;)
    {
        // At a period start, the updates of every period the chunk may span run together,
        // their controls kept period by period; a settled distance stops them after the first.
        const int longest = longestChunk (n - pos, shortestFdnDelay);
        int updated = 0;   // periods from this one on whose updates have run
        if (p == 0)
        {
            if (block != nullptr)
            {
                updated = cachedControlUpdates (e, periodsAhead (longest), block->scratch.periods, block->updates);
                settled = block->updates.settled;
            }
            else
            {
                e.controlUpdate (e.distance);   // never prepared: nothing to keep
            }
        }
        if (block != nullptr && updated == 0)
            keepControls (e, block->scratch.periods[0]);
        const bool ramps = block == nullptr || anythingRamps (block->scratch.periods[0].from, block->scratch.periods[0].to);
        const ChunkPlan plan = planChunk (n - pos, p, longest, shortestFdnDelay, updated, settled, ramps);

        if (plan.plain)
        {
            float* out[2] = { outL, outR };
            for (int k = 1; k <= plan.length; ++k)
                e.tick (inL[pos + k - 1], inR[pos + k - 1], (float) (p + k) * Engine::fractionPerSample, out, nullptr, pos + k - 1);
        }
        else
        {
            assert (plan.length <= block->shortestFdnDelay && plan.length <= maxChunk);
            runChunk<W> (e, block->scratch, plan, p, inL + pos, inR + pos, outL + pos, outR + pos);
            // Once settled, every later update of the call repeats this one: the same targets
            // and coefficients. A chunk that ran on through period starts leaves their one
            // effect, `from` taking `to`'s doubles as well, to be done after it.
            if (plan.runsOn)
                e.from = e.to;
        }
        p = (p + plan.length) % Engine::controlPeriod;
        e.subBlockPhase = p;
        pos += plan.length;
    }
}

} // namespace
} // namespace pelloran::block
