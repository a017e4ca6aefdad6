#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Creating processors the way the wrappers do, and reaching the one parameter.
namespace pelloran::test
{

inline std::unique_ptr<PelloranProcessor> makeProcessor()
{
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* processor = dynamic_cast<PelloranProcessor*> (created.get());
    if (processor != nullptr)
        created.release();
    return std::unique_ptr<PelloranProcessor> (processor);
}

inline juce::RangedAudioParameter& distanceParameter (PelloranProcessor& p)
{
    return *p.parameters.getParameter ("distance");
}

// The processor's state as a host saves it.
inline juce::MemoryBlock savedState (juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// Sets the distance as a host would; returns the value the parameter now holds.
inline float setDistance (PelloranProcessor& p, float metres)
{
    auto& param = distanceParameter (p);
    param.setValueNotifyingHost (param.convertTo0to1 (metres));
    return p.distanceValue->load();
}

// A normalised value that the parameter maps back to exactly `metres`, so that value-to-text
// can be checked on the value itself rather than on a round-trip neighbour.
inline float normalisedFor (const juce::RangedAudioParameter& param, float metres)
{
    const float start = param.convertTo0to1 (metres);
    float up = start, down = start;
    for (int i = 0; i < 64; ++i)
    {
        if (param.convertFrom0to1 (up) == metres)
            return up;
        if (param.convertFrom0to1 (down) == metres)
            return down;
        up = std::nextafter (up, 2.0f);
        down = std::nextafter (down, -1.0f);
    }
    return start;
}

// A processor that accepts any layout, so that a disabled main input can be set up.
struct AnyLayoutProcessor : PelloranProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

inline juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<juce::AudioChannelSet> inputs,
                                                   std::initializer_list<juce::AudioChannelSet> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& set : inputs)
        layout.inputBuses.add (set);
    for (const auto& set : outputs)
        layout.outputBuses.add (set);
    return layout;
}

} // namespace pelloran::test
