/*
 * Checks the three readout widgets (Lamp, Lane and DevReadout) by painting each one into a
 * Recording and looking at the recorded operations of one kind: paths, rects or images, each with
 * its area and fill colour. Lamp draws a vector disc or a frame picked from a lamp strip in the
 * skin. Lane draws a bar and up to several vertical marks inside a box, or over a skin's panel or
 * bezel. RepaintCounter counts the repaints that state changes cause, and Recording captures one
 * paint of the component in its current state, so each check follows the setter calls it is
 * testing.
 */
#include "KitTestSupport.h"

using namespace kittest;
using Op = RecordingRenderer::Op;

namespace
{
// True if the component takes clicks itself or passes them to its children. The tests expect false
// for widgets that only display.
bool interceptsClicks (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self || children;
}

// The lamp's vector drawing is made only of paths: the disc, an optional halo, then the rim.
std::vector<Op> paths (qv::Lamp& lamp)
{
    Recording rec (lamp);
    return rec.renderer->ofKind (Op::path);
}

/** A skin whose store holds a lamp strip of four 10-pixel frames: red, green, blue, white. */
struct LampArt : ArtSkin
{
    // With an empty manifest, the lamp picks its own frame count. The test below shows it splits
    // this strip into 3 frames.
    explicit LampArt (const juce::String& manifest = {})
    {
        // Four solid 10-pixel frames side by side make a 40-pixel strip, so the colour of any
        // pixel in a drawn sub-image shows which frame was chosen.
        art.image ("lamp_png", stripImage (10, 10, { juce::Colours::red, juce::Colours::lime,
                                                     juce::Colours::blue, juce::Colours::white }));
        finish (manifest);
    }
};

/** The sub-image the lamp drew: which frame (by colour) and how wide. */
std::pair<juce::Colour, int> drawnFrame (qv::Lamp& lamp)
{
    // Any number of image draws other than one gives a default pair (transparent colour, width 0),
    // which no test case expects, so a missing or doubled frame fails the check.
    Recording rec (lamp);
    const auto images = rec.renderer->ofKind (Op::image);
    if (images.size() != 1)
        return {};
    // Each frame is a single solid colour, so pixel (0, 0) is enough to tell which frame was
    // drawn.
    return { images[0].picture.getPixelAt (0, 0), images[0].picture.getWidth() };
}
} // namespace

//==============================================================================
TEST (Lamp, DescribesItsStateAndSpeaksOnlyOnChange)
{
    // The description reads "title: word", and the word starts as "off".
    qv::Lamp lamp ("Clip");
    EXPECT_EQ (lamp.getTitle(), "Clip");
    EXPECT_EQ (lamp.getDescription(), "Clip: off");
    EXPECT_EQ (lamp.getState(), qv::Lamp::off);
    EXPECT_FALSE (interceptsClicks (lamp));

    lamp.setBounds (0, 0, 20, 20);
    RepaintCounter repaints (lamp);

    // An empty word leaves the previous word in place. The description therefore stays "Clip: off"
    // even though the state is now warn, while the state change still repaints once.
    lamp.setState (qv::Lamp::warn, {});
    EXPECT_EQ (lamp.getState(), qv::Lamp::warn);
    EXPECT_EQ (lamp.getDescription(), "Clip: off") << "the default word does not follow the state";
    EXPECT_EQ (repaints.count(), 1);

    // Only a changed state or a non-empty changed word repaints.
    lamp.setState (qv::Lamp::warn, {});
    EXPECT_EQ (repaints.count(), 1) << "same state, same word: nothing";

    lamp.setState (qv::Lamp::warn, "hot");
    EXPECT_EQ (lamp.getDescription(), "Clip: hot");
    EXPECT_EQ (repaints.count(), 2);

    // The accessibility handler reports the same text as getDescription.
    const auto handler = lamp.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (handler->getDescription(), "Clip: hot");
}

