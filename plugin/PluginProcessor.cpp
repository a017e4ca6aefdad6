#include "PluginProcessor.h"
#include "NonFiniteInput.h"
#include "PluginEditor.h"
#include "state/StateBlob.h"
#include "SupportedSampleRates.h"

#include <cmath>

namespace
{
constexpr float minDistance = 8.0f;
constexpr float maxDistance = 80.0f;

// In double, so that any number read from saved data narrows safely; NaN goes to the near end.
float clampDistance (double metres)
{
    return ! (metres >= minDistance) ? minDistance : (metres > maxDistance ? maxDistance : (float) metres);
}

juce::String distanceToText (float metres, int)
{
    if (metres < 9.95f)
        return juce::String (metres, 1) + " m";
    return juce::String ((int) std::nearbyint (metres)) + " m";
}

// Only digits and dots count: signs, units and exponents are dropped, not interpreted.
float textToDistance (const juce::String& text)
{
    return text.retainCharacters ("0123456789.").getFloatValue();
}
} // namespace

PelloranProcessor::PelloranProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createParameterLayout())
{
    // The tree seeds its raw value from the normalised default, which maps back to
    // 15.999999 m in single precision; start the raw value and the saved tree at the
    // parameter's own exact 16 m instead (the tree's listener sees an unchanged value).
    if (auto* distance = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter ("distance")))
    {
        parameters.getRawParameterValue ("distance")->store (distance->get());
        parameters.state.getChildWithProperty ("id", "distance").setProperty ("value", distance->get(), nullptr);
    }

    distanceValue = parameters.getRawParameterValue ("distance");
}

juce::AudioProcessorValueTreeState::ParameterLayout PelloranProcessor::createParameterLayout()
{
    // Logarithmic: normalised p maps to 8 * 10^p metres. JUCE clamps what these return to the
    // range but lets NaN through, and a restored state or a host can hand us NaN or a value at
    // or below zero: those go to the near end instead of reaching the audio as NaN.
    juce::NormalisableRange<float> range (
        minDistance, maxDistance,
        [] (float start, float end, float p) { return p > 0.0f ? std::pow (end / start, p) * start : start; },
        [] (float start, float end, float v) { return v > start ? std::log (v / start) / std::log (end / start) : 0.0f; },
        [] (float start, float end, float v) { return v < start ? start : (v > end ? end : v); });

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "distance", 1 }, "Distance", range, 16.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ("m")
            .withStringFromValueFunction (distanceToText)
            .withValueFromStringFunction (textToDistance)));
    return layout;
}

const juce::String PelloranProcessor::getName() const
{
    return JucePlugin_Name;
}

void PelloranProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate outside the supported range is not run (the plug-ins refuse it where their format
    // lets them): the blocks come out silent instead.
    engineReady = pelloran::isSupportedSampleRate (sampleRate);
    if (engineReady)
    {
        engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
        engine.snapTo (clampDistance (distanceValue->load()));
        engine.subBlockPhase = 0;
    }
    engineIdle = engineReady;
    setLatencySamples (0);
}

void PelloranProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int ins = getTotalNumInputChannels();
    const int n = buffer.getNumSamples();
    const int chans = buffer.getNumChannels();

    if (ins <= 0 || chans <= 1 || ! engineReady)
    {
        buffer.clear();
        return;
    }

    for (int ch = 2; ch < chans; ++ch)
        buffer.clear (ch, 0, n);

    // Hosts restore a session between preparing and the first block (JUCE's LV2 client can only
    // prepare at instantiation, CLAP hosts load states after activating): the first audio starts
    // at the value found then, as if prepared at it, where later changes glide.
    const float metres = clampDistance (distanceValue->load());
    if (engineIdle)
        engine.snapTo (metres);
    else
        engine.distance = metres;
    engineIdle = engineIdle && n == 0;

    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int ch = 0; ch < std::min (ins, 2); ++ch)
        pelloran::silenceGarbage (channels[ch], n);

    if (n > 0)
        engine.process (channels[0], ins >= 2 ? channels[1] : channels[0], channels[0], channels[1], n);

    meterOutput (buffer, n);
}

void PelloranProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    auto* inputBus = getBus (true, 0);
    const int ins = inputBus != nullptr && inputBus->isEnabled() ? inputBus->getNumberOfChannels() : 0;

    if (buffer.getNumChannels() >= 2 && ins > 0)
    {
        for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n);

        auto* right = buffer.getWritePointer (1);
        const auto* left = buffer.getReadPointer (0);
        if (ins == 1 && left != right)
            std::copy (left, left + n, right);

        meterOutput (buffer, n);
        return;
    }

    buffer.clear();
}

void PelloranProcessor::meterOutput (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    float level = 0.0f;

    if (numSamples >= 1 && ! buffer.hasBeenCleared())
    {
        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
        {
            // Eight partial sums (four registers of two), so the additions need not wait on
            // one another.
            const float* x = buffer.getReadPointer (ch);
            double sums[8] {};
            int i = 0;
            for (; i + 8 <= numSamples; i += 8)
                for (int k = 0; k < 8; ++k)
                    sums[k] += (double) (x[i + k] * x[i + k]);
            for (; i < numSamples; ++i)
                sums[0] += (double) (x[i] * x[i]);
            const double sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
            level = std::max (level, (float) std::sqrt (sum / numSamples));
        }
    }

    float current = meterPeak.load();
    while (level > current && ! meterPeak.compare_exchange_weak (current, level))
    {
    }

    meterBlocks.fetch_add (1);
}

juce::AudioProcessorEditor* PelloranProcessor::createEditor()
{
    return new PelloranEditor (*this);
}

void PelloranProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PelloranProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool PelloranProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = pelloran::readStateTree (data, sizeInBytes);
    if (xml == nullptr)
        return false;

    // Only the distance is taken from the data, into a tree of our own making. The tree would
    // keep anything it is given and save it again, even names that its own reader then refuses,
    // and it writes the parameter's value back only when that value changes, so a number the
    // parameter clamped, or a missing value, would be saved as it came.
    auto* param = parameters.getParameter ("distance");
    float metres = distanceValue->load();   // without an entry the parameter keeps its value

    for (auto* entry : xml->getChildIterator())   // the tree follows the last entry with the id
        if (entry->getStringAttribute ("id") == "distance")
            metres = entry->hasAttribute ("value") ? clampDistance (entry->getDoubleAttribute ("value"))
                                                   : param->convertFrom0to1 (param->getDefaultValue());

    juce::ValueTree state (parameters.state.getType());
    state.appendChild (juce::ValueTree ("PARAM", { { "id", "distance" }, { "value", metres } }), nullptr);
    parameters.replaceState (state);

    // The tree sets the parameter through its normalised value, and the raw value and the tree
    // take what that maps back to, often an ulp or two away. Both keep the number restored
    // instead, so that a state loaded and saved again is the same (raw value first: the tree's
    // listener then sees no change).
    distanceValue->store (metres);
    parameters.state.getChildWithProperty ("id", "distance").setProperty ("value", metres, nullptr);
    return true;
}

bool PelloranProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                       : layouts.outputBuses.getReference (0);
    if (mainOut != juce::AudioChannelSet::stereo())
        return false;

    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                     : layouts.inputBuses.getReference (0);
    return mainIn == juce::AudioChannelSet::mono() || mainIn == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelloranProcessor();
}
