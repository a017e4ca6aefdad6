#pragma once

namespace pelloran
{

// The sample rates the product runs at. The plug-ins refuse any other rate where their format
// lets them (a CLAP activation, an LV2 instantiation); the processor runs silent at one.
constexpr double lowestSampleRate = 1000.0;
constexpr double highestSampleRate = 768000.0;

constexpr bool isSupportedSampleRate (double rate)
{
    return rate >= lowestSampleRate && rate <= highestSampleRate;   // false for NaN
}

} // namespace pelloran
