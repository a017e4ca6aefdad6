#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace pelloran
{

/** Reads a saved state blob (JUCE's binary XML wrapper) as juce::AudioProcessor::getXmlFromBinary
    does, but gives null for text that is not valid UTF-8: JUCE's XML parser reads past the end
    of such text, and a state blob comes from outside (a host's session, a file). */
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

} // namespace pelloran
