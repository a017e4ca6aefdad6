/*
 * Tests the editor base, driven through a test editor on a 720 x 540 design. The design is fitted
 * into any window with one uniform scale and centred. The content area, logo badge and placed
 * rectangles come from an optional art layout, with half-even rounding and clamping to the int
 * range. Both faces are painted: a plain header with a rule, or art with a tiled backdrop, an
 * optional vignette, a panel at the right resolution and lettering. Also covered are the badge's
 * states, the look-and-feel being detached before the editor's members go, and an art store shared
 * while any editor is open.
 */
#include "TestEditor.h"

#include <climits>

using namespace kittest;
using Op = RecordingRenderer::Op;

namespace
{
// Solid, distinct colours let a test tell which picture was drawn from a single pixel.
const auto red   = juce::Colour (0xffff0000);
const auto green = juce::Colour (0xff00ff00);
const auto blue  = juce::Colour (0xff0000ff);

struct ArtCase
{
    // Fields initialise in this order, so { false, true } means logo only and { true } means panel
    // only.
    bool panel = false, logo = false, backdrop = false, lettering = false;
    juce::String layout;   // JSON members of "layout"
};

void fill (TestArt& art, const ArtCase& c)
{
    // The panel comes in two sizes with different colours, so a test can see which resolution was
    // drawn.
    if (c.panel)
    {
        art.image ("panel_png", solidImage (72, 54, red));
        art.image ("panel2x_png", solidImage (144, 108, green));
    }
    if (c.logo)      art.image ("logo_png", solidImage (24, 24, blue));
    if (c.backdrop)  art.image ("backdrop_png", solidImage (16, 16, juce::Colours::grey));
    if (c.lettering) art.image ("lettering_png", solidImage (72, 54, juce::Colours::white));
    // The layout text is inserted as the members of a "layout" object in the art JSON.
    if (c.layout.isNotEmpty())
        art.json ("art_json", "{ \"layout\": { " + c.layout + " } }");
}

// Picks out rectangle fills drawn with a gradient, which the art face uses only for the vignette.
std::vector<Op> gradientFills (const RecordingRenderer& r)
{
    std::vector<Op> result;
    for (auto& op : r.ops)
        if (op.kind == Op::rect && op.fill.isGradient())
            result.push_back (op);
    return result;
}

juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // Paints the component and all its children into a cleared image of the same size.
    c.paintEntireComponent (g, true);
    return image;
}
} // namespace

//==============================================================================
TEST (EditorBase, FitsTheDesignIntoEveryWindowSize)
{
    struct Case { int w, h; juce::Rectangle<int> area; float scale; };
    // The scale is min(w / 720, h / 540) and the fitted area is centred. At 1000 x 600 that is 600
    // / 540 = 1.111, giving 800 x 600 at x = 100. At 800 x 541 the area is 721 wide and the scale
    // is read back from that width, giving 721 / 720.
    const Case cases[] = {
        { 720, 540,  { 0, 0, 720, 540 },    1.0f },
        { 1000, 600, { 100, 0, 800, 600 },  800.0f / 720.0f },
        { 730, 540,  { 5, 0, 720, 540 },    1.0f },
        { 720, 700,  { 0, 80, 720, 540 },   1.0f },
        { 1440, 1080, { 0, 0, 1440, 1080 }, 2.0f },
        // Each half truncates on its own: 400 - 360, not (800 - 721) / 2.
        { 800, 541,  { 40, 0, 721, 541 },   721.0f / 720.0f },
    };

    TestProcessor processor;
    TestEditor editor (processor);

    for (auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        EXPECT_EQ (editor.getDesignArea(), c.area) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ (editor.getUiScale(), c.scale) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ (editor.getSkin().scale, c.scale) << "the skin follows every resize";
    }
}

