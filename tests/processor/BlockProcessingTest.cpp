/*
 * Tests how the processor's block loop drives its engine: a control update falls on each sample at
 * which the engine's subBlockPhase is 0, and that phase carries over across blocks of any size.
 * Each update moves logDistance a fixed share of the gap to the log of the target and recomputes
 * `to` from it. The fixture's process() feeds fresh noise to every block, and prepareAndRun()
 * leaves the engine one period in, so that later distance changes glide. Further tests cover
 * prepare without a glide, channels beyond two, empty blocks, mono input, and blocks of odd
 * shapes.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "Signals.h"
#include "TargetsFields.h"

#include <cmath>
#include <vector>

using namespace pelloran::test;
using Set = juce::AudioChannelSet;

namespace
{
// The JUCE initialiser is declared before processor, so it is constructed first and destroyed last
// around the processor's lifetime.
struct BlockProcessing : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PelloranProcessor> processor = makeProcessor();
    juce::MidiBuffer midi;
    // Advanced on every call so that no two blocks carry the same noise.
    int seed = 1;

    // Builds a new buffer for each call; samples may be 0, which makes an empty block.
    void process (int samples, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        fillNoise (buffer, seed++);
        processor->processBlock (buffer, midi);
    }

    // Prepares at `metres` and runs one control period there. The first block after a prepare
    // starts at whatever value it finds; only once the engine has run do changes glide.
    void prepareAndRun (float metres, double sampleRate, int maximumBlockSize)
    {
        setDistance (*processor, metres);
        processor->prepareToPlay (sampleRate, maximumBlockSize);
        // After this full period, the phase is back at 0 and the engine has run, so the next
        // sample takes an update.
        process (pelloran::Engine::controlPeriod);
    }
};

// The log distance after `updates` smoothing steps toward `target` from `logStart`.
double smoothed (double logStart, double target, double sampleRate, int updates)
{
    // Each step adds (1 − e^(−32/(0.15·sr))) of the remaining gap. At 48 kHz, 32/7200 = 0.0044444,
    // which gives a share of 0.0044346. At 44.1 kHz, 32/6615 gives 0.0048258. These are the shares
    // checked below.
    const double c = std::expm1 (-32.0 / (0.15 * sampleRate));
    double x = logStart;
    for (int i = 0; i < updates; ++i)
        x = x - (std::log (target) - x) * c;
    return x;
}

// Equal targets; `tolerance` > 0 allows the rounding of a log-exp round trip.
void expectSameTargets (const pelloran::Targets& a, const pelloran::Targets& b, double tolerance = 0.0)
{
    // Walks the two Targets field by field. The tolerance is relative to the magnitude of y, with
    // a floor of 1, so small fields are compared to an absolute tolerance.
    forEachField ([tolerance] (const char* name, double x, double y)
                  { EXPECT_NEAR (x, y, tolerance * std::max (1.0, std::abs (y))) << name; },
                  a, b);
}
} // namespace

// Each block lists its size, the updates it must cause and the phase after it. Updates fall on
// samples taken at phase 0. For example, in 100 then 28: updates at 0, 32, 64 and 96 make 4,
// leaving phase 4; the next 28 samples reach 32, which wraps to 0 with no update; the single
// sample after that takes 1.
TEST_F (BlockProcessing, ControlPeriodsRunOnAcrossBlocks)
{
    struct Block
    {
        int samples, updates, phaseAfter;
    };
    const struct
    {
        const char* what;
        std::vector<Block> blocks;
    } cases[] = {
        { "100 then the rest of the period", { { 100, 4, 4 }, { 28, 0, 0 }, { 1, 1, 1 } } },
        { "100 then 29", { { 100, 4, 4 }, { 29, 1, 1 } } },
        { "10 then 22", { { 10, 1, 10 }, { 22, 0, 0 }, { 1, 1, 1 } } },
        { "10 then 23", { { 10, 1, 10 }, { 23, 1, 1 } } },
        { "whole periods and an empty block", { { 32, 1, 0 }, { 0, 0, 0 }, { 64, 2, 0 } } },
        { "single samples", { { 1, 1, 1 }, { 1, 0, 2 }, { 30, 0, 0 }, { 1, 1, 1 } } },
        { "long block", { { 4096, 128, 0 }, { 33, 2, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        prepareAndRun (16.0f, 48000.0, 4096);
        // The returned target is what smoothed() steps toward. A gap from 16 m to 80 m is wide
        // enough that no update leaves the distance where it was.
        const double target = setDistance (*processor, 80.0f); // every update now moves the distance

        auto& engine = processor->engine;
        // The expected path starts from wherever the warm-up period left the engine.
        double expected = engine.logDistance;
        for (const auto& block : c.blocks)
        {
            SCOPED_TRACE (block.samples);
            const auto previousTo = engine.to;
            process (block.samples);

            // Advances the expected log distance by exactly the number of updates this block must
            // have caused. The exact comparison below needs the same arithmetic as the engine.
            expected = smoothed (expected, target, 48000.0, block.updates);
            EXPECT_DOUBLE_EQ (engine.logDistance, expected);
            EXPECT_EQ (engine.subBlockPhase, block.phaseAfter);
            // After every block, `to` must match the targets of the current distance exactly,
            // whether or not the block updated it.
            expectSameTargets (engine.to, engine.targetsFor (std::exp (engine.logDistance)));
            // A block with no update must leave `to` untouched.
            if (block.updates == 0)
                expectSameTargets (engine.to, previousTo);
        }
    }
}

// Blocks of one sample each. Because prepareAndRun ends at phase 0, updates must land on samples
// 0, 32, 64, 96 and 128 of the 130.
TEST_F (BlockProcessing, UpdatesFallOnEveryThirtySecondSample)
{
    prepareAndRun (16.0f, 48000.0, 1);
    setDistance (*processor, 80.0f);

    std::vector<int> updatedAt;
    for (int i = 0; i < 130; ++i)
    {
        const double before = processor->engine.logDistance;
        process (1);
        if (processor->engine.logDistance != before)
            updatedAt.push_back (i);
    }
    EXPECT_EQ (updatedAt, (std::vector<int> { 0, 32, 64, 96, 128 }));
}

TEST_F (BlockProcessing, SmoothingStepIsAFixedShareOfTheGapPerPeriod)
{
    const struct
    {
        double sampleRate, share;
    } cases[] = { { 48000.0, 0.0044346 }, { 44100.0, 0.0048258 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        prepareAndRun (16.0f, c.sampleRate, 512);
        setDistance (*processor, 80.0f);

        // A single sample at phase 0 takes exactly one update, so the step divided by the gap is
        // the per-period share.
        const double start = processor->engine.logDistance;
        process (1);
        const double gap = std::log (80.0) - start;
        EXPECT_NEAR ((processor->engine.logDistance - start) / gap, c.share, 1e-7);
    }
}

// A period's place in time, and so the glide, does not depend on the host's block sizes.
// (The tolerance allows a block loop that orders its float sums differently.)
TEST_F (BlockProcessing, OutputDoesNotDependOnHowBlocksAreSplit)
{
    constexpr int total = 2000;
    juce::AudioBuffer<float> input (2, total);
    fillNoise (input, 5);

    // Every render starts the same way: one silent period at 12 m at 44.1 kHz, then a change to 70
    // m, so the glide starts at the same sample whatever pattern follows.
    auto render = [&] (const std::vector<int>& pattern) {
        auto p = makeProcessor();
        setDistance (*p, 12.0f);
        p->prepareToPlay (44100.0, 4096);
        juce::AudioBuffer<float> firstPeriod (2, pelloran::Engine::controlPeriod);   // silent, at 12 m
        firstPeriod.clear();
        p->processBlock (firstPeriod, midi);
        setDistance (*p, 70.0f);

        juce::AudioBuffer<float> output (input);
        for (int pos = 0, k = 0; pos < total; ++k)
        {
            // Cycles through the pattern and trims the last block to what is left. A 0 entry gives
            // an empty block; the pattern needs at least one nonzero size, or pos never advances.
            const int n = std::min (pattern[(size_t) k % pattern.size()], total - pos);
            // The block points into output's channels at offset pos, so processing writes the
            // result in place.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, pos, n);
            p->processBlock (block, midi);
            pos += n;
        }
        return output;
    };

    const auto whole = render ({ total });
    // The patterns include single samples, sizes off the 32-sample period, an empty block, and
    // 31/33 pairs whose blocks straddle period boundaries.
    for (const auto& pattern : std::vector<std::vector<int>> { { 1 }, { 7 }, { 32 }, { 100, 0, 3, 64 }, { 31, 33 } })
    {
        SCOPED_TRACE (pattern.front());
        const auto split = render (pattern);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_NEAR (split.getSample (ch, i), whole.getSample (ch, i), 1e-5f) << "channel " << ch << ", sample " << i;
    }
}

TEST_F (BlockProcessing, NoGlideAfterPrepare)
{
    for (float metres : { 8.0f, 16.0f, 40.0f, 80.0f })
    {
        SCOPED_TRACE (metres);
        const float held = setDistance (*processor, metres);
        processor->prepareToPlay (48000.0, 256);

        auto& engine = processor->engine;
        const auto expected = engine.targetsFor (held);
        // The distance set before the prepare is taken as it is, with `from` and `to` both at its
        // targets, so nothing starts from an older value.
        EXPECT_EQ (engine.distance, (double) held);
        EXPECT_EQ (engine.subBlockPhase, 0);
        expectSameTargets (engine.from, expected);
        expectSameTargets (engine.to, expected);

        // Updates recompute the targets from exp (ln d): equal up to rounding.
        for (int i = 0; i < 10; ++i)
            process (100);
        expectSameTargets (engine.from, expected, 1e-6);
        expectSameTargets (engine.to, expected, 1e-6);
        // An update on a zero gap adds zero, so after 1000 samples the log distance is still
        // exactly ln of the held value.
        EXPECT_EQ (engine.logDistance, std::log ((double) held));
    }
}

// Nor to a value set between the prepare and the first block, as a host restoring its session
// sets it; an empty block does not count as the first.
TEST_F (BlockProcessing, NoGlideToAValueSetBeforeTheFirstBlock)
{
    for (float metres : { 8.0f, 40.0f, 80.0f })
    {
        SCOPED_TRACE (metres);
        // Prepared at 16 m, and then moved before any samples: an engine that started from the
        // prepare's value would glide from 16 m.
        setDistance (*processor, 16.0f);
        processor->prepareToPlay (48000.0, 256);
        const float held = setDistance (*processor, metres);
        // Zero samples take no update and start no glide, so the next block is still the first.
        process (0);

        auto& engine = processor->engine;
        const auto expected = engine.targetsFor (held);
        for (int i = 0; i < 10; ++i)
            process (100);
        expectSameTargets (engine.from, expected, 1e-6);
        expectSameTargets (engine.to, expected, 1e-6);
        EXPECT_EQ (engine.logDistance, std::log ((double) held));
    }
}

// Six channels in, but only the first two may carry output; the rest must come back zeroed, and no
// sample may be NaN or infinite.
TEST_F (BlockProcessing, ClearsChannelsBeyondTheSecond)
{
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (6, 256);
    fillNoise (buffer, 3);
    processor->processBlock (buffer, midi);

    for (int ch = 2; ch < 6; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << ch;
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f);
    EXPECT_GT (buffer.getMagnitude (1, 0, 256), 0.0f);
    EXPECT_TRUE (allFinite (buffer));
}

// The earlier 10-sample block leaves the phase at 10.
TEST_F (BlockProcessing, EmptyBlockStillMeters)
{
    processor->prepareToPlay (48000.0, 256);
    process (10);
    const float peak = processor->meterPeak.load();
    const int blocks = processor->meterBlocks.load();
    const double logDistance = processor->engine.logDistance;

    // A new distance followed by an empty block: the block is still metered, but without a sample
    // it takes no update, so the phase and log distance stay put.
    setDistance (*processor, 60.0f);
    process (0);

    EXPECT_EQ (processor->meterBlocks.load(), blocks + 1);
    EXPECT_EQ (processor->meterPeak.load(), peak);
    EXPECT_EQ (processor->engine.subBlockPhase, 10);
    EXPECT_EQ (processor->engine.logDistance, logDistance);
}

TEST_F (BlockProcessing, WithoutInputOrSecondChannelTheBlockIsSilentAndUncounted)
{
    const struct
    {
        const char* what;
        Set inputSet;
        int channels;
    } cases[] = {
        { "no input channels", Set::disabled(), 2 },
        { "one-channel buffer", Set::stereo(), 1 },
        { "mono input, one-channel buffer", Set::mono(), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AnyLayoutProcessor p;
        ASSERT_TRUE (p.setBusesLayout (layoutOf ({ c.inputSet }, { Set::stereo() })));
        p.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> warmUp (2, 10);
        fillNoise (warmUp, 1);
        // The warm-up advances the phase to 10 only when the input has channels. With input
        // disabled the phase stays at 0, and the block under test must leave either value as it
        // found it.
        const int phase = c.inputSet.size() > 0 ? 10 : 0;
        if (phase > 0)
            p.processBlock (warmUp, midi);
        const float peak = p.meterPeak.load();
        const int blocks = p.meterBlocks.load();

        juce::AudioBuffer<float> buffer (c.channels, 256);
        fillNoise (buffer, 2);
        // A block without input or without a second channel must come out silent, uncounted by the
        // meter and without advancing the phase.
        p.processBlock (buffer, midi);

        EXPECT_TRUE (isSilent (buffer));
        EXPECT_EQ (p.engine.subBlockPhase, phase);
        EXPECT_EQ (p.meterPeak.load(), peak);
        EXPECT_EQ (p.meterBlocks.load(), blocks);
    }
}

TEST_F (BlockProcessing, MonoInputFeedsChannelZeroToBothSides)
{
    constexpr int n = 3000;
    juce::AudioBuffer<float> input (2, n);
    fillNoise (input, 9);

    auto mono = makeProcessor();
    ASSERT_TRUE (mono->setBusesLayout (layoutOf ({ Set::mono() }, { Set::stereo() })));
    mono->prepareToPlay (48000.0, n);
    // The mono processor must match the stereo one exactly, although its channel 1 holds different
    // noise, so that channel must go unread.
    juce::AudioBuffer<float> monoOut (input); // channel 1 holds noise the engine must not read
    mono->processBlock (monoOut, midi);

    processor->prepareToPlay (48000.0, n);
    juce::AudioBuffer<float> stereoOut (input);
    // The stereo processor gets channel 0 on both sides, which is what the mono processor must
    // feed its engine.
    stereoOut.copyFrom (1, 0, input, 0, 0, n);
    processor->processBlock (stereoOut, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (monoOut.getSample (ch, i), stereoOut.getSample (ch, i)) << ch << ", " << i;

    // Direct and ground paths are identical on both sides; the echoes' pan makes them differ.
    EXPECT_FALSE (sameChannel (monoOut, 0, monoOut, 1));
}

TEST_F (BlockProcessing, SurvivesOddBlocksAndRepreparing)
{
    processor->prepareToPlay (44100.0, 64);

    const struct
    {
        const char* what;
        int channels, samples;
        double reprepareAt;
    } steps[] = {
        { "empty", 2, 0, 0.0 },           { "larger than prepared", 2, 4096, 0.0 },
        { "single sample", 2, 1, 0.0 },   { "eight channels", 8, 777, 0.0 },
        { "one channel", 1, 512, 0.0 },   { "new rate mid-stream", 2, 1000, 96000.0 },
        { "after the new rate", 2, 8192, 0.0 }, { "back to a low rate", 3, 333, 8000.0 },
        { "after the low rate", 2, 5000, 0.0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        if (s.reprepareAt > 0.0)
        {
            processor->prepareToPlay (s.reprepareAt, 128);
            EXPECT_EQ (processor->engine.sampleRate, s.reprepareAt);
            EXPECT_EQ (processor->engine.subBlockPhase, 0);
        }
        // Varies the distance with the block size, for example 17 m for a 1000-sample block, so
        // every step also moves the target.
        setDistance (*processor, 8.0f + 9.0f * (float) s.samples / 1000.0f);
        juce::AudioBuffer<float> buffer (s.channels, s.samples);
        fillNoise (buffer, s.samples);
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
        // Checks only the second half of blocks with two output channels and more than 100
        // samples, where sound from the noise input must be present.
        if (s.channels >= 2 && s.samples > 100)
            EXPECT_GT (buffer.getMagnitude (0, s.samples / 2, s.samples / 2), 0.0f);
    }
}
