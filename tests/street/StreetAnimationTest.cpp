#include <gtest/gtest.h>

#include "StreetAnimation.h"

#include <cmath>
#include <limits>
#include <vector>

using pelloran::StreetAnimation;

namespace
{
constexpr float frame = 1.0f / 30.0f;
constexpr float bob = 1.5f;

// Drives the animation as the editor's clock does: a fresh block count every frame
// (audio running) unless told otherwise, and the repaint step when one is asked for.
struct Driver
{
    StreetAnimation anim { 0.0f, 0 };
    int blocks = 0;
    int repaints = 0;

    bool frameWith (float peak, float target = 0.0f, bool audio = true)
    {
        if (audio)
            ++blocks;

        anim.advanceClock (frame);
        const auto repaint = anim.step (frame, { peak, blocks, bob, target });

        if (repaint)
        {
            ++repaints;
            anim.show();
        }
        return repaint;
    }
};

// The meter peak whose level target is c, from c = (dB + 42) / 30; 0 for silence.
float peakFor (double c)
{
    return c > 0.0 ? (float) std::pow (10.0, (30.0 * c - 42.0) / 20.0) : 0.0f;
}

// What is left of the distance to a constant target after n frames of smoothing with time
// constant tau: the closed form of n exponential steps.
double left (int n, double tau)
{
    return std::exp (-n * (double) frame / tau);
}
} // namespace

