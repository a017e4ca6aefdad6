// NaN and infinity in the input never reach the engine: the sound is back to what a clean
// instance makes as soon as the input is clean again.

#include <gtest/gtest.h>

#include "HostileInput.h"
#include "ProcessorHarness.h"

#include <algorithm>

using namespace pelloran::test;
using Set = juce::AudioChannelSet;

namespace
{
constexpr double rate = 48000.0;

// Block by block, in place, as the wrappers call it. With one input channel the right
// channel is output only.
auto inPlace (PelloranProcessor& p)
{
    return [&p] (const float* inL, const float* inR, float* outL, float* outR, int n) {
        std::copy (inL, inL + n, outL);
        std::copy (inR, inR + n, outR);
        float* channels[] = { outL, outR };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    };
}

std::unique_ptr<PelloranProcessor> prepared (int inputs, int blockSize)
{
    auto p = makeProcessor();
    if (inputs == 1)
        p->setBusesLayout (layoutOf ({ Set::mono() }, { Set::stereo() }));
    setDistance (*p, 80.0f);   // the longest tails and the loudest flutter
    p->prepareToPlay (rate, blockSize);
    return p;
}
} // namespace

TEST (NonFiniteInput, NeverReachesTheEngine)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (int inputs : { 2, 1 })
        for (int blockSize : { 1, 7, 64, 512, 4096 })
            for (const auto& bad : badSamples)
            {
                if (inputs == 1 && bad.channel != 0)
                    continue;   // the right input is not read
                SCOPED_TRACE (testing::Message() << inputs << " inputs, blocks of " << blockSize << ", "
                                                 << bad.value << " at " << bad.offset << " on channel " << bad.channel);
                auto p = prepared (inputs, blockSize), clean = prepared (inputs, blockSize);
                ASSERT_EQ (p->getTotalNumInputChannels(), inputs);

                const auto outcome = runBadSampleScenario (inPlace (*p), inPlace (*clean), rate, blockSize, bad);
                EXPECT_TRUE (outcome.finiteAfterTheBadBlock);
                EXPECT_LT (outcome.lateDifference, 1e-6f);
                EXPECT_GT (outcome.lateLevel, 0.1f);
                EXPECT_TRUE (std::isfinite (p->meterPeak.load()));
            }
}
