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

// States whose one PARAM holds the distance (40 m) and, after it, what JUCE's reader is slow
// on: `count` references in one attribute ("&amp;", 5 bytes each); `count` attributes of
// distinct names (about 10 bytes each).
inline std::string stateWithReferences (int count)
{
    std::string text = "<STATE><PARAM id=\"distance\" value=\"40\" note=\"";
    text.reserve (text.size() + (size_t) count * 5 + 16);
    for (int i = 0; i < count; ++i)
        text += "&amp;";
    return text + "\"/></STATE>";
}

inline std::string stateWithAttributes (int count)
{
    std::string text = "<STATE><PARAM id=\"distance\" value=\"40\"";
    text.reserve (text.size() + (size_t) count * 12 + 16);
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text + "/></STATE>";
}

// A state of 40 m whose text is `bytes` long, blanks making up the length.
inline std::string stateOfLength (size_t bytes)
{
    const std::string head = "<STATE><PARAM id=\"distance\" value=\"40\"/>", tail = "</STATE>";
    return head + std::string (bytes - head.size() - tail.size(), ' ') + tail;
}

} // namespace pelloran::test