TEST (EditorBase, ContentAreaAndBadgeFollowTheArt)
{
    struct Case
    {
        const char* what;
        ArtCase art;
        int w, h;
        juce::Rectangle<int> content, badge;
        bool badgeVisible;
    };

    // Sizes are scaled from the design and offset by the area's origin. At 1000 x 600 the badge is
    // 24 * 1.111 = 26.7, so 27, at 100 + 684 * 1.111 = 860. The logo entry 670, 490, 44 becomes
    // 844, 544, 49. The panel moves the default content top from 42 to 30.
    const Case cases[] = {
        { "no art, design size", {}, 720, 540, { 12, 42, 696, 486 }, {}, false },
        { "logo only", { false, true }, 1000, 600, { 113, 46, 774, 541 }, { 860, 3, 27, 27 }, true },
        { "logo only, double size", { false, true }, 1440, 1080, { 24, 84, 1392, 972 }, { 1368, 6, 48, 48 }, true },
        { "panel without layout", { true, true }, 1000, 600, { 113, 33, 773, 553 }, { 860, 3, 27, 27 }, true },
        { "panel and logo entry", { true, true, false, false, "\"logo\": [670, 490, 44, 44]" },
          1000, 600, { 113, 33, 773, 553 }, { 844, 544, 49, 49 }, true },
        // A "content" entry alone switches the content to the art layout, the badge stays put.
        { "content entry without panel", { false, true, false, false, "\"content\": [20, 40, 100, 50], \"logo\": [670, 490, 44, 44]" },
          1000, 600, { 122, 44, 111, 56 }, { 860, 3, 27, 27 }, true },
        { "short entries count as absent", { true, true, false, false, "\"content\": [1, 2, 3], \"logo\": [1, 2, 3]" },
          720, 540, { 12, 30, 696, 498 }, { 684, 3, 24, 24 }, true },
    };

    for (auto& c : cases)
    {
        TestProcessor processor;
        TestArt art;
        fill (art, c.art);
        TestEditor editor (processor, art.source());
        editor.setSize (c.w, c.h);

        EXPECT_EQ (editor.getContentArea(), c.content) << c.what;
        // lastContent records what the editor passed to layoutContent, which must be the same
        // area.
        EXPECT_EQ (editor.lastContent, c.content) << c.what << ": layoutContent gets the content area";
        EXPECT_EQ (editor.badge()->isVisible(), c.badgeVisible) << c.what;

        if (c.badgeVisible)
            EXPECT_EQ (editor.badge()->getBounds(), c.badge) << c.what;
    }
}

TEST (EditorBase, PlaceRoundsEachValueOnItsOwn)
{
    TestProcessor processor;
    TestArt art;
    art.json ("art_json", R"({ "layout": { "thing": [10.5, 11.5, 2.5, 3.5] } })");
    TestEditor editor (processor, art.source());

    // 10.5 goes to 10, 11.5 to 12, 2.5 to 2 and 3.5 to 4, and a missing key returns the fallback
    // rectangle unchanged.
    EXPECT_EQ (editor.place ("thing", {}), juce::Rectangle<int> (10, 12, 2, 4)) << "halves go to the even neighbour";
    EXPECT_EQ (editor.place ("missing", { 1.0f, 2.0f, 3.0f, 4.0f }), juce::Rectangle<int> (1, 2, 3, 4));

    editor.setSize (1000, 600);
    // x: 100 + round (11.6667), width round (2.7778): the right edge is not rounded from x + width.
    EXPECT_EQ (editor.place ("thing", {}), juce::Rectangle<int> (112, 13, 3, 4));
}

