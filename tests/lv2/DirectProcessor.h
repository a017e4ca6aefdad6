#pragma once

// The processor called directly, prepared and fed the way the LV2 client does it, as the
// reference that the plug-in's output must match.

#include "Lv2Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

struct DirectProcessor
{
    DirectProcessor()
    {
        processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails (Lv2Host::sampleRate, Lv2Host::maxBlock);
        processor->prepareToPlay (Lv2Host::sampleRate, Lv2Host::maxBlock);
    }

    juce::RangedAudioParameter& distance() const
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[0]);
    }

    // A host's change of the value in metres, as the LV2 client applies it.
    void setDistance (float metres)
    {
        auto& parameter = distance();
        const auto normalised = parameter.convertTo0to1 (metres);
        if (normalised != parameter.getValue())
            parameter.setValueNotifyingHost (normalised);
    }

    void run (const float* left, const float* right, int numFrames, float* outLeft, float* outRight)
    {
        buffer.setSize (2, numFrames, true, false, true);
        buffer.copyFrom (0, 0, left, numFrames);
        buffer.copyFrom (1, 0, right, numFrames);
        processor->processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + numFrames, outLeft);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + numFrames, outRight);
    }

    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    juce::AudioBuffer<float> buffer { 2, Lv2Host::maxBlock };
    juce::MidiBuffer midi;
};
