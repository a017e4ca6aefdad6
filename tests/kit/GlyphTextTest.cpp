/*
 * Exercises qv::drawValueText, which draws a value string from the skin's glyph strip or falls
 * back to text in qv::LookAndFeel::bodyFont, and returns the width it used. The strip is an image
 * split into equal cells, one per character of the manifest's glyph order, and the fallback
 * applies when the strip can't serve. glyphStrip paints every cell its own colour, so a canvas
 * pixel names the cell drawn there. GlyphSkin owns the bytes, image and skin a test needs, and
 * expectGlyphs checks a drawn run cell by cell.
 */
#include "KitTestSupport.h"

namespace
{

using kittest::colourNear;

const auto canvasColour = juce::Colours::black;

// Red runs from 20 to 220 and green from 220 down to 60 over cells 0..40, so every cell used here
// gets its own colour within byte range.
juce::Colour cellColour (int i)   { return juce::Colour ((juce::uint8) (20 + i * 5), (juce::uint8) (220 - i * 4), 90); }

/** A strip with `cells` cells of `cellWidth` x `height` pixels, each its own colour, plus
    `spare` white columns at the right that belong to no cell. */
juce::Image glyphStrip (int cells, int cellWidth, int height, int spare = 0)
{
    std::vector<juce::Colour> colours;
    for (int i = 0; i < cells; ++i)
        colours.push_back (cellColour (i));

    auto strip = kittest::stripImage (colours, cellWidth, height);
    // The spare columns are white, a colour no cell uses.
    juce::Image withSpare (juce::Image::ARGB, strip.getWidth() + spare, height, true, juce::SoftwareImageType());
    withSpare.clear (withSpare.getBounds(), juce::Colours::white);
    juce::Graphics (withSpare).drawImageAt (strip, 0, 0);
    return withSpare;
}

struct GlyphSkin
{
    // Each block lives on the heap behind a unique_ptr, so growing the vector never moves bytes
    // the image already points at. skin.glyphs is set to the image on every call.
    void addStrip (int factor, const juce::MemoryBlock& bytes)
    {
        blocks.push_back (std::make_unique<juce::MemoryBlock> (bytes));
        image.addResource (factor, blocks.back()->getData(), (int) blocks.back()->getSize());
        skin.glyphs = &image;
    }

    void addStrip (int factor, const juce::Image& strip)   { addStrip (factor, kittest::encodePng (strip)); }
    void order (const std::string& json)                   { skin.manifest.addLayer (json.data(), (int) json.size()); }

    std::vector<std::unique_ptr<juce::MemoryBlock>> blocks;
    qv::ArtImage image;
    qv::Skin skin;
};

/** Checks that glyph k of a run lies at x0 + k * width, `width` pixels wide, filling rows top..bottom. */
void expectGlyphs (const juce::Image& canvas, float x0, int width, int top, int bottom, std::vector<int> cells)
{
    for (size_t k = 0; k < cells.size(); ++k)
    {
        const int left = (int) x0 + (int) k * width;
        SCOPED_TRACE ("glyph " + std::to_string (k) + " at x " + std::to_string (left));

        for (int x = left; x < left + width; ++x)
        {
            const auto expected = cells[k] < 0 ? canvasColour : cellColour (cells[k]);
            // Rows top and bottom - 1 lie inside the glyph while top - 1 and bottom lie just
            // outside, so the glyph must fill the area's height exactly. A cell of -1 expects the
            // canvas colour, meaning a blank cell.
            EXPECT_TRUE (colourNear (canvas, x, (top + bottom) / 2, expected));
            EXPECT_TRUE (colourNear (canvas, x, top, expected));
            EXPECT_TRUE (colourNear (canvas, x, bottom - 1, expected));
            EXPECT_TRUE (colourNear (canvas, x, top - 1, canvasColour));
            EXPECT_TRUE (colourNear (canvas, x, bottom, canvasColour));
        }
    }

    const int right = (int) x0 + (int) cells.size() * width;
    // The check to the left of the run is skipped when x0 is 0, where it would read column -1.
    if (x0 >= 1.0f)
        EXPECT_TRUE (colourNear (canvas, (int) x0 - 1, (top + bottom) / 2, canvasColour));
    EXPECT_TRUE (colourNear (canvas, right, (top + bottom) / 2, canvasColour));
}

TEST (GlyphText, StripRunIsPlacedByTheHorizontalJustification)
{
    // 200 x 40 with the 14-character fallback order: cells 14 wide, the last 4 columns unused.
    GlyphSkin s;
    s.addStrip (1, glyphStrip (14, 14, 40, 4));

    struct Case { juce::Justification justification; float x0; };
    const Case cases[] = {
        { juce::Justification::centred,      46.0f },
        { juce::Justification::centredTop,   46.0f },
        { juce::Justification::right,        82.0f },
        { juce::Justification::bottomRight,  82.0f },
        { juce::Justification::left,         10.0f },
        { juce::Justification::bottomLeft,   10.0f },   // vertical flags don't move glyphs
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.justification.getFlags());
        auto canvas = kittest::solidImage (130, 60, canvasColour);
        juce::Graphics g (canvas);

        // The strip is 40 pixels high for a 20-pixel area, so each 14-wide cell becomes 7 wide and
        // "12.5" takes 4 x 7 = 28. Centred: 10 + (100 - 28) / 2 = 46; right: 110 - 28 = 82; left:
        // 10. Cells 1, 2, 10 and 5 show that "." follows the ten digits in the fallback order.
        const float width = qv::drawValueText (g, s.skin, "12.5", { 10, 20, 100, 20 }, c.justification,
                                               1.0f, juce::Colours::hotpink);
        EXPECT_FLOAT_EQ (width, 28.0f);
        expectGlyphs (canvas, c.x0, 7, 20, 40, { 1, 2, 10, 5 });
    }
}