TEST (EditorBase, PlaceKeepsHugeLayoutNumbersWithinTheIntRange)
{
    TestProcessor processor;
    TestArt art;
    art.json ("art_json", R"({ "layout": { "far": [1e12, -1e12, 1e12, -1e12], "edge": [2147483520, -2147483648, 3e9, 0.5],
                                           "content": [-1e12, -1e12, 1e12, 1e12] } })");
    TestEditor editor (processor, art.source());

    struct Case { int w, h; const char* name; juce::Rectangle<int> placed; };
    // Each scaled value is clamped to the int range, and the origin is then added without
    // overflow: INT_MIN plus 100 gives INT_MIN + 100, while INT_MAX stays INT_MAX. In "edge", 3e9
    // clamps to INT_MAX and 0.5 rounds to 0.
    const Case cases[] = {
        { 720, 540,  "far",     { INT_MAX, INT_MIN, INT_MAX, INT_MIN } },
        // The origin (100, 0) is added without wrapping round.
        { 1000, 600, "far",     { INT_MAX, INT_MIN, INT_MAX, INT_MIN } },
        { 720, 540,  "edge",    { 2147483520, INT_MIN, INT_MAX, 0 } },
        { 1000, 600, "content", { INT_MIN + 100, INT_MIN, INT_MAX, INT_MAX } },
    };

    for (auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        EXPECT_EQ (editor.place (c.name, {}), c.placed) << c.name << " at " << c.w << " x " << c.h;
    }

    // The clamped content entry from the last resize is what layoutContent received.
    EXPECT_EQ (editor.lastContent, juce::Rectangle<int> (INT_MIN + 100, INT_MIN, INT_MAX, INT_MAX));
    // NaN rounds to 0 instead of to an undefined integer.
    EXPECT_EQ (qv::roundHalfEven (std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST (EditorBase, BadgeNeedsLogoArtThroughEveryResize)
{
    TestProcessor processor;
    TestArt art;
    fill (art, { true });

    TestEditor withoutLogo (processor, art.source());

    // Panel art without a logo keeps the badge hidden at every size.
    for (auto size : { juce::Point<int> (1000, 600), { 720, 540 }, { 1440, 1080 } })
    {
        withoutLogo.setSize (size.x, size.y);
        EXPECT_FALSE (withoutLogo.badge()->isVisible());
    }

    TestArt logoArt;
    fill (logoArt, { false, true });
    // The final argument stops the constructor from sizing, so nothing is laid out until
    // setDefaultSize.
    TestEditor unsized (processor, logoArt.source(), 720, 540, false);
    EXPECT_FALSE (unsized.badge()->isVisible()) << "hidden until the first resize";
    EXPECT_EQ (unsized.getBounds(), juce::Rectangle<int>()) << "the constructor does not size";
    EXPECT_EQ (unsized.layouts, 0);

    unsized.setDefaultSize();
    // The first sizing lays out exactly once and shows the badge with its title and name set.
    EXPECT_TRUE (unsized.badge()->isVisible());
    EXPECT_EQ (unsized.badge()->getTitle(), "Quorvel");
    EXPECT_EQ (unsized.badge()->getName(), "Quorvel");
    EXPECT_EQ (unsized.layouts, 1);
}

TEST (EditorBase, DefaultSizeIsTheDesignSizeWithinLimits)
{
    TestProcessor processor;
    TestEditor editor (processor);

    // The default size is the design size, which is also the minimum, and the window can grow to
    // 6000 in each direction.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 720, 540));
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 720);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 540);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 6000);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 6000);
    EXPECT_TRUE (editor.isOpaque());
    // The editor installs the kit look-and-feel on itself.
    EXPECT_NE (dynamic_cast<qv::LookAndFeel*> (&editor.getLookAndFeel()), nullptr);
}

//==============================================================================
namespace
{
/** Extent of the pixels in a row band that differ from the background. */
struct Ink { int left = INT_MAX, right = -1; };

Ink inkIn (const juce::Image& image, juce::Rectangle<int> band)
{
    Ink ink;
    // Scans every pixel in the band and keeps the outermost columns that differ from the
    // background.
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x)
            if (image.getPixelAt (x, y) != qv::colours::background)
            {
                ink.left = juce::jmin (ink.left, x);
                ink.right = juce::jmax (ink.right, x);
            }
    return ink;
}
} // namespace

