// Block processing: the arithmetic of Engine::tick, reorganised into chunks of samples, so
// that everything without feedback runs several samples side by side and the recursions of
// independent filters overlap. The float operations are tick's, on the same operands in the
// same order, lane by lane, so the output is tick's to the bit. Nothing may be rearranged for
// speed (no folding of the symmetric kernels, no fused multiply-add, no reassociation): the
// fast-path tests compare every sample and the whole engine state with tick's.
//
// The map, in reading order:
// - BlockChunkPlan.h   how far a chunk runs, how many control periods it spans, whether
//                      anything ramps; tick runs what the block path can't.
// - BlockLanes.h       FloatLanes<4> and FloatLanes<8>: the lane types and their few
//                      width-specific operations (loads, stores, transposes).
// - BlockKernels.h     the list of ramped fields, and the kernels written once over
//                      FloatLanes<W> beside their scalar forms: ramps, Lagrange weights and
//                      reads, convolutions, the one-pole.
// - BlockScratch.h     the chunk's scratch and Engine::BlockPath, made by prepare.
// - BlockRecursions.h  the recursions as objects with load, step and store: the path
//                      one-poles, the flutter lines, the output shelf pipeline.
// - BlockChunk.h       one chunk's pieces (first pass, staging of histories and lines, the
//                      steps) and the chunk loop, processChunks<W>.
// - this file          what both copies share, compiled once: the control updates, the
//                      copies between lines and rows, prepare's part; and the baseline copy,
//                      processChunks<4>.
// - EngineBlockAvx2.cpp  the AVX2 copy, processChunks<8>, in a unit compiled for AVX2
//                      (without FMA), so that nothing eight lanes wide is baseline code.
//
// prepare picks the copy from the CPU's features.

