#include <gtest/gtest.h>

#include "StreetAnimation.h"

#include <cmath>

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