TEST (EditorBase, PlainFaceWithoutBadge)
{
    TestProcessor processor;
    TestEditor editor (processor);
    // The knob is hidden, so only the face and header remain in the snapshot.
    editor.knob.setVisible (false);

    const auto image = snapshot (editor);

    // Name at the left and version at the right of (12, 0, 696, 30).
    const auto ink = inkIn (image, { 0, 0, 720, 30 });
    EXPECT_GE (ink.left, 12);
    EXPECT_LE (ink.left, 15);
    EXPECT_LE (ink.right, 707);
    EXPECT_GE (ink.right, 703);

    // The rule runs at y = 30 from x = 12 up to 708.
    EXPECT_EQ (image.getPixelAt (12, 30), qv::colours::outline);
    EXPECT_EQ (image.getPixelAt (707, 30), qv::colours::outline);
    EXPECT_EQ (image.getPixelAt (11, 30), qv::colours::background);
    EXPECT_EQ (image.getPixelAt (708, 30), qv::colours::background);
    EXPECT_EQ (image.getPixelAt (300, 31), qv::colours::background);

    // Below the strip only the background (the knob is hidden; the resize corner sits bottom right).
    EXPECT_EQ (inkIn (image, { 0, 31, 700, 490 }).right, -1);
}

TEST (EditorBase, PlainFaceStopsShortOfTheBadge)
{
    TestProcessor processor;
    TestArt art;
    fill (art, { false, true });
    TestEditor editor (processor, art.source());
    editor.knob.setVisible (false);
    // With the logo art, the badge takes the header's right end at the design scale.
    ASSERT_EQ (editor.badge()->getBounds(), juce::Rectangle<int> (684, 3, 24, 24));

    const auto image = snapshot (editor);
    const auto ink = inkIn (image, { 0, 0, 684, 30 });

    // The version and the rule stop 6 pixels before the badge at x = 684, so the rule's last pixel
    // is 677.
    EXPECT_LE (ink.right, 677) << "the version ends 6 pixels before the badge";
    EXPECT_GE (ink.right, 673);
    EXPECT_EQ (image.getPixelAt (677, 30), qv::colours::outline);
    EXPECT_EQ (image.getPixelAt (678, 30), qv::colours::background);
    // The pixel at 696, 15 lies inside the badge, so it must show the logo's blue.
    EXPECT_EQ (image.getPixelAt (696, 15), blue) << "the badge draws the logo art";
}

TEST (EditorBase, PlainFaceScalesWithTheWindow)
{
    TestProcessor processor;
    TestEditor editor (processor);
    editor.knob.setVisible (false);
    // At twice the design size the margins, header height and rule all double: 24, 60 and 1415.
    editor.setSize (1440, 1080);

    const auto image = snapshot (editor);
    const auto ink = inkIn (image, { 0, 0, 1440, 60 });

    EXPECT_GE (ink.left, 24);
    EXPECT_LE (ink.left, 28);
    EXPECT_LE (ink.right, 1415);
    EXPECT_EQ (image.getPixelAt (24, 60), qv::colours::outline);
    EXPECT_EQ (image.getPixelAt (1415, 60), qv::colours::outline);
    EXPECT_EQ (image.getPixelAt (1416, 60), qv::colours::background);

    // Title 16 and version 12 design pixels high: the name's ink is about twice the version's.
    const auto nameRows = [&]
    {
        int top = INT_MAX, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 24; x < 300; ++x)
                if (image.getPixelAt (x, y) != qv::colours::background)
                    top = juce::jmin (top, y), bottom = juce::jmax (bottom, y);
        return bottom - top + 1;
    }();
    EXPECT_GE (nameRows, 20);
    EXPECT_LE (nameRows, 34);
}

