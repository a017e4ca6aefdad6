/*
 * Declares the processor, which owns the parameter tree holding a single distance parameter and
 * the engine, and restores state through a checked path. After each block the audio thread raises
 * meterPeak and counts meterBlocks, and the editor's timer reads and empties them. engineReady and
 * engineIdle decide whether blocks run silent and whether the first audio snaps to the distance.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "state/StateBlob.h"

#include <atomic>

class PelloranProcessor : public juce::AudioProcessor, public pelloran::CheckedStateRestore
{
public:
    PelloranProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Measures a finished block: raises meterPeak to its level and counts it.
    void meterOutput (const juce::AudioBuffer<float>& buffer, int numSamples);

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    using AudioProcessor::processBlock;           // the double-precision forms stay JUCE's
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool restoreState (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameters;
    // The highest block level since the editor last emptied it. It is only raised, by meterOutput,
    // and reset to zero by the editor.
    std::atomic<float> meterPeak { 0.0f };
    std::atomic<int> meterBlocks { 0 };
    // Points at the tree's raw value for "distance", in metres, and is set once in the
    // constructor.
    std::atomic<float>* distanceValue = nullptr;
    pelloran::Engine engine;

private:
    bool engineReady = false;   // prepared at a supported sample rate
    bool engineIdle = false;    // prepared, and no audio has run through the engine since

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelloranProcessor)
};
