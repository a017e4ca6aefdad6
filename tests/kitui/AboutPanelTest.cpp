/*
 * Tests the about panel an editor opens when its logo badge is clicked. The panel is created once
 * and reused, covers the editor above the other children and lays out five fixed-size rows centred
 * in it. It opens the site through a replaceable openAddress callback, hides on Close while still
 * following resizes, and paints a background under a top accent strip. EditorWithBadge builds a
 * TestEditor whose art holds logo_png, so the badge exists, and clicks it by calling onClick
 * directly.
 */
#include "TestEditor.h"

using namespace kittest;

namespace
{
/** An editor whose art has the logo, so that the badge is there to be clicked. */
struct EditorWithBadge
{
    EditorWithBadge()
    {
        art.image ("logo_png", solidImage (24, 24, juce::Colours::blue));
        editor = std::make_unique<TestEditor> (processor, art.source());
        editor->setVisible (true);
    }

    /** The topmost child apart from the resize corner, which always stays on top. */
    juce::Component* topChild()
    {
        // Walks from the last child, the frontmost, skipping always-on-top ones.
        for (int i = editor->getNumChildComponents(); --i >= 0;)
            if (! editor->getChildComponent (i)->isAlwaysOnTop())
                return editor->getChildComponent (i);
        return nullptr;
    }

    void clickBadge() { editor->badge()->onClick(); }

    qv::EditorBase::AboutPanel& panel() { return *editor->about(); }

    // Relies on the panel's children coming in Row order.
    juce::Component& row (int index) { return *panel().getChildComponent (index); }

    TestProcessor processor;
    TestArt art;
    std::unique_ptr<TestEditor> editor;
};

enum Row { titleRow, versionRow, taglineRow, siteRow, closeRow };
} // namespace

TEST (AboutPanel, ComesWithTheFirstClickAndStaysOne)
{
    EditorWithBadge e;
    EXPECT_EQ (e.editor->about(), nullptr);

    e.clickBadge();
    e.clickBadge();

    // Two clicks still leave a single panel.
    ASSERT_EQ (e.editor->countAboutPanels(), 1);
    EXPECT_TRUE (e.panel().isVisible());
    EXPECT_EQ (e.topChild(), &e.panel()) << "on top of badge and controls";
    EXPECT_EQ (e.panel().getBounds(), e.editor->getLocalBounds());
    EXPECT_TRUE (e.panel().isOpaque());
}

TEST (AboutPanel, RowsKeepFixedSizesCentredInTheEditor)
{
    struct Case { int w, h; juce::Point<int> topLeft; int blockWidth; };
    // The block is 138 + 28 = 166 tall and 300 wide, so at 720 × 540 it starts at ((720 - 300) /
    // 2, (540 - 166) / 2) = (210, 187); at 320 wide it narrows to 296, leaving 12 on each side.
    const Case cases[] = {
        { 720, 540, { 210, 187 }, 300 },
        { 1440, 1080, { 570, 457 }, 300 },
        { 320, 540, { 12, 187 }, 296 },
    };

    // Offsets and heights of title, version, tagline, site button and "Close".
    const int offsets[] = { 0, 38, 66, 106, 138 };
    const int heights[] = { 38, 28, 28, 28, 28 };

    for (auto& c : cases)
    {
        EditorWithBadge e;
        e.clickBadge();
        e.panel().setBounds (0, 0, c.w, c.h);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (e.row (i).getBounds(),
                       juce::Rectangle<int> (c.topLeft.x, c.topLeft.y + offsets[i], c.blockWidth, heights[i]))
                << c.w << " x " << c.h << ", row " << i;

        auto label = [&] (int i) { return dynamic_cast<juce::Label*> (&e.row (i)); };
        EXPECT_FLOAT_EQ (label (titleRow)->getFont().getHeight(), 26.0f);
        EXPECT_TRUE (label (titleRow)->getFont().isBold());
        EXPECT_FLOAT_EQ (label (versionRow)->getFont().getHeight(), 13.0f);
        EXPECT_FLOAT_EQ (label (taglineRow)->getFont().getHeight(), 14.0f);
    }
}

