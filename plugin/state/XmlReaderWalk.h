#pragma once

namespace pelloran
{

/** What JUCE's XML reader (juce::XmlDocument, 7.0.5) would do with a text, found without
    running it. The reader recurses once per level of element nesting, so deep text runs out
    of stack, and it loops for ever on a processing instruction followed by text inside an
    element. */
enum class XmlReaderWalk
{
    returns,        // it comes back, having nested no deeper than asked
    tooDeep,        // it would nest deeper than asked
    neverReturns,   // it would loop for ever
    unknown         // it would ask the locale whether a non-ASCII character is a letter or a blank
};

/** Follows the reader's steps over text of `length` bytes of strict UTF-8 in which every '&'
    starts a complete reference that the reader knows (the caller checks both). */
XmlReaderWalk walkXmlAsJuceReads (const char* text, int length, int maxDepth);

} // namespace pelloran