TEST (StreetAnimation, FrameStepIsMeasuredAndHeld)
{
    StreetAnimation a (0.0f, 0);
    EXPECT_FLOAT_EQ (a.frameStep (1000.0), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ (a.frameStep (1250.0), 0.1f);
    EXPECT_FLOAT_EQ (a.frameStep (1250.2), 0.001f);
    EXPECT_NEAR (a.frameStep (1270.2), 0.02f, 1.0e-6f);
    EXPECT_DOUBLE_EQ (a.lastFrameMs, 1270.2);
}

TEST (StreetAnimation, LevelTargetFromPeak)
{
    struct Case { float peak, target; };
    for (const auto& c : { Case { 1.0f, 1.0f }, Case { 0.25f, 0.99863f }, Case { 0.1f, 0.73333f },
                           Case { 0.01f, 0.066667f }, Case { 0.005f, 0.0f }, Case { 2.0f, 1.0f },
                           Case { 0.0f, 0.0f }, Case { -1.0f, 0.0f }, Case { std::nanf (""), 0.0f } })
    {
        EXPECT_NEAR (StreetAnimation::levelTarget (c.peak, true), c.target, 1.0e-5f) << c.peak;
        EXPECT_EQ (StreetAnimation::levelTarget (c.peak, false), 0.0f) << c.peak;
    }
}

TEST (StreetAnimation, AudioCountsAsStoppedAfterSevenStaleFrames)
{
    Driver d;

    // The counter has not moved since construction: a full peak means nothing.
    d.frameWith (1.0f, 0.0f, false);
    EXPECT_EQ (d.anim.level, 0.0f);

    // One change of the counter makes audio count as running at once.
    d.frameWith (1.0f);
    EXPECT_NEAR (d.anim.level, 0.5654f, 1.0e-4f);

    // Six more frames without a change still run; the seventh does not.
    for (int i = 0; i < 6; ++i)
    {
        const auto before = d.anim.level;
        d.frameWith (1.0f, 0.0f, false);
        EXPECT_GT (d.anim.level, before) << i;
    }

    const auto before = d.anim.level;
    d.frameWith (1.0f, 0.0f, false);
    EXPECT_LT (d.anim.level, before);
    EXPECT_EQ (d.anim.slowLevel, 0.0f);
}

TEST (StreetAnimation, DistanceGlidesAndArrivesExactly)
{
    Driver d;

    d.frameWith (0.0f, 1.0f);
    EXPECT_NEAR (d.anim.smoothPos, 0.19926f, 1.0e-5f);
    EXPECT_EQ (d.anim.shownPos, d.anim.smoothPos);

    for (int i = 2; i < 32; ++i)
        d.frameWith (0.0f, 1.0f);
    EXPECT_LT (d.anim.smoothPos, 1.0f);

    d.frameWith (0.0f, 1.0f);
    EXPECT_EQ (d.anim.smoothPos, 1.0f);
    EXPECT_EQ (d.anim.shownPos, 1.0f);
    EXPECT_EQ (d.repaints, 32);

    // At rest nothing asks for a repaint.
    EXPECT_FALSE (d.frameWith (0.0f, 1.0f));
    EXPECT_FALSE (d.frameWith (0.0f, 1.0f, false));
}

TEST (StreetAnimation, TinyParameterChangeSnapsAndRepaints)
{
    StreetAnimation a (0.5f, 0);
    a.advanceClock (frame);
    EXPECT_TRUE (a.step (frame, { 0.0f, 0, bob, 0.50005f }));
    EXPECT_EQ (a.smoothPos, 0.50005f);
    EXPECT_TRUE (a.show());
    EXPECT_EQ (a.shownPos, 0.50005f);

    a.advanceClock (frame);
    EXPECT_FALSE (a.step (frame, { 0.0f, 0, bob, 0.50005f }));
}

TEST (StreetAnimation, OnsetsFlipTheSwayAtMostEverySixFrames)
{
    struct Case { int gap; int flips; };
    for (const auto& c : { Case { 3, 1 }, Case { 6, 2 } })
    {
        Driver d;
        int flips = 0;
        auto lastDir = d.anim.swayDir;

        // Two single loud frames separated by silence: both pass the onset margin.
        for (int i = 0; i <= c.gap; ++i)
        {
            d.frameWith (i == 0 || i == c.gap ? 1.0f : 0.0f);
            if (d.anim.swayDir != lastDir)
                ++flips;
            lastDir = d.anim.swayDir;
        }

        EXPECT_EQ (flips, c.flips) << "gap " << c.gap;
    }
}

TEST (StreetAnimation, SteadyLevelSettlesAtFullSwayAndSilenceBringsItHome)
{
    Driver d;

    for (int i = 0; i < 300; ++i)
        d.frameWith (1.0f);

    EXPECT_EQ (d.anim.level, 1.0f);
    EXPECT_EQ (d.anim.sway, d.anim.swayDir * bob);
    // The last creep below the repaint threshold is not worth a repaint.
    EXPECT_LE (std::abs (d.anim.shownSway - d.anim.sway), 0.01f);
    EXPECT_FALSE (d.frameWith (1.0f));

    // Silence: the level falls, the sway returns to exactly 0, and that frame still repaints.
    bool lastWasRepaint = false;
    int frames = 0;
    while (d.anim.sway != 0.0f && frames++ < 300)
        lastWasRepaint = d.frameWith (0.0f);

    EXPECT_EQ (d.anim.sway, 0.0f);
    EXPECT_TRUE (lastWasRepaint);
    EXPECT_EQ (d.anim.shownSway, 0.0f);
    EXPECT_LT (frames, 300);

    // The level follower falls with its own, slower time: it is still on its way or done; then rest.
    for (int i = 0; i < 100; ++i)
        d.frameWith (0.0f);
    EXPECT_EQ (d.anim.level, 0.0f);
    EXPECT_FALSE (d.frameWith (0.0f));
}

TEST (StreetAnimation, ShowReportsWhetherTheDistanceMoved)
{
    StreetAnimation a (0.25f, 0);
    a.sway = 0.5f;
    EXPECT_FALSE (a.show());
    EXPECT_EQ (a.shownSway, 0.5f);

    a.smoothPos = 0.3f;
    EXPECT_TRUE (a.show());
    EXPECT_EQ (a.shownPos, 0.3f);
}

// A table of level scripts against the closed forms of the follower (rise 0.04 s, fall 0.18 s),
// the slow level (0.35 s), the sway (0.1 s, scaled by the level) and the onset margin (0.12).
TEST (StreetAnimation, ScriptedLevelsFollowTheirTimeConstants)
{
    constexpr double rise = 0.04, fall = 0.18, slow = 0.35, swayTime = 0.1, margin = 0.12;
    constexpr double any = std::numeric_limits<double>::quiet_NaN();

    // The smallest jump over a settled slow level that flips: the slow level moves by its share
    // of the jump in the same frame, so the jump must beat the margin by that much.
    const auto flipJump = margin / left (1, slow);
    const auto halfRise = 0.5 * (1.0 - left (1, rise));

    struct Segment { int frames; double level; };
    struct Case
    {
        const char* what;
        std::vector<Segment> script;
        double level, slowLevel, sway;
        int flipsInLastSegment;   // -1: not checked
    };

    const Case cases[] = {
        { "1 frame of silence after full level",   { { 300, 1.0 }, { 1, 0.0 } },  left (1, fall),  0.0, any, 0 },
        { "5 frames of silence after full level",  { { 300, 1.0 }, { 5, 0.0 } },  left (5, fall),  0.0, any, 0 },
        { "20 frames of silence after full level", { { 300, 1.0 }, { 20, 0.0 } }, left (20, fall), 0.0, any, 0 },
        { "37 frames of silence after full level", { { 300, 1.0 }, { 37, 0.0 } }, left (37, fall), 0.0, any, 0 },
        { "38 frames: closer than 0.001, so 0",    { { 300, 1.0 }, { 38, 0.0 } }, 0.0,             0.0, any, 0 },
        { "1 frame at half level from rest",       { { 1, 0.5 } },  halfRise, 0.5 * (1.0 - left (1, slow)),
          -halfRise * bob * (1.0 - left (1, swayTime)), 1 },
        { "10 frames at half level from rest",     { { 10, 0.5 } }, any, 0.5 * (1.0 - left (10, slow)),  any, -1 },
        { "30 frames at half level from rest",     { { 30, 0.5 } }, any, 0.5 * (1.0 - left (30, slow)),  any, -1 },
        { "onset just above the margin",           { { 120, 0.5 }, { 1, 0.5 + flipJump + 0.004 } }, any, any, any, 1 },
        { "onset just below the margin",           { { 120, 0.5 }, { 1, 0.5 + flipJump - 0.004 } }, any, any, any, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Driver d;
        int flips = 0;

        for (const auto& segment : c.script)
        {
            flips = 0;

            for (int i = 0; i < segment.frames; ++i)
            {
                const auto dir = d.anim.swayDir;
                d.frameWith (peakFor (segment.level));
                flips += d.anim.swayDir != dir ? 1 : 0;
            }
        }

        if (! std::isnan (c.level))       EXPECT_NEAR (d.anim.level, c.level, 1.0e-5);
        if (! std::isnan (c.slowLevel))   EXPECT_NEAR (d.anim.slowLevel, c.slowLevel, 1.0e-5);
        if (! std::isnan (c.sway))        EXPECT_NEAR (d.anim.sway, c.sway, 1.0e-5);
        if (c.flipsInLastSegment >= 0)    EXPECT_EQ (flips, c.flipsInLastSegment);
    }
}
