#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace pelloran
{

/** Reads a saved state blob (JUCE's binary XML wrapper) as juce::AudioProcessor::getXmlFromBinary
    does, but gives null for text that JUCE's XML reader mishandles: text that is not strict
    UTF-8 or holds an '&' that starts no complete reference (it reads past the end), and a
    processing instruction inside an element (it never returns).
    A state blob comes from outside: a host's session, a file. */
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

} // namespace pelloran
