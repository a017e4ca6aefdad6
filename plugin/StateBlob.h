#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace pelloran
{

/** Reads a saved state blob (JUCE's binary XML wrapper) as juce::AudioProcessor::getXmlFromBinary
    does, but gives null for text that JUCE's XML reader mishandles: text that is not strict
    UTF-8 or holds an '&' that starts no complete reference (it reads past the end), elements
    nested deeper than a state of ours needs (it recurses once per level, and a thread's stack
    runs out), and a processing instruction followed by text inside an element (it never
    returns).
    A state blob comes from outside: a host's session, a file. */
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

/** The processor's state in a saved blob: what readStateBlob reads, when its root is the
    parameter tree's type "STATE" (in any case, as JUCE compares tag names); null otherwise. */
std::unique_ptr<juce::XmlElement> readStateTree (const void* data, int sizeInBytes);

/** A processor whose restore tells whether it took the data; juce::AudioProcessor's
    setStateInformation can't, and a plug-in format may have to answer its host. */
struct CheckedStateRestore
{
    virtual ~CheckedStateRestore() = default;
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;
};

} // namespace pelloran