TEST (Lamp, VectorDiscKeepsItsProportions)
{
    qv::Lamp lamp ("Lamp");
    lamp.setBounds (0, 0, 40, 20);

    // d = 20: disc 15.2 centred, halo 20.8, rim 1.2 thick.
    const juce::Rectangle<float> disc (12.4f, 2.4f, 15.2f, 15.2f);

    struct Case { int state; juce::Colour colour; bool halo; };
    // Off is the only case drawn in the outline colour with no halo. States 7 and -1 lie outside
    // the named states and are drawn like accent.
    const Case cases[] = {
        { qv::Lamp::off,    qv::colours::outline, false },
        { qv::Lamp::warn,   qv::colours::warn,    true },
        { qv::Lamp::good,   qv::colours::good,    true },
        { qv::Lamp::accent, qv::colours::accent,  true },
        { 7,                qv::colours::accent,  true },
        { -1,               qv::colours::accent,  true },
    };

    for (auto& c : cases)
    {
        // Each word includes the state number, so every call sets a new word as well as a new
        // state.
        lamp.setState ((qv::Lamp::State) c.state, "s" + juce::String (c.state));
        const auto ops = paths (lamp);
        // ASSERT rather than EXPECT, so that ops[1] and ops.back() are only read when the count is
        // right.
        ASSERT_EQ (ops.size(), c.halo ? 3u : 2u) << "state " << c.state;

        // The paint order is the disc in the state colour first, then the halo at 25% alpha, then
        // the rim last in the background colour at 60% alpha.
        EXPECT_TRUE (rectNear (ops[0].area, disc));
        EXPECT_EQ (ops[0].fill.colour, c.colour);

        if (c.halo)
        {
            EXPECT_TRUE (rectNear (ops[1].area, disc.expanded (2.8f)));
            EXPECT_EQ (ops[1].fill.colour, c.colour.withAlpha (0.25f));
        }

        const auto& rim = ops.back();
        EXPECT_TRUE (rectNear (rim.area, disc.expanded (0.6f), 0.05f)) << "a 1.2 stroke about the disc";
        EXPECT_EQ (rim.fill.colour, qv::colours::background.withAlpha (0.6f));
    }
}

// The state picks a frame index (off 0, warn 1, good 2, accent 3), and the index is capped at the
// last frame. With the default 3 frames, each is 40 / 3 = 13 wide, and accent or 7 fall back to
// frame 2 (blue). With 4 frames, accent reaches frame 3 (white, 10 wide). A count of 1 or less
// draws the whole 40-pixel strip as frame 0.
TEST (Lamp, ArtFrameFollowsTheStateAndTheFrameCount)
{
    const auto red = juce::Colours::red, lime = juce::Colours::lime, blue = juce::Colours::blue;

    struct Case { const char* manifest; int state; juce::Colour frame; int width; };
    const Case cases[] = {
        // No count in the manifest: 3 frames of the 40-pixel strip (13 wide each).
        { "", qv::Lamp::off,    red,  13 },
        { "", qv::Lamp::warn,   lime, 13 },
        { "", qv::Lamp::good,   blue, 13 },
        { "", qv::Lamp::accent, blue, 13 },
        { "", 7,                blue, 13 },
        { R"({ "frames": { "lamp": 4 } })", qv::Lamp::accent, juce::Colours::white, 10 },
        { R"({ "frames": { "lamp": 1 } })", qv::Lamp::good, red, 40 },
        { R"({ "frames": { "lamp": 0 } })", qv::Lamp::good, red, 40 },
        { R"({ "frames": { "lamp": -2 } })", qv::Lamp::warn, red, 40 },
    };

    for (auto& c : cases)
    {
        // A fresh skin and lamp for each case, so no frame count from an earlier manifest carries
        // over. Declaring art first means the lamp is destroyed before the skin it points to.
        LampArt art (c.manifest);
        qv::Lamp lamp ("Lamp");
        lamp.setBounds (0, 0, 20, 20);
        lamp.skin = &art.skin;
        lamp.setState ((qv::Lamp::State) c.state, "x");

        const auto [colour, width] = drawnFrame (lamp);
        EXPECT_EQ (colour, c.frame) << c.manifest << " state " << c.state;
        EXPECT_EQ (width, c.width) << c.manifest << " state " << c.state;
    }
}

// With no room for a frame, the lamp paints the vector disc instead. The state is still the
// default off, so no halo is drawn.
TEST (Lamp, FallsBackToTheDiscWhenTheFrameCannotDraw)
{
    LampArt art;
    qv::Lamp lamp ("Lamp");
    lamp.skin = &art.skin;
    lamp.setBounds (0, 0, 0, 20);   // an empty area draws no frame

    Recording rec (lamp);
    EXPECT_TRUE (rec.renderer->ofKind (Op::image).empty());
    EXPECT_EQ (rec.renderer->ofKind (Op::path).size(), 2u) << "disc and rim, both empty";
}

//==============================================================================
namespace
{
// Rect operations come out as the bar first, then each mark that is on, in index order.
std::vector<Op> barAndMarks (qv::Lane& lane)
{
    Recording rec (lane);
    return rec.renderer->ofKind (Op::rect);
}
} // namespace

