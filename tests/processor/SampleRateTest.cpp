#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "HostileInput.h"
#include "Signals.h"

#include <cmath>
#include <vector>

using namespace pelloran::test;

namespace
{
// Peak output, in dB, for a 200 Hz sine of amplitude 0.5 on both inputs at 16 m, over the last
// half second of two.
double levelDb (double rate)
{
    auto processor = makeProcessor();
    setDistance (*processor, 16.0f);
    processor->prepareToPlay (rate, 512);

    const int n = (int) (2.0 * rate), last = (int) (0.5 * rate);
    juce::AudioBuffer<float> buffer (2, n);
    fillSine (buffer.getWritePointer (0), n, 200.0, rate, 0.5f);
    buffer.copyFrom (1, 0, buffer, 0, 0, n);

    juce::MidiBuffer midi;
    for (int pos = 0; pos < n; pos += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, pos, std::min (512, n - pos));
        processor->processBlock (block, midi);
    }
    const float peak = std::max (buffer.getMagnitude (0, n - last, last), buffer.getMagnitude (1, n - last, last));
    return 20.0 * std::log10 ((double) peak);
}

// At low rates 200 Hz is a good part of the band and the integer delays there shift the
// combs of the paths, so the level swings a few dB from rate to rate.
constexpr double quietest = -6.5, loudest = 4.5;   // dB, from the level at 48 kHz
} // namespace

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

// 1 kHz to 16 kHz in steps of 0.2 %, the rates where 8 kHz used to be designed close to 0 Hz and
// take the level with it, and the common rates above: each sounds within a few dB of 48 kHz.
TEST (SampleRates, EveryRateKeepsItsLevel)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double reference = levelDb (48000.0);
    EXPECT_NEAR (reference, 20.0 * std::log10 (0.81), 0.1);

    std::vector<double> rates;
    for (double rate = 1000.0; rate < 16000.0; rate *= 1.002)
        rates.push_back (rate);
    for (double rate : { 1001.0, 2001.0, 2666.7, 4000.01, 4010.0, 7990.0, 7999.9, 8010.0, 8100.0,
                         22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0 })
        rates.push_back (rate);

    int failures = 0;
    for (double rate : rates)
    {
        const double db = levelDb (rate) - reference;
        if (! (db >= quietest && db <= loudest) && ++failures <= 10)
            ADD_FAILURE() << rate << " Hz: " << db << " dB from 48 kHz";
    }
    EXPECT_EQ (failures, 0);
}

// Around each whole fraction of 8 kHz (8000 / m Hz, where 8 kHz lands on 0 Hz after sampling),
// the level moves smoothly with the rate: close by it is what it is at the fraction itself.
TEST (SampleRates, LevelIsContinuousThroughWholeFractionsOfEightKilohertz)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double reference = levelDb (48000.0);

    for (int m = 1; m <= 8; ++m)
    {
        const double fraction = 8000.0 / m;
        const double atFraction = levelDb (fraction);
        EXPECT_GE (atFraction - reference, quietest) << fraction;

        for (double offset : { 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 3e-3, 1e-2, 3e-2 })
            for (double rate : { fraction * (1.0 - offset), fraction * (1.0 + offset) })
            {
                if (rate < 1000.0)
                    continue;
                SCOPED_TRACE (testing::Message() << rate << " Hz");
                const double db = levelDb (rate);
                EXPECT_NEAR (db, atFraction, 3.0);
                EXPECT_GE (db - reference, quietest);
                EXPECT_LE (db - reference, loudest);
            }
    }
}