TEST (AboutPanel, SaysWhatAndWhoAndWhere)
{
    EditorWithBadge e;
    e.clickBadge();

    auto label = [&] (int i) { return dynamic_cast<juce::Label*> (&e.row (i)); };
    EXPECT_EQ (label (titleRow)->getText(), JucePlugin_Name);
    EXPECT_EQ (label (versionRow)->getText(), juce::String ("Version ") + JucePlugin_VersionString);
    EXPECT_EQ (label (taglineRow)->getText(), "Free, from Quorvel.");
    EXPECT_EQ (label (titleRow)->findColour (juce::Label::textColourId), qv::colours::text);
    EXPECT_EQ (label (versionRow)->findColour (juce::Label::textColourId), qv::colours::textDim);
    EXPECT_EQ (label (taglineRow)->getJustificationType(), juce::Justification::centred);

    const auto domain = juce::URL (JucePlugin_ManufacturerWebsite).getDomain();
    auto* siteButton = dynamic_cast<juce::TextButton*> (&e.row (siteRow));
    ASSERT_NE (siteButton, nullptr);
    EXPECT_FALSE (domain.isEmpty());
    EXPECT_EQ (siteButton->getButtonText(), domain);
    EXPECT_EQ (siteButton->getTitle(), "Open " + domain);

    std::vector<juce::String> opened;
    // Replaced so that no browser opens; the test records the URL the site button passes.
    e.panel().openAddress = [&] (const juce::URL& url) { opened.push_back (url.toString (true)); };
    siteButton->onClick();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], JucePlugin_ManufacturerWebsite);
    EXPECT_TRUE (e.panel().isVisible()) << "the panel stays open";

    // The panel's own look-and-feel has no skin: its buttons never draw art frames.
    auto* kitLook = dynamic_cast<qv::LookAndFeel*> (&e.panel().getLookAndFeel());
    ASSERT_NE (kitLook, nullptr);
    EXPECT_EQ (kitLook->skin, nullptr);
    EXPECT_NE (&e.panel().getLookAndFeel(), &e.editor->getLookAndFeel());
}

TEST (AboutPanel, CloseHidesItAndGivesTheControlsBack)
{
    EditorWithBadge e;
    e.clickBadge();

    const auto knobCentre = e.editor->knob.getBounds().getCentre();
    auto* hit = e.editor->getComponentAt (knobCentre);
    // While shown, the panel covers the whole editor and takes hits at the knob's centre.
    EXPECT_TRUE (hit == &e.panel() || e.panel().isParentOf (hit));

    dynamic_cast<juce::Button&> (e.row (closeRow)).onClick();

    EXPECT_FALSE (e.panel().isVisible());
    EXPECT_EQ (e.editor->countAboutPanels(), 1) << "hidden, not deleted";
    EXPECT_TRUE (e.editor->knob.isParentOf (e.editor->getComponentAt (knobCentre)));
}

TEST (AboutPanel, FollowsResizesWhileHidden)
{
    EditorWithBadge e;
    e.clickBadge();
    dynamic_cast<juce::Button&> (e.row (closeRow)).onClick();

    e.editor->setSize (1440, 1080);
    // Bounds follow the editor while hidden, and the title sits at (570, 457), as in the 1440 ×
    // 1080 layout case.
    EXPECT_EQ (e.panel().getBounds(), juce::Rectangle<int> (0, 0, 1440, 1080));
    EXPECT_FALSE (e.panel().isVisible());
    EXPECT_EQ (e.row (titleRow).getPosition(), juce::Point<int> (570, 457));

    // Something else goes on top in the meantime; the next click brings the panel back over it.
    juce::Component other;
    e.editor->addAndMakeVisible (other);

    e.clickBadge();
    EXPECT_TRUE (e.panel().isVisible());
    EXPECT_EQ (e.topChild(), &e.panel());
    EXPECT_EQ (e.editor->countAboutPanels(), 1);
    e.editor->removeChildComponent (&other);
}

TEST (AboutPanel, PaintsTheBackgroundAndAnAccentStrip)
{
    EditorWithBadge e;
    e.clickBadge();

    juce::Image image (juce::Image::ARGB, 720, 540, true);
    {
        juce::Graphics g (image);
        e.panel().paint (g);
    }

    // The strip spans the width on rows 0 to 2; row 3 is already background.
    EXPECT_EQ (image.getPixelAt (5, 0), qv::colours::accentSoft);
    EXPECT_EQ (image.getPixelAt (715, 2), qv::colours::accentSoft);
    EXPECT_EQ (image.getPixelAt (5, 3), qv::colours::background);

    e.panel().setBounds (0, 0, 100, 2);
    juce::Image low (juce::Image::ARGB, 100, 2, true);
    {
        juce::Graphics g (low);
        e.panel().paint (g);
    }
    EXPECT_EQ (low.getPixelAt (50, 1), qv::colours::accentSoft) << "a panel under 3 pixels is all strip";
}