TEST (GlyphText, PixelScaleChoosesTheStripResolution)
{
    GlyphSkin s;
    s.addStrip (1, kittest::solidImage (140, 40, juce::Colours::red));
    // At pixel scale 2, the 2x strip's 28 x 80 cells count as 14 x 40, giving the same 7-wide
    // glyphs as at scale 1. The 1x strip is solid red, so choosing it would fail the colour
    // checks.
    s.addStrip (2, glyphStrip (14, 28, 80));

    auto canvas = kittest::solidImage (130, 60, canvasColour);
    juce::Graphics g (canvas);
    EXPECT_FLOAT_EQ (qv::drawValueText (g, s.skin, "12.5", { 10, 20, 100, 20 }, juce::Justification::centred,
                                        2.0f, juce::Colours::hotpink), 28.0f);
    expectGlyphs (canvas, 46.0f, 7, 20, 40, { 1, 2, 10, 5 });
}

TEST (GlyphText, MissingCharactersTryUpperCaseThenLeaveABlankCell)
{
    // The shared order: digits, signs, a space and the capitals (41 cells of 4 x 8).
    GlyphSkin s;
    s.addStrip (1, glyphStrip (41, 4, 8));
    s.order (R"({"glyphs": {"order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"}})");

    auto canvas = kittest::solidImage (80, 30, canvasColour);
    juce::Graphics g (canvas);

    // gw = 16 / 8 x 4 = 8: "a" from "A" (cell 15), "#" blank, "B" (cell 16), "é" blank ("É" isn't there), "1".
    const float width = qv::drawValueText (g, s.skin, juce::String::fromUTF8 ("a#B\xc3\xa9" "1"), { 0, 10, 80, 16 },
                                           juce::Justification::left, 1.0f, juce::Colours::hotpink);
    // Five characters at 8 pixels each give 40, blank cells included.
    EXPECT_FLOAT_EQ (width, 40.0f);
    expectGlyphs (canvas, 0.0f, 8, 10, 26, { 15, -1, 16, -1, 1 });
}

TEST (GlyphText, RepeatedCharactersUseTheFirstCell)
{
    GlyphSkin s;
    s.addStrip (1, glyphStrip (4, 5, 10));
    // '1' sits at cells 0 and 3 and is drawn from cell 0; '3' is cell 2.
    s.order (R"({"glyphs": {"order": "1231"}})");

    auto canvas = kittest::solidImage (40, 20, canvasColour);
    juce::Graphics g (canvas);
    qv::drawValueText (g, s.skin, "13", { 0, 5, 40, 10 }, juce::Justification::left, 1.0f, juce::Colours::hotpink);
    expectGlyphs (canvas, 0.0f, 5, 5, 15, { 0, 2 });
}

TEST (GlyphText, FontPathWheneverTheStripCannotServe)
{
    const juce::Rectangle<float> area (8, 10, 110, 24);
    const auto colour = juce::Colours::yellow;

    // The reference is plain JUCE text in the body font at the area's 24-pixel height with the
    // same justification. An exact match therefore shows that each skin below fell back to font
    // text.
    auto reference = kittest::solidImage (130, 50, canvasColour);
    {
        juce::Graphics g (reference);
        g.setColour (colour);
        g.setFont (qv::LookAndFeel::bodyFont (24.0f));
        g.drawText ("12.5 dB", area, juce::Justification::centredRight, false);
    }

    GlyphSkin noStrip, narrow, broken, emptyOrder;
    narrow.addStrip (1, glyphStrip (1, 10, 10));               // 10 px for 14 characters: cells 0 wide
    broken.addStrip (1, juce::MemoryBlock ("\x89PNG\r\n", 6));
    // This skin has fourteen good cells but an empty order, so no character has a cell.
    emptyOrder.addStrip (1, glyphStrip (14, 4, 4));
    emptyOrder.order (R"({"glyphs": {"order": ""}})");

    for (auto* s : { &noStrip, &narrow, &broken, &emptyOrder })
    {
        auto canvas = kittest::solidImage (130, 50, canvasColour);
        juce::Graphics g (canvas);

        // On the font path, the returned width is the full area width, 110.
        EXPECT_FLOAT_EQ (qv::drawValueText (g, s->skin, "12.5 dB", area, juce::Justification::centredRight, 1.0f, colour),
                         110.0f);
        EXPECT_TRUE (kittest::sameImages (canvas, reference));
    }

    // An empty text draws nothing, strip or not.
    GlyphSkin working;
    working.addStrip (1, glyphStrip (14, 4, 4));

    for (auto* s : { &noStrip, &working })
    {
        auto canvas = kittest::solidImage (130, 50, canvasColour);
        juce::Graphics g (canvas);
        // Empty text also returns the area width, whether or not a usable strip is present.
        EXPECT_FLOAT_EQ (qv::drawValueText (g, s->skin, {}, area, juce::Justification::centred, 1.0f, colour), 110.0f);
        EXPECT_TRUE (kittest::sameImages (canvas, kittest::solidImage (130, 50, canvasColour)));
    }
}

} // namespace
