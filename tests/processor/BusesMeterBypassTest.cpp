/*
 * Tests the processor's declared buses and the layouts it accepts: its first input bus must be
 * mono or stereo and its first output bus stereo. meterOutput must keep, as a peak that only rises
 * until it is exchanged, the larger RMS of the first two channels, counting every call as a block.
 * processBlockBypassed must pass the input through and meter it without advancing the engine.
 * Tests needing a particular layout build an AnyLayoutProcessor and set it before preparing.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "Signals.h"

using namespace pelloran::test;
using Set = juce::AudioChannelSet;

namespace
{
// The JUCE initialiser is declared before processor, so it is constructed first and destroyed
// last.
struct ProcessorTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PelloranProcessor> processor = makeProcessor();
    juce::MidiBuffer midi;
};

juce::AudioBuffer<float> silentBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // clear() also flags the buffer as clear; the flagged-clear case below relies on that flag.
    buffer.clear();
    return buffer;
}
} // namespace

TEST_F (ProcessorTest, DeclaresStereoInputAndOutputBuses)
{
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getName(), "Pelloran");
    // A tail of 3 seconds reported to hosts.
    EXPECT_EQ (processor->getTailLengthSeconds(), 3.0);
}

TEST_F (ProcessorTest, AcceptsMonoOrStereoInIntoStereoOutOnly)
{
    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    } cases[] = {
        { "stereo to stereo", layoutOf ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono to stereo", layoutOf ({ Set::mono() }, { Set::stereo() }), true },
        { "further buses are not looked at", layoutOf ({ Set::mono(), Set::create5point1() }, { Set::stereo(), Set::mono() }), true },
        { "disabled input", layoutOf ({ Set::disabled() }, { Set::stereo() }), false },
        { "no input bus", layoutOf ({}, { Set::stereo() }), false },
        { "mono out", layoutOf ({ Set::stereo() }, { Set::mono() }), false },
        { "mono to mono", layoutOf ({ Set::mono() }, { Set::mono() }), false },
        { "no output bus", layoutOf ({ Set::stereo() }, {}), false },
        { "disabled output", layoutOf ({ Set::stereo() }, { Set::disabled() }), false },
        { "two discrete channels in", layoutOf ({ Set::discreteChannels (2) }, { Set::stereo() }), false },
        { "LCR in", layoutOf ({ Set::createLCR() }, { Set::stereo() }), false },
        { "quad in", layoutOf ({ Set::quadraphonic() }, { Set::stereo() }), false },
        { "quad out", layoutOf ({ Set::stereo() }, { Set::quadraphonic() }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only the first input bus and the first output bus decide; further buses can hold any
        // layout.
        EXPECT_EQ (processor->isBusesLayoutSupported (c.layout), c.supported);
    }

    EXPECT_TRUE (processor->setBusesLayout (layoutOf ({ Set::mono() }, { Set::stereo() })));
    EXPECT_EQ (processor->getTotalNumInputChannels(), 1);
    // A refused layout returns false and keeps the one set before, so the input still has one
    // channel.
    EXPECT_FALSE (processor->setBusesLayout (layoutOf ({ Set::disabled() }, { Set::stereo() })));
    EXPECT_EQ (processor->getTotalNumInputChannels(), 1);
}

TEST_F (ProcessorTest, MeterTakesTheLouderOfTheFirstTwoChannels)
{
    // 480 samples at 48 kHz are 10 ms, ten whole periods of 1 kHz, so a sine's RMS is exactly
    // amplitude/√2.
    constexpr int n = 480; // whole periods of a 1 kHz sine at 48 kHz
    auto squareOnRight = silentBuffer (2, n);
    // ±1 in runs of 7 on channel 1 alone: the RMS is 1, and it must win over a silent channel 0.
    for (int i = 0; i < n; ++i)
        squareOnRight.setSample (1, i, (i / 7) % 2 == 0 ? 1.0f : -1.0f);

    auto sineBoth = silentBuffer (2, n);
    fillSine (sineBoth.getWritePointer (0), n, 1000.0, 48000.0, 0.5f);
    // Amplitudes 0.5 and 1.0: the louder channel gives 1/√2 = 0.7071.
    fillSine (sineBoth.getWritePointer (1), n, 1000.0, 48000.0, 1.0f);

    auto sineMono = silentBuffer (1, n);
    fillSine (sineMono.getWritePointer (0), n, 1000.0, 48000.0);

    auto thirdChannelIgnored = silentBuffer (3, n);
    fillSine (thirdChannelIgnored.getWritePointer (0), n, 1000.0, 48000.0, 0.25f);
    // Channel 0 at amplitude 0.25 gives 0.25/√2 = 0.1767767. The full-scale sine on channel 2 must
    // not raise it.
    fillSine (thirdChannelIgnored.getWritePointer (2), n, 1000.0, 48000.0, 1.0f);

    // Only samples 4 to 6 sound: a 7-sample block's level comes from past its last group of four.
    auto tailOnly = silentBuffer (2, n);
    for (int i = 4; i < 7; ++i)
        tailOnly.setSample (0, i, 1.0f);

    // A buffer flagged clear counts as silence whatever its memory holds.
    auto flaggedClear = silentBuffer (2, n);
    // Writing through a cast read pointer leaves the clear flag set, so the buffer is still
    // flagged clear though sample 0 is 1.
    const_cast<float*> (flaggedClear.getReadPointer (0))[0] = 1.0f;
    const juce::AudioBuffer<float> noChannels (0, n);

    const struct
    {
        const char* what;
        // Cases hold references to the buffers above and must not outlive them.
        const juce::AudioBuffer<float>& buffer;
        int samples;
        float level;
        float tolerance;
    } cases[] = {
        { "square on channel 1", squareOnRight, n, 1.0f, 0.0f },
        { "full-scale sine", sineBoth, n, 0.70710678f, 1e-6f },
        { "one channel", sineMono, n, 0.70710678f, 1e-6f },
        { "third channel", thirdChannelIgnored, n, 0.1767767f, 1e-6f },
        { "odd block length", tailOnly, 7, 0.65465367f, 1e-6f },   // sqrt (3 / 7)
        { "no samples", sineBoth, 0, 0.0f, 0.0f },
        { "flagged clear", flaggedClear, n, 0.0f, 0.0f },
        { "no channels", noChannels, n, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reset because the peak only rises, so each case reads its own level.
        processor->meterPeak = 0.0f;
        const int blocks = processor->meterBlocks.load();
        processor->meterOutput (c.buffer, c.samples);
        EXPECT_NEAR (processor->meterPeak.load(), c.level, c.tolerance);
        // Every call counts as a block, even with zero samples or no channels.
        EXPECT_EQ (processor->meterBlocks.load(), blocks + 1);
    }
}

TEST_F (ProcessorTest, MeterPeakOnlyRisesUntilTaken)
{
    auto loud = silentBuffer (2, 64);
    auto quiet = silentBuffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        loud.setSample (0, i, 0.5f);
        quiet.setSample (0, i, 0.125f);
    }

    // A constant signal's RMS is its value. A quieter block after 0.5 and an empty block do not
    // lower the peak, but all three calls are counted.
    processor->meterOutput (loud, 64);
    processor->meterOutput (quiet, 64);
    processor->meterOutput (quiet, 0);
    EXPECT_EQ (processor->meterPeak.load(), 0.5f);
    EXPECT_EQ (processor->meterBlocks.load(), 3);

    // Exchanging for 0 takes the peak and resets it, so the next quiet block sets it to 0.125.
    EXPECT_EQ (processor->meterPeak.exchange (0.0f), 0.5f); // what the editor does
    processor->meterOutput (quiet, 64);
    EXPECT_EQ (processor->meterPeak.load(), 0.125f);
}

TEST_F (ProcessorTest, BypassPassesInputThroughAndMeters)
{
    constexpr int n = 256;
    auto input = silentBuffer (4, n);
    fillNoise (input, 11);

    const struct
    {
        const char* what;
        Set inputSet;
        int channels;
        bool metered;
    } cases[] = {
        { "stereo input", Set::stereo(), 2, true },
        { "mono input", Set::mono(), 2, true },
        { "stereo input, four channels", Set::stereo(), 4, true },
        { "stereo input, one channel", Set::stereo(), 1, false },
        { "no input channels", Set::disabled(), 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AnyLayoutProcessor p;
        ASSERT_TRUE (p.setBusesLayout (layoutOf ({ c.inputSet }, { Set::stereo() })));
        p.prepareToPlay (48000.0, n);
        // Taken after the prepare, so the checks after the bypassed block show that it did not
        // advance the engine's phase or write index.
        const int phase = p.engine.subBlockPhase;
        const int writeIdx = p.engine.writeIdx;

        juce::AudioBuffer<float> buffer (c.channels, n);
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, n);

        p.processBlockBypassed (buffer, midi);

        EXPECT_EQ (p.meterBlocks.load(), c.metered ? 1 : 0);
        EXPECT_EQ (p.engine.subBlockPhase, phase);
        EXPECT_EQ (p.engine.writeIdx, writeIdx);

        if (! c.metered)
        {
            EXPECT_TRUE (isSilent (buffer));
            EXPECT_EQ (p.meterPeak.load(), 0.0f);
            continue;
        }

        EXPECT_TRUE (sameChannel (buffer, 0, input, 0));
        // With mono input, channel 0 is copied to channel 1; with stereo, each side passes through
        // as it came.
        EXPECT_TRUE (sameChannel (buffer, 1, input, c.inputSet.size() == 1 ? 0 : 1));
        // Channels beyond the second are cleared as in normal processing.
        for (int ch = 2; ch < c.channels; ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, n), 0.0f);

        // The meter takes the larger RMS of the first two output channels.
        const double level = std::max (rms (buffer.getReadPointer (0), n), rms (buffer.getReadPointer (1), n));
        EXPECT_NEAR (p.meterPeak.load(), level, 1e-6);
    }
}
