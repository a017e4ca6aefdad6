#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "HostileInput.h"
#include "Signals.h"

using namespace pelloran::test;

// Every rate a host may pick gives finite sound that does not fall silent, including the
// rates that divide 8000 Hz, where 8 kHz folds onto 0 Hz.
TEST (SampleRates, EveryRateSoundsAndStaysFinite)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MidiBuffer midi;

    for (double rate : { 1000.0, 4000.0, 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                         88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0 })
    {
        for (float metres : { 8.0f, 80.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << metres << " m");
            auto processor = makeProcessor();
            setDistance (*processor, metres);
            processor->prepareToPlay (rate, 512);

            // A quarter second of noise, then half a second of silence for the tails.
            const int noise = (int) (rate / 4);
            const int tail = (int) (rate / 2);
            juce::AudioBuffer<float> buffer (2, noise + tail);
            buffer.clear();
            juce::AudioBuffer<float> burst (buffer.getArrayOfWritePointers(), 2, noise);
            fillNoise (burst, (int) rate);
            const double inputLevel = rms (burst.getReadPointer (0), noise);

            for (int pos = 0; pos < buffer.getNumSamples(); pos += 512)
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, pos,
                                                std::min (512, buffer.getNumSamples() - pos));
                processor->processBlock (block, midi);
            }

            ASSERT_TRUE (allFinite (buffer));
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_GT (rms (buffer.getReadPointer (ch, noise / 2), noise / 2), 0.1 * inputLevel) << ch;
            EXPECT_GT (processor->meterPeak.load(), 0.0f);
        }
    }
}

// Rates outside 1 kHz to 768 kHz are not run: the blocks come out silent, and preparing for one
// costs nothing (1e9 Hz would otherwise take seconds and gigabytes). A supported rate runs again.
TEST (SampleRates, UnsupportedRatesRunSilent)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MidiBuffer midi;

    auto processor = makeProcessor();
    auto soundsAfterNoise = [&] {
        juce::AudioBuffer<float> buffer (2, 4096);
        fillNoise (buffer, 3);
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
        return buffer.getMagnitude (0, 4096) > 0.0f;
    };

    processor->prepareToPlay (48000.0, 4096);
    EXPECT_TRUE (soundsAfterNoise());

    for (double rate : unsupportedSampleRates)
    {
        SCOPED_TRACE (rate);
        processor->prepareToPlay (rate, 4096);
        EXPECT_FALSE (soundsAfterNoise());
        processor->prepareToPlay (48000.0, 4096);
        EXPECT_TRUE (soundsAfterNoise());
    }
}
