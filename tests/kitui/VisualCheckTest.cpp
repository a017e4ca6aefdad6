#include "TestEditor.h"

// Puts a small kit editor on the (virtual) screen at two sizes and keeps pictures of it in
// the build tree (tests/kitui/kitui-shots) for a person to look at. The checks here only
// make sure that the pictures show the parts where they belong.

using namespace kittest;

namespace
{
juce::File shotFolder()
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("kitui-shots");
    folder.createDirectory();
    return folder;
}

void save (const juce::Image& image, const juce::String& name)
{
    auto file = shotFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A screenshot of the whole X screen, when ImageMagick's import is there. */
void grabScreen (const juce::String& name)
{
    juce::ChildProcess import;
    const auto file = shotFolder().getChildFile (name).getFullPathName();

    if (import.start (juce::StringArray { "import", "-window", "root", file }))
        import.waitForProcessToFinish (10000);
}

juce::Image logoPicture (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (qv::colours::accent);
    g.fillEllipse (image.getBounds().toFloat().reduced (size * 0.05f));
    g.setColour (qv::colours::background);
    g.setFont (qv::LookAndFeel::titleFont (size * 0.6f));
    g.drawText ("Q", image.getBounds(), juce::Justification::centred);
    return image;
}
juce::Image panelPicture()
{
    juce::Image image (juce::Image::ARGB, 720, 540, true);
    juce::Graphics g (image);
    g.fillAll (qv::colours::panel);
    g.setColour (qv::colours::outline);
    g.drawRect (image.getBounds(), 4);
    g.setColour (qv::colours::accentSoft);
    g.fillRoundedRectangle (40.0f, 40.0f, 640.0f, 80.0f, 12.0f);
    g.setColour (qv::colours::text);
    g.setFont (qv::LookAndFeel::titleFont (40.0f));
    g.drawText ("PANEL ART", 40, 40, 640, 80, juce::Justification::centred);
    return image;
}

juce::Image backdropTile()
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff3a4a5a));
    g.setColour (juce::Colour (0xff4a5a6a));
    g.fillRect (0, 0, 16, 16);
    g.fillRect (16, 16, 16, 16);
    return image;
}
} // namespace

TEST (VisualCheck, EditorWithKnobOnScreenAtTwoSizes)
{
    TestProcessor processor;
    TestArt art;
    art.image ("logo_png", logoPicture (24));
    art.image ("logo2x_png", logoPicture (48));

    TestEditor editor (processor, art.source());
    editor.addToDesktop (0);
    editor.setTopLeftPosition (0, 0);
    editor.setVisible (true);

    for (auto size : { juce::Point<int> (720, 540), juce::Point<int> (1440, 1080) })
    {
        editor.setSize (size.x, size.y);
        pumpMessages (1500);   // let the X server map, resize and repaint the window

        const auto tag = juce::String (size.x) + "x" + juce::String (size.y);
        const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        save (snapshot, "editor-" + tag + ".png");
        grabScreen ("screen-" + tag + ".png");

        // The knob's dial (accent arc) sits in the middle of the content area, the badge
        // shows its orange disc at the top right, and the strip's rule runs under the title.
        const auto s = editor.getUiScale();
        const auto knob = editor.knob.getBounds();
        int accentPixels = 0;
        for (int y = knob.getY(); y < knob.getBottom(); ++y)
            for (int x = knob.getX(); x < knob.getRight(); ++x)
                accentPixels += snapshot.getPixelAt (x, y) == qv::colours::accent ? 1 : 0;
        EXPECT_GT (accentPixels, 50) << tag;

        const auto badge = editor.badge()->getBounds();
        EXPECT_EQ (badge, juce::Rectangle<int> (juce::roundToInt (684 * s), juce::roundToInt (3 * s),
                                                juce::roundToInt (24 * s), juce::roundToInt (24 * s)));
        EXPECT_EQ (snapshot.getPixelAt (badge.getX() + badge.getWidth() / 5, badge.getCentreY()), qv::colours::accent) << tag;
        EXPECT_EQ (snapshot.getPixelAt (juce::roundToInt (100 * s), juce::roundToInt (30 * s)), qv::colours::outline) << tag;
    }

    // The about panel over the editor, at the large size.
    editor.logoClicked();
    pumpMessages (400);
    save (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "about-1440x1080.png");
    grabScreen ("screen-about-1440x1080.png");

    editor.removeFromDesktop();
}

TEST (VisualCheck, ArtFaceLetterboxedWithBackdropAndVignette)
{
    TestProcessor processor;
    TestArt art;
    art.image ("panel_png", panelPicture());
    art.image ("backdrop_png", backdropTile());
    art.image ("logo_png", logoPicture (44));
    art.json ("art_json", R"({ "layout": { "logo": [670, 490, 44, 44] } })");

    TestEditor editor (processor, art.source());
    editor.addToDesktop (0);
    editor.setTopLeftPosition (0, 0);
    editor.setVisible (true);
    pumpMessages (500);   // mapped first, then resized, as a user would
    editor.setSize (1000, 600);
    pumpMessages (1500);

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    save (snapshot, "art-1000x600.png");
    grabScreen ("screen-art-1000x600.png");

    // Letterbox: backdrop left and right of the design area (darkened towards the corners),
    // the panel inside it, the badge where the layout puts it.
    EXPECT_EQ (editor.getDesignArea(), juce::Rectangle<int> (100, 0, 800, 600));
    EXPECT_EQ (editor.badge()->getBounds(), juce::Rectangle<int> (844, 544, 49, 49));
    const auto corner = snapshot.getPixelAt (0, 0);
    const auto nearCentre = snapshot.getPixelAt (96, 300);
    EXPECT_LT (corner.getBrightness(), nearCentre.getBrightness() + 0.001f);
    EXPECT_EQ (snapshot.getPixelAt (500, 300), qv::colours::panel);

    editor.removeFromDesktop();
}