#include "BlockChunk.h"
#include "BlockScratch.h"
#include "engine/Engine.h"
#include "engine/EngineConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pelloran
{

namespace block
{

// A step writes its samples (up to eight) into the ground and echo lines before it reads
// them. The oldest sample a read of the step's first sample needs lies its whole delay + 2
// back; the newest written is seven later. The lines' headroom keeps the two apart.
constexpr int widestStep = 8;
static_assert (lineHeadroom >= (widestStep - 1) + 2 + 1, "a step's writes would overtake its reads");

// The values that depend only on the sample rate or on the target are worked out once; the
// street model and coefficient refresh are skipped where the smoothed distance has not moved
// since they last ran, and the periods' street models, which need nothing from one another,
// are found together. u.settled tells whether the last update left the smoothed distance
// where it was (the later ones would repeat it, so they don't run).
int cachedControlUpdates (Engine& e, int most, PeriodControls* keepInto, UpdateScratch& u)
{
    auto& k = e.controlCache;
    if (! (k.sampleRate == e.sampleRate))
    {
        k.sampleRate = e.sampleRate;
        k.step = std::expm1 (-Engine::controlPeriod / (smoothingSeconds * e.sampleRate));
        k.tangent[0] = std::tan (piTimes73 / e.sampleRate);
        k.tangent[1] = std::tan (piTimes399 / e.sampleRate);
        k.logDistance = std::numeric_limits<double>::quiet_NaN();
    }
    if (! (k.target == e.distance))
    {
        k.target = e.distance;
        k.logTarget = std::log (e.distance);
    }

    // The smoothing steps, and which of them move the distance.
    double* const logs = u.logs;
    bool* const moved = u.moved;
    int models = 0, count = most;
    double last = k.logDistance, log = e.logDistance;
    for (int j = 0; j < count; ++j)
    {
        log = log - (k.logTarget - log) * k.step;
        logs[j] = log;
        if (j == 0 && log == e.logDistance)
            count = 1;
        moved[j] = ! (last == log);
        if (moved[j])
            u.distances[models++] = std::exp (log);
        last = log;
    }

    e.targetsFor (u.distances, models, u.to);
    Engine::designShelves (u.to, models, k.tangent, u.low, u.mid);

    // Each period's controls go straight into keepInto; the engine and the cache take the
    // last period's, and the cache the last model's.
    const Targets* to = &k.to;
    const float* oneMinusA = k.oneMinusA;
    const Engine::ShelfCoefficients* low = &k.shelfLow;
    const Engine::ShelfCoefficients* mid = &k.shelfMid;
    double previous = e.logDistance;
    for (int j = 0, m = 0; j < count; ++j)
    {
        PeriodControls& c = keepInto[j];
        c.from = j == 0 ? e.to : keepInto[j - 1].to;
        u.settled = logs[j] == previous;
        previous = logs[j];
        if (moved[j])
        {
            const Targets& t = u.to[m];
            const double poles[4] = { t.airDirect, t.airGround, t.airEcho[0], t.airEcho[1] };
            for (int i = 0; i < 4; ++i)
                c.oneMinusA[i] = (float) (1.0 - poles[i]);
            to = &t;
            oneMinusA = c.oneMinusA;
            low = &u.low[m];
            mid = &u.mid[m];
            ++m;
        }
        else
        {
            std::copy (oneMinusA, oneMinusA + 4, c.oneMinusA);
        }
        c.to = *to;
        c.shelfLow = *low;
        c.shelfMid = *mid;
    }

    const PeriodControls& lastPeriod = keepInto[count - 1];
    e.logDistance = previous;
    e.from = lastPeriod.from;
    e.to = lastPeriod.to;
    std::copy (lastPeriod.oneMinusA, lastPeriod.oneMinusA + 4, e.oneMinusA);
    e.shelfLow = lastPeriod.shelfLow;
    e.shelfMid = lastPeriod.shelfMid;
    if (models > 0)
    {
        k.to = lastPeriod.to;
        std::copy (lastPeriod.oneMinusA, lastPeriod.oneMinusA + 4, k.oneMinusA);
        k.shelfLow = lastPeriod.shelfLow;
        k.shelfMid = lastPeriod.shelfMid;
        k.logDistance = previous;
    }
    return count;
}

namespace
{
// The flutter network has one sign magnitude, negative on the lines the sign bits mark.
bool hasTheFlutterSigns (const Engine& e)
{
    const float m = e.fdnOutL[0] < 0.0f ? -e.fdnOutL[0] : e.fdnOutL[0];
    auto is = [m] (float sign, unsigned mask, int l) { return sign == (((mask >> l) & 1u) != 0 ? -m : m); };
    for (int l = 0; l < Engine::numFdnLines; ++l)
        if (! is (e.fdnIn[l], fdnInputSigns, l) || ! is (e.fdnOutL[l], fdnLeftSigns, l) || ! is (e.fdnOutR[l], fdnRightSigns, l))
            return false;
    return true;
}

// Rows for the design's kernels and ground lines.
void sizeScratch (ChunkScratch& s, const Engine& e)
{
    s.kernelRoom = (int) (std::max (e.kernel1.size(), e.kernel2.size()) + 3) & ~3;
    for (auto& row : s.rows)
        row.assign ((size_t) (s.kernelRoom + maxChunk), 0.0f);
    for (auto& row : s.groundRow)
        row.assign ((size_t) (e.groundMask + 1 + maxChunk + 8), 0.0f);
}
} // namespace

} // namespace block

void Engine::BlockPathDeleter::operator() (BlockPath* b) const
{
    delete b;
}

void Engine::prepareBlockPath()
{
    if (blockPath == nullptr)
        blockPath.reset (new BlockPath());

    auto& b = *blockPath;
    b.shortestFdnDelay = *std::min_element (std::begin (fdnDelay), std::end (fdnDelay));
    b.avx2 = cpuHasAvx2();
    block::sizeScratch (b.scratch, *this);
    // An echo delay less the whole smoothing radius is exact in float while the delays stay
    // below 2^24 samples (the line is longer than any of them).
    b.fits = block::hasTheFlutterSigns (*this) && echoMask < (1 << 24);
}

void Engine::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (blockPath != nullptr && blockPath->avx2)
        processAvx2 (inL, inR, outL, outR, n);
    else
        processBaseline (inL, inR, outL, outR, n);
}

bool Engine::cpuHasAvx2()
{
    __builtin_cpu_init();   // a no-op once done; needed if asked from another library's constructor
    return __builtin_cpu_supports ("avx2") != 0;
}

void Engine::processBaseline (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    block::processChunks<4> (*this, inL, inR, outL, outR, n);
}

} // namespace pelloran
