#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace pelloran
{

/** Bounds on a saved state, far above what a state of ours holds (98 bytes, four attributes
    counting the XML declaration's, no references). JUCE's reader slows down quadratically with
    the references in one attribute and with the distinct attribute and element names it puts in
    its global string pool; within these bounds any text is read in a few milliseconds. */
constexpr int maxStateBlobBytes = 64 * 1024;   // the whole blob, its wrapper included
constexpr int maxStateReferences = 1024;       // '&'
constexpr int maxStateAttributes = 1024;       // '=', which every attribute needs

/** Reads a saved state blob (JUCE's binary XML wrapper) as juce::AudioProcessor::getXmlFromBinary
    does, but gives null for a blob beyond the bounds above, and for text that JUCE's XML reader
    mishandles: text that is not strict UTF-8 or holds an '&' that starts no complete reference
    (it reads past the end), elements nested deeper than a state of ours needs (it recurses once
    per level, and a thread's stack runs out), and a processing instruction followed by text
    inside an element (it never returns).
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
