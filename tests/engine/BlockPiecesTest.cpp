// The block path's pieces on their own: the chunk plan, the list of ramped fields and the
// output shelf pipeline. The fast-path tests check the whole against tick; these show which
// piece broke, and run cases the whole reaches only now and then.

#include "engine/block/BlockChunkPlan.h"
#include "engine/block/BlockKernels.h"
#include "engine/block/BlockRecursions.h"
#include "engine/Engine.h"
#include "SameBits.h"
#include "TargetsFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using pelloran::Engine;
using pelloran::Targets;
using namespace pelloran::block;
using namespace pelloran::test;
// The expected plans below assume a period of 32: remaining 100 at phase 5 plans 27 samples, which
// ends exactly at the period's end (5 + 27 = 32).
constexpr int period = Engine::controlPeriod;

// One row of inputs to longestChunk and planChunk, and the plan they should give.
struct PlanCase
{
    const char* what;
    // updated is how many periods have had their controls computed ahead; the invariant test only
    // pairs a non-zero value with phase 0.
    int remaining, phase, shortestFdnDelay, updated;
    bool settled, ramps;
    ChunkPlan expected;
};

TEST (BlockPieces, ChunkPlanTable)
{
    // Worked rows: "settled, from mid-period" runs on for 256 even from phase 5 because nothing
    // ramps, while "not settled, nothing ramps" at phase 3 stops at the period end after 29; a
    // shortest flutter line of 80 caps a chunk at 80.
    const PlanCase cases[] = {
        { "mid-period rest", 100, 5, 2600, 0, false, true, { 27, 1, true, false, false } },
        { "a short call", 10, 5, 2600, 0, false, true, { 10, 1, true, false, false } },
        { "ramping periods updated ahead", 1000, 0, 2600, 8, false, true, { 256, 8, true, false, false } },
        { "the call's last periods", 70, 0, 2600, 3, false, true, { 70, 3, true, false, false } },
        { "one period updated, ramping", 1000, 0, 2600, 1, false, true, { 32, 1, true, false, false } },
        { "settled, from a period start", 1000, 0, 2600, 1, true, false, { 256, 1, false, true, false } },
        { "settled, from mid-period", 1000, 5, 2600, 0, true, false, { 256, 1, false, true, false } },
        { "settled, to the call's end within the period", 20, 5, 2600, 0, true, false, { 20, 1, false, false, false } },
        { "settled but still ramping its last period", 1000, 0, 2600, 1, true, true, { 32, 1, true, false, false } },
        { "nothing ramps in the first of several periods updated", 70, 0, 2600, 3, false, false, { 70, 3, true, false, false } },
        { "the last of several updates settled", 1000, 0, 2600, 8, true, true, { 256, 8, true, false, false } },
        { "not settled, nothing ramps", 1000, 3, 2600, 0, false, false, { 29, 1, false, false, false } },
        { "flutter line shorter than the chunk (1 kHz)", 1000, 0, 80, 3, false, true, { 80, 3, true, false, false } },
        { "settled at 1 kHz", 1000, 7, 80, 0, true, false, { 80, 1, false, true, false } },
        { "flutter line shorter than a period", 1000, 0, 20, 1, false, true, { 32, 1, true, false, true } },
        { "design the block path can't run", 1000, 4, 0, 0, true, false, { 28, 1, false, false, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // longest depends only on what remains of the call and on the shortest flutter delay, and
        // it is worked out before the plan as planChunk takes it as an input.
        const int longest = longestChunk (c.remaining, c.shortestFdnDelay);
        const ChunkPlan plan = planChunk (c.remaining, c.phase, longest, c.shortestFdnDelay, c.updated, c.settled, c.ramps);
        EXPECT_EQ (plan.length, c.expected.length);
        EXPECT_EQ (plan.plain, c.expected.plain);
        // For a plain plan only its length is compared; periods, ramps and runsOn are not checked
        // there.
        if (plan.plain)
            continue;
        EXPECT_EQ (plan.periods, c.expected.periods);
        EXPECT_EQ (plan.ramps, c.expected.ramps);
        EXPECT_EQ (plan.runsOn, c.expected.runsOn);
    }
}

// Over every combination the chunk loop can meet: a chunk is never empty, never longer than
// the call, the scratch or the shortest flutter line; it never reaches a period whose
// controls it doesn't have; and it runs on past a period start only while nothing ramps.
TEST (BlockPieces, ChunkPlanKeepsItsInvariants)
{
    // The shortest delays include 0, values on either side of one period (32, 33), and values both
    // below and far above the 256 the table's longest chunks reach.
    for (int shortest : { 0, 20, 32, 33, 80, 255, 300, 2600 })
        for (int remaining = 1; remaining <= 600; remaining += remaining < 70 ? 1 : 37)
            for (int phase = 0; phase < period; ++phase)
            {
                const int longest = longestChunk (remaining, shortest);
                // periodsAhead must give at least one period, no more than maxPeriods, and enough
                // periods to cover the longest chunk.
                const int ahead = periodsAhead (longest);
                ASSERT_GE (ahead, 1);
                ASSERT_LE (ahead, maxPeriods);
                ASSERT_GE (ahead * period, longest);
                for (int updated : { 0, 1, ahead })
                    for (bool settled : { false, true })
                        for (bool ramps : { false, true })
                        {
                            // Skips the combinations the chunk loop never meets.
                            if ((phase == 0) != (updated > 0))
                                continue;   // updates run at every period start, and only there
                            const ChunkPlan plan = planChunk (remaining, phase, longest, shortest, updated, settled, ramps);
                            SCOPED_TRACE (testing::Message() << "remaining " << remaining << ", phase " << phase << ", shortest "
                                                             << shortest << ", updated " << updated << ", settled " << settled
                                                             << ", ramps " << ramps);
                            ASSERT_GE (plan.length, 1);
                            ASSERT_LE (plan.length, remaining);
                            if (plan.plain)
                            {
                                // A plain chunk never crosses the end of its period.
                                ASSERT_LE (phase + plan.length, period);
                                continue;
                            }
                            // A block chunk never exceeds the shortest flutter delay or maxChunk.
                            ASSERT_LE (plan.length, shortest);
                            ASSERT_LE (plan.length, maxChunk);
                            // A chunk spans at most the periods already updated, or one when none
                            // was.
                            ASSERT_LE (plan.periods, std::max (1, updated));
                            // Running on past a period start needs a settled state and no ramping;
                            // any other chunk ends by the end of the last period it spans.
                            if (plan.runsOn)
                                ASSERT_TRUE (! plan.ramps && settled);
                            else
                                ASSERT_LE (phase + plan.length, plan.periods * period);
                            // Without ramping a chunk spans a single period, and a planned ramp is
                            // never dropped.
                            ASSERT_TRUE (plan.ramps || plan.periods == 1);
                            ASSERT_TRUE (plan.ramps || ! ramps);
                        }
            }
}

// Every float of Targets ramps within a control period; a field missing from the list would
// stop ramping in the block path alone. The designs (doubles) change only at updates.
TEST (BlockPieces, EveryFloatFieldIsInTheRampedList)
{
    // A default Targets compared with itself must report no ramp.
    const Targets a;
    EXPECT_FALSE (anythingRamps (a, a));
    Targets b = a;
    int floats = 0;
    // Each float field in turn is bumped by 0.25 and must be noticed; b is reset after each, so
    // exactly one field differs at a time.
    forEachFloatField (
        [&] (const char* name, float& field)
        {
            ++floats;
            field += 0.25f;
            EXPECT_TRUE (anythingRamps (a, b)) << name;
            b = a;
        },
        b);
    // The number of float fields must equal numRampedRows, so a float added to Targets without a
    // row in the ramped list fails here.
    EXPECT_EQ (floats, (int) numRampedRows);
    // Changes to the double fields must not count as ramping.
    forEachDoubleField (
        [&] (const char* name, double& field)
        {
            field += 0.5;
            EXPECT_FALSE (anythingRamps (a, b)) << name;
            b = a;
        },
        b);
}

// Engine::tick's output shelf.
float shelf (float x, const Engine::ShelfCoefficients& c, float& prevIn, float& prevOut)
{
    // The pipeline's output is compared with this one bit for bit, so the grouping (b1·prevIn +
    // b0·x) − a1·prevOut is kept as it is.
    const float y = (c.b1 * prevIn + c.b0 * x) - c.a1 * prevOut;
    prevIn = x;
    prevOut = y;
    return y;
}

// A linear congruential generator: seed >> 8 keeps 24 bits, dividing by 2^23 maps them to [0, 2),
// and subtracting 1 gives [-1, 1) before scaling.
struct Noise
{
    std::uint32_t seed;
    float next (float scale)
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) ((double) (seed >> 8) / 8388608.0 - 1.0) * scale;
    }
};

