#pragma once

// How far the block path runs at a time. A chunk is one control period's rest, or, from a
// period start, up to eight periods whose updates all ran at that start (an update needs
// nothing from the audio); once the distance has settled, the periods are all alike and a
// chunk simply runs on through their starts.
//
// Every chunk is no longer than the flutter network's shortest line, so that all of its
// flutter reads precede its writes; where a line is shorter than a control period (below
// about 400 Hz) tick runs the samples instead.

#include "engine/Engine.h"

#include <algorithm>

namespace pelloran::block
{

inline constexpr int maxPeriods = 8;
inline constexpr int maxChunk = maxPeriods * Engine::controlPeriod;
static_assert (maxPeriods <= Engine::maxStreetBatch, "a chunk's periods update together");

struct ChunkPlan
{
    int length = 0;          // samples
    int periods = 1;         // control periods with their own controls (1 unless updated ahead)
    bool ramps = true;       // a ramped field moves; otherwise every sample has the first's values
    bool runsOn = false;     // a settled chunk that passes a period start: `from` takes `to` after it
    bool plain = false;      // tick runs these samples
};

// The longest chunk from here: remaining samples of the call, within the scratch and the
// shortest flutter line (0 where the block path can't run the design at all).
inline int longestChunk (int remaining, int shortestFdnDelay)
{
    return std::min ({ remaining, maxChunk, shortestFdnDelay });
}

// How many periods' updates to run at a period start, so that a chunk of `longest` samples
// has them all.
inline int periodsAhead (int longest)
{
    return longest > Engine::controlPeriod ? (longest + Engine::controlPeriod - 1) / Engine::controlPeriod : 1;
}

// The chunk at period phase `phase`, given the longest chunk from here, how many periods
// have been updated from this one on (0 mid-period), whether the last update left the
// distance where it was, and whether the current period ramps anything.
inline ChunkPlan planChunk (int remaining, int phase, int longest, int shortestFdnDelay, int updated, bool settled, bool ramps)
{
    ChunkPlan plan;
    plan.length = std::min (remaining, Engine::controlPeriod - phase);
    plan.ramps = ramps;
    if (plan.length > shortestFdnDelay)
    {
        plan.plain = true;
        return plan;
    }
    if (! ramps && settled && updated <= 1 && longest > plan.length)
    {
        plan.length = longest;
        plan.runsOn = phase + longest > Engine::controlPeriod;
    }
    else if (updated > 1)
    {
        plan.length = longest;
        plan.periods = updated;
        plan.ramps = true;
    }
    return plan;
}

} // namespace pelloran::block
