#include "FuzzTargets.h"
#include "FuzzFailure.h"

#include "PluginProcessor.h"
#include "state/StateBlob.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace pelloran::fuzz
{
namespace
{
// One processor for the whole run: a host restores state into a live instance again and again,
// and constructing one per input would leave little time for the fuzzing itself.
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
};

Instance& instance()
{
    static Instance shared;
    return shared;
}

juce::MemoryBlock save (juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

bool inRange (float metres)
{
    return metres >= 8.0f && metres <= 80.0f;
}

// The distance a saved blob holds, or NaN when the blob is not a valid state.
float savedDistance (const juce::MemoryBlock& blob)
{
    const auto xml = readStateTree (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return std::nanf ("");

    // Whatever its tag: the tree finds the entry by its id alone.
    if (auto* param = xml->getChildByAttribute ("id", "distance"))
        return (float) param->getDoubleAttribute ("value", std::nan (""));

    return std::nanf ("");
}
} // namespace

bool processorState (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return true;

    auto* p = dynamic_cast<PelloranProcessor*> (instance().processor.get());
    if (p == nullptr)
        return failed ("no PelloranProcessor");

    const bool accepted = readStateTree (data, (int) size) != nullptr;

    // Twice: a second restore of the same data finds the parameter already at its value.
    juce::MemoryBlock after;
    float value = 0.0f;
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto before = save (*p);
        const float valueBefore = p->distanceValue->load();

        if (p->restoreState (data, (int) size) != accepted)
            return failed ("restore's answer differs from whether it took the data");

        value = p->distanceValue->load();
        if (! inRange (value))
            return failed ("distance outside 8..80 m");

        // What we save is what the parameter holds, to the bit.
        after = save (*p);
        if (savedDistance (after) != value)
        {
            std::fprintf (stderr, "saved %.9g, parameter %.9g, pass %d\n", savedDistance (after), value, pass);
            return failed ("saved distance differs from the parameter");
        }

        // Data that is not our state must leave the processor exactly as it was.
        if (! accepted && (after != before || value != valueBefore))
            return failed ("ignored data changed the state");
    }

    // What we save restores to itself.
    p->setStateInformation (after.getData(), (int) after.getSize());
    if (save (*p) != after || p->distanceValue->load() != value)
        return failed ("saved state does not restore to itself");
    return true;
}

} // namespace pelloran::fuzz