// Values are clamped to [0, 1]. A change smaller than 0.002 that comes with no word is ignored
// without a repaint. Counted repaints: 1.7 -> 1 (1), -3 -> 0 (2), 0.5 (3), 0.501 dropped, then
// 0.501 with "half" (4).
TEST (Lane, KeepsItsValueInRangeAndDropsTinySilentChanges)
{
    qv::Lane lane ("Level");
    lane.setBounds (0, 0, 100, 20);
    RepaintCounter repaints (lane);
    // Unlike Lamp, a Lane has no default word, so its description stays empty until a word is
    // given.
    EXPECT_TRUE (lane.getDescription().isEmpty());

    lane.setValue (1.7f, {});
    EXPECT_EQ (lane.getValue(), 1.0f);
    lane.setValue (-3.0f, {});
    EXPECT_EQ (lane.getValue(), 0.0f);
    EXPECT_EQ (repaints.count(), 2);

    lane.setValue (0.5f, {});
    lane.setValue (0.501f, {});
    EXPECT_EQ (lane.getValue(), 0.5f) << "under 0.002 without words: dropped";
    EXPECT_EQ (repaints.count(), 3);
    EXPECT_TRUE (lane.getDescription().isEmpty());

    // A non-empty word makes even a 0.001 change take effect.
    lane.setValue (0.501f, "half");
    EXPECT_EQ (lane.getValue(), 0.501f);
    EXPECT_EQ (lane.getDescription(), "Level: half");
    EXPECT_EQ (repaints.count(), 4);

    // As with Lamp, an empty word keeps the last description.
    lane.setValue (0.9f, {});
    EXPECT_EQ (lane.getDescription(), "Level: half") << "no words leave the description";

    EXPECT_EQ (lane.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
}

// A bar from the left is value x 91.2 wide, starting at 4.4. From the centre it spans from 50 to
// 50 + (value - 0.5) x 91.2. For example, 0.25 gives -22.8, so the bar runs from x 27.2 with width
// 22.8. A value of 0.5 gives an empty bar at the centre.
TEST (Lane, DrawsTheBarFromTheLeftOrFromTheCentre)
{
    qv::Lane lane ("Pan");
    lane.setBounds (0, 0, 100, 20);   // inner area (4.4, 4.4, 91.2, 11.2), centre 50

    struct Case { bool fromCentre; float value; juce::Rectangle<float> bar; };
    const Case cases[] = {
        { false, 0.5f,  { 4.4f, 4.4f, 45.6f, 11.2f } },
        { false, 0.0f,  { 4.4f, 4.4f, 0.0f, 11.2f } },
        { true,  0.5f,  { 50.0f, 4.4f, 0.0f, 11.2f } },
        { true,  0.25f, { 27.2f, 4.4f, 22.8f, 11.2f } },
        { true,  1.0f,  { 50.0f, 4.4f, 45.6f, 11.2f } },
    };

    for (auto& c : cases)
    {
        // fromCentre is a plain field that the next paint reads; setting it causes no repaint by
        // itself.
        lane.fromCentre = c.fromCentre;
        lane.setValue (c.value, "v");
        const auto ops = barAndMarks (lane);
        ASSERT_EQ (ops.size(), 1u);
        EXPECT_TRUE (rectNear (ops[0].area, c.bar, 0.001f)) << "value " << c.value << (c.fromCentre ? " from centre" : "");
        EXPECT_EQ (ops[0].fill.colour, qv::colours::accent);
    }

    // Without a skin, the box is two paths: a fill in the background colour darkened by 0.4, then
    // an outline.
    Recording rec (lane);
    const auto box = rec.renderer->ofKind (Op::path);
    ASSERT_EQ (box.size(), 2u);
    EXPECT_EQ (box[0].fill.colour, qv::colours::background.darker (0.4f));
    EXPECT_EQ (box[1].fill.colour, qv::colours::outline);
}

// Marks at index 4 and -1 are ignored. A position is clamped like the value, so 1.5 becomes 1.0.
// Each mark is a 2-pixel rect over the full component height, centred on inner left + position x
// inner width. For 0.25 that is 4.4 + 22.8 - 1 = 26.2, and for 1.0 it is 94.6.
TEST (Lane, MarksSpanTheFullHeight)
{
    qv::Lane lane ("Level");
    lane.setBounds (0, 0, 100, 20);

    lane.setMark (4, 0.5f, juce::Colours::red, "no");
    lane.setMark (-1, 0.5f, juce::Colours::red, "no");
    EXPECT_EQ (barAndMarks (lane).size(), 1u) << "only the (empty) bar";

    lane.setMark (2, 1.5f, juce::Colours::red, "top");
    lane.setMark (0, 0.25f, juce::Colours::green, "quarter");
    EXPECT_EQ (lane.getMark (2).position, 1.0f);
    EXPECT_EQ (lane.getMark (2).label, "top");

    const auto ops = barAndMarks (lane);
    ASSERT_EQ (ops.size(), 3u);
    EXPECT_TRUE (rectNear (ops[1].area, { 4.4f + 22.8f - 1.0f, 0.0f, 2.0f, 20.0f }));
    EXPECT_EQ (ops[1].fill.colour, juce::Colours::green);
    EXPECT_TRUE (rectNear (ops[2].area, { 94.6f, 0.0f, 2.0f, 20.0f })) << "one pixel either side of the right edge";
    EXPECT_EQ (ops[2].fill.colour, juce::Colours::red);

    // clearMarks switches every mark off, and getMark still answers for index 2, with on set to
    // false.
    lane.clearMarks();
    EXPECT_EQ (barAndMarks (lane).size(), 1u);
    EXPECT_FALSE (lane.getMark (2).on);
}

// NaN of either sign becomes 0, +inf becomes 1 and -inf becomes 0, for the value and for mark
// positions alike.
TEST (Lane, KeepsValueAndMarksWithinRangeWhateverItIsGiven)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { float given, kept; };
    const Case cases[] = { { nan, 0.0f }, { -nan, 0.0f }, { inf, 1.0f }, { -inf, 0.0f }, { 0.75f, 0.75f } };

    for (auto& c : cases)
    {
        qv::Lane lane ("Level");
        lane.setBounds (0, 0, 100, 20);   // inner area (4.4, 4.4, 91.2, 11.2)
        // Setting 0.5 first gives every case the same starting point. The word "v" on the next
        // call keeps the change from being dropped as a silent tiny one.
        lane.setValue (0.5f, {});
        lane.setValue (c.given, "v");
        lane.setMark (1, c.given, juce::Colours::red, {});

        EXPECT_EQ (lane.getValue(), c.kept) << c.given;
        EXPECT_EQ (lane.getMark (1).position, c.kept) << c.given;

        // What is painted is the kept value: a bar and a mark at finite places.
        const auto ops = barAndMarks (lane);
        // Two rects: the bar and mark 1.
        ASSERT_EQ (ops.size(), 2u) << c.given;
        EXPECT_TRUE (rectNear (ops[0].area, { 4.4f, 4.4f, c.kept * 91.2f, 11.2f }, 0.001f)) << c.given;
        EXPECT_TRUE (rectNear (ops[1].area, { 4.4f + c.kept * 91.2f - 1.0f, 0.0f, 2.0f, 20.0f }, 0.001f)) << c.given;
    }
}

