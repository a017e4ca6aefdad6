#pragma once

namespace qv
{

/** The layered JSON that travels with a product's art. Later layers override earlier ones
    key path by key path ("frames.button" in the product's file wins over the shared default,
    while the shared "frames.lamp" stays visible). Every getter gives the caller's fallback
    when the key is absent or has the wrong shape.
*/
class ArtManifest
{
public:
    /** Parses UTF-8 JSON (at most size bytes, a zero byte ends it early) and keeps it as the
        newest layer when its top level is an object; anything else is skipped silently. */
    void addLayer (const void* data, int size);

    /** Walks a dotted key path through the layers, newest first; void when none has it. */
    juce::var lookup (const juce::String& path) const;

    juce::Rectangle<float> rect (const juce::String& name, juce::Rectangle<float> fallback) const;
    bool hasRect (const juce::String& name) const;
    int frames (const juce::String& name, int fallback) const;
    juce::String glyphOrder (const juce::String& fallback) const;
    juce::Range<float> knobAngles (juce::Range<float> fallback) const;
    juce::Point<int> designSize (juce::Point<int> fallback) const;

    juce::Array<juce::var> layers;   // parsed root objects, oldest first
};

} // namespace qv