//==============================================================================
TEST (EditorBase, ArtFaceTilesTheBackdropAndDarkensOnlyWideMargins)
{
    struct Case { int w, h; bool vignette; float clearUpTo; };
    // A vignette is drawn only when the window's half-diagonal rb exceeds 1.02 times the fitted
    // design's half-diagonal rd. At 1000 x 600, rd = 500 and rb = 583.1, so the clear part ends at
    // 500 / 583.1 = 0.8575. At 720 x 540 both are 450, so no vignette is drawn.
    const Case cases[] = {
        { 720, 540, false, 0.0f },
        { 1000, 600, true, 0.857493f },
        { 730, 540, false, 0.0f },   // rd x 1.02 = 459 is above rb (about 454.0)
        { 720, 700, true, 450.0f / (0.5f * std::hypot (720.0f, 700.0f)) },
    };

    TestProcessor processor;
    TestArt art;
    fill (art, { true, false, true, true });
    TestEditor editor (processor, art.source());
    editor.knob.setVisible (false);

    for (auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        Recording rec (editor);
        const auto& ops = rec.renderer->ops;

        // Background, tiled backdrop over everything from the origin.
        ASSERT_GE (ops.size(), 3u);
        // The background fill comes first, then the backdrop tiled from the window origin,
        // unscaled, over the whole window.
        EXPECT_EQ (ops[0].fill.colour, qv::colours::background);
        EXPECT_TRUE (ops[1].fill.isTiledImage());
        EXPECT_TRUE (ops[1].fill.transform.isIdentity());
        EXPECT_TRUE (rectNear (ops[1].area, { 0.0f, 0.0f, (float) c.w, (float) c.h }));

        const auto gradients = gradientFills (*rec.renderer);
        ASSERT_EQ (gradients.size(), c.vignette ? 1u : 0u) << c.w << " x " << c.h;

        if (c.vignette)
        {
            const auto& gradient = *gradients[0].fill.gradient;
            const auto rb = 0.5f * std::hypot ((float) c.w, (float) c.h);
            EXPECT_TRUE (gradient.isRadial);
            EXPECT_EQ (gradient.point1, juce::Point<float> (0.5f * c.w, 0.5f * c.h));
            // The radial gradient is centred on the window and has radius rb, stays transparent up
            // to rd / rb, and darkens to black at alpha 0x4d at the edge.
            EXPECT_NEAR (gradient.point2.y - gradient.point1.y, rb, 0.001f);
            ASSERT_EQ (gradient.getNumColours(), 3);
            EXPECT_NEAR (gradient.getColourPosition (1), c.clearUpTo, 0.0001);
            EXPECT_EQ (gradient.getColour (0), juce::Colours::transparentBlack);
            EXPECT_EQ (gradient.getColour (1), juce::Colours::transparentBlack);
            EXPECT_EQ (gradient.getColour (2), juce::Colours::black.withAlpha ((juce::uint8) 0x4d));
            EXPECT_TRUE (rectNear (gradients[0].area, { 0.0f, 0.0f, (float) c.w, (float) c.h }));
        }

        // Panel, then lettering, each stretched over the design area.
        const auto images = rec.renderer->ofKind (Op::image);
        ASSERT_EQ (images.size(), 2u);
        EXPECT_TRUE (rectNear (images[0].area, editor.getDesignArea().toFloat()));
        EXPECT_TRUE (rectNear (images[1].area, editor.getDesignArea().toFloat()));
        // The lettering draws after the panel, so it lies on top.
        EXPECT_EQ (images[1].picture.getPixelAt (1, 1), juce::Colours::white);
    }
}

TEST (EditorBase, ArtFacePicksTheResolutionForTheScreen)
{
    TestProcessor processor;
    TestArt art;
    fill (art, { true });
    TestEditor editor (processor, art.source());

    // Records at the given physical screen scale and returns the centre colour of the first
    // picture drawn.
    const auto panelColour = [&] (float physicalScale)
    {
        Recording rec (editor, physicalScale);
        const auto images = rec.renderer->ofKind (Op::image);
        return images.empty() ? juce::Colour() : centreColour (images[0].picture);
    };

    EXPECT_EQ (panelColour (1.0f), red);
    EXPECT_EQ (panelColour (2.0f), green);

    editor.setSize (1440, 1080);
    // The resolution follows the UI scale times the screen scale, so a 2x UI on a 1x screen needs
    // the 144 x 108 picture.
    EXPECT_EQ (panelColour (1.0f), green) << "UI scale 2 on a 1x screen needs the 2x picture";
}

