/*
 * Draws a short value text from a glyph-strip image, one equal-width cell per character of the
 * manifest's glyph order. Each glyph is scaled to the area's height and keeps its cell's aspect.
 * The body font is used whenever the skin has no glyph art, the text is empty, or the strip, the
 * order or the cell size cannot serve.
 */
namespace qv
{

float drawValueText (juce::Graphics& g, const Skin& skin, const juce::String& text,
                     juce::Rectangle<float> area, juce::Justification justification,
                     float pixelScale, juce::Colour colour)
{
    // The font path reports the area's width as the run's width.
    const auto drawWithFont = [&]
    {
        g.setColour (colour);
        g.setFont (LookAndFeel::bodyFont (area.getHeight()));
        g.drawText (text, area, justification, false);
        return area.getWidth();
    };

    if (! hasArt (skin.glyphs) || text.isEmpty())
        return drawWithFont();

    const auto& strip = skin.glyphs->forScale (pixelScale);

    if (! strip.isValid())
        return drawWithFont();

    const auto order = skin.manifest.glyphOrder ("0123456789.-+ ");

    if (order.isEmpty())
        return drawWithFont();

    // The cells share the width equally: a 280-wide strip with a 14-character order gives 20 px
    // cells.
    const int cellWidth = strip.getWidth() / order.length();

    if (cellWidth <= 0 || strip.getHeight() <= 0)
        return drawWithFont();

    // A 16-high area, a 32-high strip and 20 px cells give 10 px glyphs, so "-3.5" runs 40 px.
    const float glyphWidth = area.getHeight() / (float) strip.getHeight() * (float) cellWidth;
    const float runWidth = glyphWidth * (float) text.length();

    float x = area.getX();

    // Centred takes precedence over right. Left, or no horizontal flag, starts at the area's left
    // edge. A run wider than the area is not clipped.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + (area.getWidth() - runWidth) * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - runWidth;

    // Restores the context's resampling quality when the function returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        auto index = order.indexOfChar (c);

        // Retrying upper case lets lower-case text use upper-case glyphs.
        if (index < 0)
            index = order.indexOfChar (juce::CharacterFunctions::toUpperCase (c));

        // A character the strip lacks leaves a blank cell.
        if (index >= 0)
            g.drawImage (strip.getClippedImage ({ index * cellWidth, 0, cellWidth, strip.getHeight() }),
                         { x, area.getY(), glyphWidth, area.getHeight() },
                         juce::RectanglePlacement::stretchToFit, false);

        // x advances even for a blank cell, so the run's width stays as computed.
        x += glyphWidth;
    }

    return runWidth;
}

} // namespace qv