// When the inner area is empty, the lane paints only its two box paths: no bar and no marks, even
// with a value and a mark set.
TEST (Lane, ANarrowLaneDrawsOnlyItsBackground)
{
    qv::Lane lane ("Level");
    lane.setValue (1.0f, {});
    lane.setMark (0, 0.5f, juce::Colours::red, {});

    lane.setBounds (0, 0, 44, 100);   // width = 0.44 x height: no inner area
    Recording rec (lane);
    EXPECT_TRUE (rec.renderer->ofKind (Op::rect).empty());
    EXPECT_EQ (rec.renderer->ofKind (Op::path).size(), 2u);
}

// If the skin has a panel image, the lane skips its own box paths but still draws the bar. If the
// skin has a bezel image, the lane stretches it over its full bounds.
TEST (Lane, SkipsItsBoxOverAPanelAndUsesABezel)
{
    const OneImageSkin panelArt ("panel_png", solidImage (72, 54, juce::Colours::red));

    qv::Lane lane ("Level");
    lane.setBounds (0, 0, 100, 20);
    lane.skin = &panelArt.skin;
    Recording onPanel (lane);
    EXPECT_TRUE (onPanel.renderer->ofKind (Op::path).empty());
    EXPECT_EQ (onPanel.renderer->ofKind (Op::rect).size(), 1u);

    const OneImageSkin bezelArt ("bezel_png", solidImage (50, 10, juce::Colours::green));
    lane.skin = &bezelArt.skin;
    Recording withBezel (lane);
    const auto images = withBezel.renderer->ofKind (Op::image);
    ASSERT_EQ (images.size(), 1u);
    EXPECT_TRUE (rectNear (images[0].area, { 0.0f, 0.0f, 100.0f, 20.0f }));
}

//==============================================================================
TEST (DevReadout, StaysHiddenSilentAndInert)
{
    // A DevReadout starts hidden, is not accessible and ignores clicks. setText does not repaint
    // it, and painting it records nothing at all.
    qv::DevReadout readout;
    EXPECT_FALSE (readout.isVisible());
    EXPECT_FALSE (readout.isAccessible());
    EXPECT_FALSE (interceptsClicks (readout));

    readout.setBounds (0, 0, 50, 20);
    RepaintCounter repaints (readout);   // makes it visible, only to watch it
    readout.setText ("anything");
    EXPECT_EQ (repaints.count(), 0);

    Recording rec (readout);
    EXPECT_TRUE (rec.renderer->ops.empty());
}