//==============================================================================
TEST (EditorBase, BadgePaintsTheLogoPressedHoveredOrNotAtAll)
{
    TestArt art;
    fill (art, { false, true });
    const qv::ArtStore store (art.source());
    // The badge reads the logo through a skin made from a store of the art.
    const auto skin = store.makeSkin();

    qv::EditorBase::LogoBadge badge;
    badge.setBounds (0, 0, 24, 24);

    const auto paint = [&] (bool highlighted, bool down)
    {
        juce::Image target (juce::Image::ARGB, 30, 30, true);
        RecordingRenderer renderer (target);
        juce::Graphics g (renderer);
        badge.paintButton (g, highlighted, down);
        return renderer.ops;
    };

    EXPECT_TRUE (paint (true, true).empty()) << "no skin: nothing";

    badge.skin = &skin;
    auto ops = paint (false, false);
    ASSERT_EQ (ops.size(), 1u);
    EXPECT_TRUE (rectNear (ops[0].area, { 0.0f, 0.0f, 24.0f, 24.0f }));

    ops = paint (false, true);
    ASSERT_EQ (ops.size(), 1u);
    // Pressed, the logo shrinks by 4% of 24 on each side: 0.96 inset and 22.08 across.
    EXPECT_TRUE (rectNear (ops[0].area, { 0.96f, 0.96f, 22.08f, 22.08f }));

    ops = paint (true, false);
    ASSERT_EQ (ops.size(), 2u);
    EXPECT_EQ (ops[1].kind, Op::path);
    // Hover adds a white veil at 8% alpha over the badge, after the logo.
    EXPECT_EQ (ops[1].fill.colour, juce::Colours::white.withAlpha (0.08f));
    EXPECT_TRUE (rectNear (ops[1].area, { 0.0f, 0.0f, 24.0f, 24.0f }));

    EXPECT_EQ (paint (true, true).size(), 1u) << "no hover veil while pressed";
}

//==============================================================================
namespace
{
/** Sees whether the editor's look-and-feel is taken away while the editor's own children
    (the badge) still exist. */
struct LookAndFeelProbe : juce::Component
{
    void lookAndFeelChanged() override
    {
        // Counts only while inside a parent: the look-and-feel has stopped being the kit's and the
        // badge is still one of the parent's children.
        if (auto* parent = getParentComponent())
        {
            const auto kitLookAndFeel = dynamic_cast<qv::LookAndFeel*> (&getLookAndFeel()) != nullptr;
            int badges = 0;
            for (auto* c : parent->getChildren())
                badges += dynamic_cast<qv::EditorBase::LogoBadge*> (c) != nullptr ? 1 : 0;

            if (! kitLookAndFeel && badges == 1)
                ++detachedWhileMembersLived;
        }
    }

    int detachedWhileMembersLived = 0;
};
} // namespace

TEST (EditorBase, DetachesItsLookAndFeelBeforeItsMembersGo)
{
    TestProcessor processor;
    LookAndFeelProbe probe;

    {
        TestArt art;
        fill (art, { true, true });
        TestEditor editor (processor, art.source());
        editor.addAndMakeVisible (probe);
        EXPECT_NE (dynamic_cast<qv::LookAndFeel*> (&probe.getLookAndFeel()), nullptr);
        // The logo click runs before teardown, while the editor still exists.
        editor.logoClicked();
    }

    // Leaving the scope destroys the editor, which must swap out its look-and-feel exactly once
    // while the badge still exists, and then drop the probe from its children.
    EXPECT_EQ (probe.detachedWhileMembersLived, 1);
    EXPECT_EQ (probe.getParentComponent(), nullptr);
}

TEST (EditorBase, EditorsShareOneStoreAndRebuildItAfterTheLast)
{
    TestProcessor processor;
    TestArt art;
    fill (art, { true, true });

    {
        TestEditor a (processor, art.source());
        // lookups counts reads from the art source, so it shows when the store is built.
        const auto afterFirst = art.lookups;
        EXPECT_GT (afterFirst, 0);

        TestEditor b (processor, art.source());
        EXPECT_EQ (art.lookups, afterFirst) << "the second editor finds the finished store";
        EXPECT_EQ (a.getSkin().store, b.getSkin().store);

        b.setSize (1000, 600);
        // b's resize changes only b's skin scale, even though both skins point at the same store.
        EXPECT_FLOAT_EQ (a.getSkin().scale, 1.0f) << "each editor has its own skin";
    }

    const auto beforeReopen = art.lookups;
    TestEditor c (processor, art.source());
    // Once the last editor has gone, a new editor rebuilds the store and reads the art again.
    EXPECT_GT (art.lookups, beforeReopen) << "the cache went with the last editor";
}
