#include "KitTestSupport.h"

// Broken art of every kind must build, draw and query without crashing, ending in the plain
// drawing or the caller's fallback.

namespace
{

using kittest::colourNear;

juce::MemoryBlock truncated (const juce::MemoryBlock& bytes, size_t keep)
{
    return juce::MemoryBlock (bytes.getData(), juce::jmin (keep, bytes.getSize()));
}

TEST (MalformedArt, EndsInTheFallbacks)
{
    juce::ScopedJuceInitialiser_GUI gui;

    const auto panel = kittest::encodePng (kittest::solidImage (64, 48, juce::Colours::red));

    kittest::ResourceTable table;
    table.add ("panel1x_png", truncated (panel, panel.getSize() / 2));
    table.add ("panel2x_png", truncated (panel, 8));                      // the signature alone
    table.add ("knob_png", truncated (panel, panel.getSize() - 20));      // lost its end
    table.add ("button_png", juce::MemoryBlock ("GIF89a", 6));
    table.add ("glyphs_png", juce::MemoryBlock ("\0\0\0\0\0\0\0\0", 8));
    table.addText ("art_json", "[1, 2, 3]");
    table.addText ("common_json", R"({"frames": {"button": "many"}, "layout": {"logo": "here"},
                                      "glyphs": {"order": 7}, "knob": {"startDegrees": "x", "endDegrees": 10}})");
    table.addText ("common2x_json", "{\"frames\": {");
    table.addText ("art3x_json", "\xff\xfe\xfd");
    for (auto* name : { "___", "_", "x_", "readme", "_2x_png", "\xff\xfe_png", "knob_4x_png", "knob__png" })
        table.add (name, juce::MemoryBlock ("\x89PNG", 4));

    juce::SharedResourcePointer<qv::ArtStoreCache> cache;
    const auto& store = cache->forSource (table.source());
    auto skin = store.makeSkin();

    // Manifest: only the one object parsed; its wrong shapes give the fallbacks or convert.
    EXPECT_EQ (skin.manifest.layers.size(), 1);
    EXPECT_EQ (skin.manifest.frames ("button", 2), 1);
    EXPECT_EQ (skin.manifest.rect ("logo", { 1, 2, 3, 4 }), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_EQ (skin.manifest.glyphOrder ("x"), "7");
    EXPECT_FLOAT_EQ (skin.manifest.knobAngles ({ 0.1f, 0.2f }).getStart(), 0.0f);   // "x" converts to 0

    // Images are there (they have bytes) but none of them draws.
    ASSERT_NE (skin.panel, nullptr);
    ASSERT_NE (skin.knob, nullptr);
    EXPECT_NE (store.find ("knob_4x"), nullptr);
    EXPECT_NE (store.find ("knob_"), nullptr);
    EXPECT_EQ (store.images.size(), 6u);   // panel, knob, button, glyphs, knob_4x, knob_: no other name is art

    auto canvas = kittest::solidImage (100, 100, juce::Colours::black);
    juce::Graphics g (canvas);

    for (float scale : { 1.0f, 2.0f, 3.0f })
    {
        EXPECT_FALSE (skin.panel->draw (g, { 0, 0, 100, 100 }, scale, juce::RectanglePlacement::stretchToFit));
        EXPECT_FALSE (skin.knob->drawRotated (g, { 0, 0, 100, 100 }, scale, 1.0f));
        EXPECT_FALSE (skin.button->drawFrame (g, { 0, 0, 100, 100 }, scale, 0, 2));
    }

    EXPECT_EQ (skin.panel->designSize(), juce::Point<int>());
    EXPECT_EQ (skin.knob->designSize(), juce::Point<int>());
    EXPECT_TRUE (colourNear (canvas, 50, 50, juce::Colours::black, 0));

    // The look-and-feel falls back to its vector dial and plain buttons; text to the font.
    qv::LookAndFeel lf;
    lf.skin = &skin;

    juce::Slider slider;
    lf.drawRotarySlider (g, 0, 0, 100, 100, 0.0f, -2.6f, 2.6f, slider);
    const auto top = kittest::pixelAlong (50.0f, 50.0f, 0.0f, 40.9f);
    EXPECT_TRUE (colourNear (canvas, top.x, top.y, qv::colours::accentSoft));

    juce::TextButton button ("b");
    button.setSize (40, 20);
    auto buttonCanvas = kittest::solidImage (40, 20, juce::Colours::black);
    juce::Graphics bg (buttonCanvas);
    lf.drawButtonBackground (bg, button, {}, false, false);
    EXPECT_TRUE (colourNear (buttonCanvas, 20, 10, qv::colours::panel));

    EXPECT_FLOAT_EQ (qv::drawValueText (g, skin, "1.5", { 0, 0, 60, 20 }, juce::Justification::left,
                                        1.0f, qv::colours::text), 60.0f);
}

} // namespace

namespace
{

TEST (MalformedArt, DamagedPngBytesDecodeToNothingWholeOnesExactly)
{
    // Translucent and opaque pictures, each round-tripped through PNG bytes.
    juce::Image original (juce::Image::ARGB, 37, 23, true, juce::SoftwareImageType());
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            original.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 11), 200, (juce::uint8) (255 - x * 5)));

    juce::Image opaque (juce::Image::RGB, 19, 11, true, juce::SoftwareImageType());
    opaque.clear (opaque.getBounds(), juce::Colour (10, 20, 30));
    opaque.setPixelAt (18, 10, juce::Colours::white);

    for (auto* picture : { &original, &opaque })
    {
        const auto bytes = kittest::encodePng (*picture);

        qv::ArtImage whole;
        whole.addResource (1, bytes.getData(), (int) bytes.getSize());
        const auto& decoded = whole.decode (1);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), picture->getBounds());
        EXPECT_EQ (decoded.hasAlphaChannel(), picture->hasAlphaChannel());

        // Whole bytes decode as JUCE's own loader decodes them (which is safe on valid data).
        const auto reference = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());

        for (int y = 0; y < picture->getHeight(); ++y)
            for (int x = 0; x < picture->getWidth(); ++x)
            {
                ASSERT_TRUE (colourNear (decoded, x, y, reference.getPixelAt (x, y), 1));
                ASSERT_TRUE (colourNear (decoded, x, y, picture->getPixelAt (x, y), 3));
            }

        // Damage never shows a wrong picture: either nothing decodes, or (damage confined to an
        // ancillary chunk or the closing IEND) the intact picture does.
        const auto intactOrNothing = [&] (const juce::Image& image)
        {
            return ! image.isValid() || kittest::sameImages (image, decoded);
        };

        for (size_t keep = 0; keep < bytes.getSize(); keep += 7)
        {
            qv::ArtImage cut;
            cut.addResource (1, bytes.getData(), (int) keep);
            const auto& image = cut.decode (1);

            if (keep + 12 < bytes.getSize())   // short of the 12-byte IEND: pixel data is lost
                EXPECT_FALSE (image.isValid()) << "kept " << keep << " bytes";

            EXPECT_TRUE (intactOrNothing (image)) << "kept " << keep << " bytes";
        }

        for (size_t at = 8; at < bytes.getSize(); at += 5)
        {
            auto damaged = bytes;
            static_cast<char*> (damaged.getData())[at] ^= 0x5a;

            qv::ArtImage image;
            image.addResource (1, damaged.getData(), (int) damaged.getSize());
            EXPECT_TRUE (intactOrNothing (image.decode (1))) << "flipped byte " << at;
        }
    }
}

} // namespace
