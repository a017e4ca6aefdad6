// NaN, infinity and finite samples far beyond any audio level in the input never reach the
// engine: the sound is back to what a clean instance makes as soon as the input is clean again.
// Anything below that bound does reach it, and nothing the engine makes of it overflows.

#include <gtest/gtest.h>

#include "HostileInput.h"
#include "ProcessorHarness.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

using namespace pelloran::test;
using Set = juce::AudioChannelSet;
using pelloran::Engine;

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

// At 80 m by default: the longest tails and the loudest flutter.
std::unique_ptr<PelloranProcessor> prepared (int inputs, int blockSize, double sampleRate = rate, float metres = 80.0f)
{
    auto p = makeProcessor();
    if (inputs == 1)
        p->setBusesLayout (layoutOf ({ Set::mono() }, { Set::stereo() }));
    setDistance (*p, metres);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

// The whole input through p block by block; returns the output.
Stereo runInBlocks (PelloranProcessor& p, const Stereo& in, int blockSize)
{
    const int n = (int) in[0].size();
    Stereo out = in;
    for (int pos = 0; pos < n; pos += blockSize)
        inPlace (p) (in[0].data() + pos, in[1].data() + pos, out[0].data() + pos, out[1].data() + pos,
                     std::min (blockSize, n - pos));
    return out;
}

void expectBackToClean (const HostileOutcome& outcome, const PelloranProcessor& p)
{
    EXPECT_TRUE (outcome.finite);
    EXPECT_LT (outcome.lateDifference, 1e-6f);
    EXPECT_GT (outcome.lateLevel, 0.1f);
    EXPECT_TRUE (std::isfinite (p.meterPeak.load()));
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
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

                expectBackToClean (runBadSampleScenario (inPlace (*p), inPlace (*clean), rate, blockSize, bad), *p);
            }
}

// The smallest single samples that used to leave NaN behind at 8, 16 and 80 m, and the largest
// float, at the lowest and highest rates and two common ones.
TEST (NonFiniteInput, HugeSamplesAtEveryRateAndDistance)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const struct
    {
        float metres, smallestThatBroke;
    } distances[] = { { 8.0f, 1.12e38f }, { 16.0f, 1.59e38f }, { 80.0f, 1.70e38f } };

    for (double sampleRate : { 1000.0, 44100.0, 96000.0, 768000.0 })
        for (const auto& d : distances)
            for (float value : { d.smallestThatBroke, -FLT_MAX })
            {
                SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << d.metres << " m, " << value);
                auto p = prepared (2, 512, sampleRate, d.metres), clean = prepared (2, 512, sampleRate, d.metres);
                expectBackToClean (runBadSampleScenario (inPlace (*p), inPlace (*clean), sampleRate, 512, { value, -1, 0 }), *p);
            }
}

TEST (NonFiniteInput, BlowUpRampLeavesNothingBehind)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (int inputs : { 2, 1 })
        for (double sampleRate : { 48000.0, 8000.0 })
            for (float metres : { 8.0f, 80.0f })
            {
                SCOPED_TRACE (testing::Message() << inputs << " inputs, " << sampleRate << " Hz, " << metres << " m");
                auto p = prepared (inputs, 256, sampleRate, metres), clean = prepared (inputs, 256, sampleRate, metres);
                expectBackToClean (runBlowUpScenario (inPlace (*p), inPlace (*clean), sampleRate, 256), *p);
            }
}

// The worst that samples of one magnitude can do: a whole stretch of them, each signed to add up
// at one output sample (the signs of the time-reversed impulse responses), on both inputs. The
// output, the meter (which squares it in single precision) and every line and state stay
// finite. Just below 2^56 the samples reach the engine, and the output there is many times
// their size; from 2^56 up they are silenced.
TEST (NonFiniteInput, WorstInputOfAnyMagnitudeStaysFinite)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 512;
    const int n = (int) (3.0 * rate);

    const struct
    {
        float magnitude;
        bool reachesTheEngine;
    } cases[] = {
        { std::nextafter (72057594037927936.0f, 0.0f), true },   // 2^56
        { std::nextafter (18446744073709551616.0f, 0.0f), false },   // 2^64
        { 1e30f, false },
        { FLT_MAX, false },
    };

    for (float metres : { 8.0f, 80.0f })
    {
        // The left output's responses to an impulse on each input.
        std::vector<float> response[2];
        for (int input = 0; input < 2; ++input)
        {
            Stereo impulse { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
            impulse[(size_t) input][0] = 1.0f;
            response[input] = runInBlocks (*prepared (2, blockSize, rate, metres), impulse, blockSize)[0];
        }
        double reach = 0.0;   // the output's largest gain
        for (const auto& h : response)
            for (float v : h)
                reach += std::abs (v);
        ASSERT_GT (reach, 4.0);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << metres << " m, " << c.magnitude);
            Stereo in { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
            for (int input = 0; input < 2; ++input)
                for (int i = 0; i < n; ++i)
                    in[(size_t) input][(size_t) i] = response[input][(size_t) (n - 1 - i)] < 0.0f ? -c.magnitude : c.magnitude;

            auto p = prepared (2, blockSize, rate, metres);
            const auto out = runInBlocks (*p, in, blockSize);

            EXPECT_TRUE (allFinite (out[0]) && allFinite (out[1]));
            EXPECT_TRUE (std::isfinite (p->meterPeak.load()));
            if (c.reachesTheEngine)
                EXPECT_GT (std::abs (out[0].back()), 0.9 * reach * c.magnitude);
            else
                EXPECT_EQ (p->meterPeak.load(), 0.0f);

            const auto& e = p->engine;
            for (const auto* line : { &e.groundLines[0], &e.groundLines[1], &e.echoRaw, &e.echoSmooth, &e.histL, &e.histR, &e.hist2 })
                EXPECT_TRUE (allFinite (*line));
            for (const auto& line : e.fdnLine)
                EXPECT_TRUE (allFinite (line));
            std::vector<float> states (&e.fdnState[0][0], &e.fdnState[0][0] + Engine::numFdnLines * 4);
            states.insert (states.end(), &e.shelfPrevOut[0][0], &e.shelfPrevOut[0][0] + 4);
            states.insert (states.end(), std::begin (e.directState), std::end (e.directState));
            states.insert (states.end(), std::begin (e.groundState), std::end (e.groundState));
            states.insert (states.end(), &e.echoState[0][0], &e.echoState[0][0] + 4);
            EXPECT_TRUE (allFinite (states));
        }
    }
}
