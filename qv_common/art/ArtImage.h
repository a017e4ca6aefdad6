#pragma once

namespace qv
{

/** One art name's picture at up to three resolutions (1x, 2x, 3x of its design size).
    The encoded bytes stay in the resource table; each resolution is decoded the first time
    it is drawn (or measured) and then kept. Drawing reports whether anything was drawn so
    that callers can fall back to vector drawing.
*/
class ArtImage
{
public:
    struct Slot
    {
        const void* data = nullptr;   // inside the resource table; null when absent
        int size = 0;
        mutable juce::Image image;    // decoded lazily by const operations
    };

    /** Called only while the store is built; a later resource of the same factor replaces an earlier one. */
    void addResource (int factor, const void* bytes, int size);

    /** The slot's picture, decoded on first use; stays invalid (and is retried) when the bytes don't decode. */
    const juce::Image& decode (int factor) const;

    /** The picture of the resolution that suits a pixel scale, or another present one. */
    const juce::Image& forScale (float pixelScale) const;

    /** Size in design pixels: the highest resolution's size divided by its factor; (0, 0) when unusable. */
    juce::Point<int> designSize() const;

    bool draw (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
               juce::RectanglePlacement placement) const;

    /** Draws frame `frameIndex` of a horizontal film strip of `frameCount` equal frames, stretched into area. */
    bool drawFrame (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale,
                    int frameIndex, int frameCount) const;

    /** Draws the picture scaled to the area's width and turned clockwise by angle (radians)
        about the area's centre; its height follows in proportion and may overhang the area. */
    bool drawRotated (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, float angle) const;

    /** The null image handed out when there is nothing to draw; lives for the whole run. */
    static const juce::Image& emptyImage();

    Slot slots[3];      // factors 1, 2 and 3
    int maxScale = 0;   // highest factor with data; 0 when none
};

} // namespace qv
