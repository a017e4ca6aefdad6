// A state saved, restored into a new processor and saved again is the same, to the byte; and a
// restore says whether it took the data.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace pelloran::test;

namespace
{
// Normalised values as hosts send them: ends, round numbers, and values that land between the
// floats that the parameter's own range functions map back and forth to.
std::vector<float> hostValues()
{
    // The first three moved by an ulp when restored through the normalised value.
    std::vector<float> values { 0.27408647537231445f, 0.46948838233947754f, 0.27534410357475281f,
                                0.0f, 1.0e-7f, 0.1f, 0.25f, 0.30103f, 0.48265f, 0.5f, 0.77f, 0.999999f, 1.0f };
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 1000; ++i)
        values.push_back (unit (random));
    return values;
}
} // namespace

TEST (StateRoundTrip, ALoadedStateSavesTheSameBytes)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    for (const float normalised : hostValues())
    {
        SCOPED_TRACE (normalised);
        auto first = makeProcessor();
        distanceParameter (*first).setValueNotifyingHost (normalised);
        const float held = first->distanceValue->load();
        const auto saved = savedState (*first);

        // Two generations: each restores exactly the number saved.
        auto second = makeProcessor();
        EXPECT_TRUE (second->restoreState (saved.getData(), (int) saved.getSize()));
        EXPECT_EQ (second->distanceValue->load(), held);
        EXPECT_EQ (savedState (*second), saved);

        auto third = makeProcessor();
        third->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (savedState (*third), saved);
    }
}

// Restoring into a processor that already holds the value, or a neighbour of it, still gives
// the number saved.
TEST (StateRoundTrip, RestoringOverANeighbourGivesTheNumberSaved)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto source = makeProcessor();
    auto target = makeProcessor();

    for (const float normalised : hostValues())
    {
        distanceParameter (*source).setValueNotifyingHost (normalised);
        const auto saved = savedState (*source);

        distanceParameter (*target).setValueNotifyingHost (std::min (1.0f, std::nextafter (normalised, 2.0f)));
        target->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (target->distanceValue->load(), source->distanceValue->load()) << normalised;
        EXPECT_EQ (savedState (*target), saved) << normalised;
    }
}

TEST (StateRoundTrip, RestoreSaysWhetherItTookTheData)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor();
    setDistance (*processor, 40.0f);
    const auto good = savedState (*processor);
    setDistance (*processor, 30.0f);
    const auto before = savedState (*processor);

    std::vector<char> junk (100000);
    std::mt19937 random (3);
    for (auto& c : junk)
        c = (char) random();

    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
    } refused[] = {
        { "empty", {} },
        { "3 bytes", juce::MemoryBlock (good.getData(), 3) },
        { "half a state", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "100 KB of junk", juce::MemoryBlock (junk.data(), junk.size()) },
    };

    for (const auto& c : refused)
    {
        EXPECT_FALSE (processor->restoreState (c.blob.getData(), (int) c.blob.getSize())) << c.what;
        EXPECT_EQ (savedState (*processor), before) << c.what;
    }

    EXPECT_TRUE (processor->restoreState (good.getData(), (int) good.getSize()));
    EXPECT_EQ (processor->distanceValue->load(), 40.0f);
}
