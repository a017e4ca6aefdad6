#pragma once

namespace qv
{

/** The product and maker identity that the build compiles into each deliverable. */
namespace identity
{
    inline juce::String productName()  { return JucePlugin_Name; }
    inline juce::String version()      { return JucePlugin_VersionString; }
    inline juce::String makerName()    { return JucePlugin_Manufacturer; }
    inline juce::String makerAddress() { return JucePlugin_ManufacturerWebsite; }

    /** The host part of the maker's address, e.g. "quorvel.example". */
    inline juce::String makerDomain()  { return juce::URL (makerAddress()).getDomain(); }
} // namespace identity

} // namespace qv
