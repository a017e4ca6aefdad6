#pragma once

namespace qv
{

/** Draws a short text on a control: from the skin's glyph strip when it can serve (glyphs
    scaled to the area's height, placed by the horizontal justification), otherwise with the
    body font at the area's height in the given colour. Returns the run's width (the area's
    width on the font path).
*/
float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text,
                     juce::Rectangle<float> area, juce::Justification justification,
                     float pixelScale, juce::Colour colour);

} // namespace qv
