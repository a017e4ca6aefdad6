#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Saved states written by hand, for the format wrappers' tests as for the processor's.
namespace pelloran::test
{

// JUCE's binary wrapper around text taken byte for byte, as a host or a file hands it over.
inline juce::MemoryBlock rawStateBlob (const std::string& text)
{
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) text.size());
    blob.write (text.data(), text.size());
    blob.writeByte (0);
    return blob.getMemoryBlock();
}

// A state whose root holds the distance (40 m) and, after it, `levels` elements nested in
// each other: 7 bytes a level.
inline std::string nestedState (int levels)
{
    std::string text = "<STATE><PARAM id=\"distance\" value=\"40\"/>";
    text.reserve (text.size() + (size_t) levels * 7 + 8);
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</STATE>";
}

} // namespace pelloran::test
