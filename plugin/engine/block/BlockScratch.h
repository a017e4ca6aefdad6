#pragma once

// What the block path keeps besides the engine's own state, made by prepare so that the
// audio thread neither allocates nor needs a deep stack. Data only: the code that fills it
// is compiled in each copy of the block path, and its functions live in EngineBlock.cpp or
// have internal linkage.

#include "BlockChunkPlan.h"
#include "BlockKernels.h"
#include "engine/Engine.h"

#include <vector>

namespace pelloran::block
{

// A control period's targets and coefficients, as its update left them.
struct PeriodControls
{
    Targets from, to;
    float oneMinusA[4];
    Engine::ShelfCoefficients shelfLow, shelfMid;
};

// What the control updates work out before they run.
struct UpdateScratch
{
    static constexpr int most = Engine::maxStreetBatch;
    double logs[most], distances[most];
    bool moved[most];
    Targets to[most];
    Engine::ShelfCoefficients low[most], mid[most];
    bool settled = false;   // the last update left the smoothed distance where it was
};

// Scratch for one chunk. Groups past the chunk's end are computed on zeros and never used.
struct ChunkScratch
{
    alignas (32) float inL[maxChunk], inR[maxChunk];   // a chunk that ends inside a group of four
    // The mid, left and right signals, each after room for its convolution's history (a
    // whole number of groups, so that the signals stay 16-byte aligned as new[] leaves rows).
    int kernelRoom = 0;
    std::vector<float> rows[3];
    // The ground lines' recent past (up to a whole line) and this chunk, in a row: reads need
    // no wrapping and never touch a store still in flight.
    std::vector<float> groundRow[2];
    alignas (32) float smoothMid[4 + maxChunk];   // [3] is the sample before the chunk
    alignas (32) float send[maxChunk];            // mid times the flutter send
    alignas (32) float ramped[numRampedRows][maxChunk];
    LagrangeRows ground, echo[2];
    alignas (32) float smoothSelect[2][maxChunk];   // all ones: echo e's smoothed read is interpolated
    alignas (32) float fdnRead[Engine::numFdnLines][maxChunk];    // flutter line stretches that wrap
    alignas (32) float fdnWrite[Engine::numFdnLines][maxChunk];
    PeriodControls periods[maxPeriods];
};

} // namespace pelloran::block

namespace pelloran
{

// The scratch, and the checks that depend only on what prepare designed.
struct Engine::BlockPath
{
    block::ChunkScratch scratch;
    block::UpdateScratch updates;
    bool fits = false;           // the chunked path handles this design; otherwise tick runs
    bool avx2 = false;           // the CPU runs the AVX2 copy
    int shortestFdnDelay = 0;    // a chunk is never longer, so its flutter reads precede its writes
};

namespace block
{
// Defined once, in EngineBlock.cpp, for both copies: it runs once per chunk at most.

// The control updates of the next `most` periods (1 to Engine::maxStreetBatch), as
// Engine::controlUpdate computes them, each period's controls kept into keepInto[j]; or only
// the first, when it leaves the smoothed distance where it was. Returns how many ran.
int cachedControlUpdates (Engine& e, int most, PeriodControls* keepInto, UpdateScratch& u);

} // namespace block

} // namespace pelloran
