/*
 * Deterministic test inputs and checks on outputs: seeded noise and sine generators, an RMS
 * measure, and exact sample-by-sample tests for finiteness, silence and equality between two
 * channels.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Small deterministic signals and measurements shared by the audio tests.
namespace pelloran::test
{

inline void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float amplitude = 0.5f)
{
    // One generator fills the channels in turn, so channel 1 continues channel 0's sequence; the
    // same seed always gives the same buffer, with samples in [-amplitude, amplitude).
    juce::Random random (seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}

inline void fillSine (float* x, int n, double frequency, double sampleRate, float amplitude = 1.0f)
{
    // Phase starts at 0, so x[0] is 0; e.g. 1000 Hz at 48000 Hz repeats every 48 samples.
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    // The sum of squares is kept in double; n of 0 gives 0 instead of dividing by zero.
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

inline bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    // Exact comparison: -0.0f counts as silent, while any nonzero value, however small, does not.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (ch, i) != 0.0f)
                return false;
    return true;
}

// Walks a's length, so b must have at least as many samples; comparison uses ==, so a NaN never
// matches.
inline bool sameChannel (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (channelA, i) != b.getSample (channelB, i))
            return false;
    return true;
}

} // namespace pelloran::test
