#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace pelloran
{

/** Where the card figure and the pull tab of the street face stand, in design pixels.

    Every value comes from the art's "layout." entries, read again through the lookup on
    each call, so the geometry holds no state of its own. A rectangle entry is
    [x, y, w, h], a point [x, y, 0, 0] and a number [0, value, 0, 0]; an absent entry
    reads as the empty rectangle, which degrades the face instead of breaking it.
*/
class StreetGeometry
{
public:
    /** Gives the layout entry under a key (without the "layout." prefix); empty when absent. */
    using Lookup = std::function<juce::Rectangle<float> (const juce::String& key)>;

    explicit StreetGeometry (Lookup layoutEntry);

    juce::Rectangle<float> rect (const juce::String& key) const;
    juce::Point<float> point (const juce::String& key) const;
    float number (const juce::String& key) const;

    /** Page mode (tab scaled toward the vanishing point) rather than slot mode. */
    bool tabInPage() const;

    juce::AffineTransform cardTransform (float pos, float angleDegrees) const;
    juce::Rectangle<float> cardDesign (float pos, float angleDegrees) const;

    juce::AffineTransform tabTransform (float pos) const;
    juce::Path tabShownSide() const;
    juce::Rectangle<float> tabDesign (float pos) const;

    /** Every box the animation can touch at this distance: the card swayed both ways and the tab. */
    juce::Rectangle<float> movingDesign (float pos) const;

    /** Slot mode's shown side spans the whole design page below the slot. */
    static constexpr float slotPageWidth = 720.0f;
    static constexpr float slotPageHeight = 540.0f;

private:
    Lookup layoutEntry;
};

/** Design pixels to editor pixels: scaled by the UI scale, then moved to the design area's corner. */
juce::AffineTransform designToScreen (juce::Rectangle<int> designArea, float uiScale);

/** The smallest whole-pixel rectangle around a design rectangle once it is on the screen. */
juce::Rectangle<int> screenArea (juce::Rectangle<float> design, const juce::AffineTransform& toScreen);

} // namespace pelloran