struct ShelfCase
{
    const char* what;
    int length, periods, wideSteps;   // wideSteps: the AVX2 copy's eight-sample pushes first
    bool steady;                      // one make-up gain for the chunk
};

template <bool steady>
void runShelfCase (const ShelfCase& c)
{
    SCOPED_TRACE (c.what);
    // The seed follows the length, so each case gets its own data and every run repeats it.
    Noise noise { 17u + (unsigned) c.length };
    Engine plain, piped;
    PeriodControls periods[maxPeriods] {};
    for (int j = 0; j < c.periods; ++j)
    {
        // Each period its own shelves, as a ramping distance gives them.
        periods[j].shelfLow = Engine::designShelf (-2.0 - j, 0.004 + 0.001 * j);
        periods[j].shelfMid = Engine::designShelf (-1.0 - 0.5 * j, 0.026 - 0.002 * j);
    }
    // Both engines start from the same random shelf histories, so what the shelves carry in from
    // before the chunk is tested too, not just zeros.
    for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            plain.shelfPrevIn[k][ch] = piped.shelfPrevIn[k][ch] = noise.next (0.5f);
            plain.shelfPrevOut[k][ch] = piped.shelfPrevOut[k][ch] = noise.next (0.5f);
        }

    alignas (16) float makeUp[maxChunk];
    // Eight floats of padding because the pushes always load four floats: for length 7, the push
    // at t = 4 reads indexes 4 to 7, one past the data.
    std::vector<float> sumL ((size_t) c.length + 8), sumR ((size_t) c.length + 8);
    // A steady chunk uses one gain of 1.25; otherwise each sample gets its own gain in [0.5, 1.5).
    for (int i = 0; i < maxChunk; ++i)
        makeUp[i] = steady ? 1.25f : 1.0f + noise.next (0.5f);
    for (int i = 0; i < c.length; ++i)
    {
        sumL[(size_t) i] = noise.next (1.0f);
        sumR[(size_t) i] = noise.next (1.0f);
    }

    std::vector<float> refL ((size_t) c.length), refR ((size_t) c.length);
    for (int i = 0; i < c.length; ++i)
    {
        // Several periods take their coefficients from period i / 32; a single period always uses
        // entry 0.
        const int j = c.periods > 1 ? i / period : 0;
        const float x[2] = { sumL[(size_t) i], sumR[(size_t) i] };
        float* const out[2] = { &refL[(size_t) i], &refR[(size_t) i] };
        for (int ch = 0; ch < 2; ++ch)
        {
            // The low shelf (history 0) feeds the mid shelf (history 1), then the make-up gain is
            // applied.
            const float v = shelf (x[ch], periods[j].shelfLow, plain.shelfPrevIn[0][ch], plain.shelfPrevOut[0][ch]);
            const float z = shelf (v, periods[j].shelfMid, plain.shelfPrevIn[1][ch], plain.shelfPrevOut[1][ch]);
            *out[ch] = z * makeUp[steady ? 0 : i];
        }
    }

    std::vector<float> outL ((size_t) c.length), outR ((size_t) c.length);
    ShelfPipeline<steady> pipeline;
    // The order is load, pushes, finish, then store, which writes the shelf histories back into
    // piped for the check at the end.
    pipeline.load (piped, periods, c.periods, c.length, makeUp, outL.data(), outR.data());
    int t = 0;
    // Eight-sample pushes run only while a full eight fit, and the rest goes in fours: length 70
    // with eight wide steps reaches t = 64, then pushes 4, then 2.
    for (int s = 0; s < c.wideSteps && t + 8 <= c.length; ++s, t += 8)
    {
        const __m128 l[2] = { _mm_loadu_ps (&sumL[(size_t) t]), _mm_loadu_ps (&sumL[(size_t) t + 4]) };
        const __m128 r[2] = { _mm_loadu_ps (&sumR[(size_t) t]), _mm_loadu_ps (&sumR[(size_t) t + 4]) };
        pipeline.push (l, r, t, 8);
    }
    for (; t < c.length; t += 4)
    {
        const __m128 l[1] = { _mm_loadu_ps (&sumL[(size_t) t]) };
        const __m128 r[1] = { _mm_loadu_ps (&sumR[(size_t) t]) };
        pipeline.push (l, r, t, std::min (4, c.length - t));
    }
    pipeline.finish();
    pipeline.store (piped);

    // Mismatches are counted rather than checked one sample at a time, so a broken case reports
    // once instead of once per sample.
    int bad = 0;
    for (int i = 0; i < c.length; ++i)
        if (! sameBits (refL[(size_t) i], outL[(size_t) i]) || ! sameBits (refR[(size_t) i], outR[(size_t) i]))
            ++bad;
    EXPECT_EQ (bad, 0);
    // The histories left behind must match too, or the next chunk would start from a different
    // state.
    for (int k = 0; k < 2; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (sameBits (plain.shelfPrevIn[k][ch], piped.shelfPrevIn[k][ch])) << "shelf " << k << " input, channel " << ch;
            EXPECT_TRUE (sameBits (plain.shelfPrevOut[k][ch], piped.shelfPrevOut[k][ch])) << "shelf " << k << " output, channel " << ch;
        }
}

// The low shelf runs a sample ahead of the mid shelf, across steps of four and eight and
// across period starts, where it takes the next period's coefficients one sample early.
TEST (BlockPieces, ShelfPipelineMatchesTheScalarShelves)
{
    // The lengths cover one sample, a chunk ending inside a group of four (7, 70), exactly one
    // period, and several periods with and without eight-sample steps.
    const ShelfCase cases[] = {
        { "one sample", 1, 1, 0, false },
        { "a short chunk ending inside a group", 7, 1, 0, false },
        { "one period", 32, 1, 0, false },
        { "a settled chunk", 203, 1, 0, true },
        { "settled, eight-sample steps", 203, 1, 25, true },
        { "three periods", 96, 3, 0, false },
        { "eight periods, eight-sample steps", 256, 8, 32, false },
        { "periods ending inside a group", 70, 3, 0, false },
        { "periods, eight-sample steps then fours", 70, 3, 8, false },
    };
    for (const auto& c : cases)
    {
        // The steady flag picks the template instance at run time, since ShelfPipeline takes
        // steadiness as a compile-time argument.
        if (c.steady)
            runShelfCase<true> (c);
        else
            runShelfCase<false> (c);
    }
}

} // namespace
