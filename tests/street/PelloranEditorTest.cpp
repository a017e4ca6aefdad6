#include "MessagePump.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "StreetArt.h"

#include <gmock/gmock.h>

#include <cmath>

using kittest::colourNear;
using streettest::StreetArt;

namespace
{
template <typename Type>
Type* childOfType (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* found = dynamic_cast<Type*> (c))
            return found;

    return nullptr;
}

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return { source, pos, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downPos, now, clicks, pos != downPos };
}

// Records what the editor asks to repaint instead of painting anything.
// Owned by the component it watches, so it lives exactly as long as the repaints it sees.
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override   { areas.push_back ({ -1, -1, -1, -1 }); return false; }
    bool invalidate (const juce::Rectangle<int>& r) override   { areas.push_back (r); return false; }
    void releaseResources() override {}
};

class StreetEditor : public kittest::GuiEnvironment
{
protected:
    void SetUp() override
    {
        processor = pelloran::test::makeProcessor();
        ASSERT_NE (processor, nullptr);
    }

    // The editor goes before the art table and the processor, as in the wrappers.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    juce::RangedAudioParameter& distance()   { return pelloran::test::distanceParameter (*processor); }
    float normalised()                        { return distance().getValue(); }
    void setMetres (float m)                  { pelloran::test::setDistance (*processor, m); }

    PelloranEditor& openShipped()
    {
        editor = std::make_unique<PelloranEditor> (*processor);
        return *editor;
    }

    PelloranEditor& openWith (StreetArt& street)
    {
        editor = std::make_unique<PelloranEditor> (*processor, street.build());
        return *editor;
    }

    juce::Image render (int w, int h)
    {
        editor->setSize (w, h);
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // Lets the figure arrive where the parameter is.
    void settle()
    {
        for (int i = 0; i < 200; ++i)
            editor->stepForTool (1.0f / 30.0f);
    }

    // Declared before the editor: the art's bytes outlive every store built on them.
    StreetArt art;
    std::unique_ptr<PelloranProcessor> processor;
    std::unique_ptr<PelloranEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (StreetEditor, ShippedArtShowsTheStreetFaceWithAnInvisibleTab)
{
    auto& e = openShipped();

    EXPECT_TRUE (e.hasFace());
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 720, 540));
    EXPECT_EQ (childOfType<qv::Knob> (e), nullptr);

    auto* tab = childOfType<PelloranEditor::PullTab> (e);
    ASSERT_NE (tab, nullptr);
    EXPECT_TRUE (tab->isVisible());
    EXPECT_EQ (tab->getBounds(), juce::Rectangle<int> (451, 360, 143, 159));
    e.setVisible (true);
    EXPECT_EQ (e.getComponentAt (500, 450), tab);
    EXPECT_TRUE (tab->getWantsKeyboardFocus());
    EXPECT_EQ (tab->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (tab->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_NE (dynamic_cast<PelloranEditor::Blank*> (&tab->getLookAndFeel()), nullptr);
    EXPECT_DOUBLE_EQ (tab->getMinimum(), 8.0);
    EXPECT_DOUBLE_EQ (tab->getMaximum(), 80.0);

    auto* readout = childOfType<qv::DevReadout> (e);
    ASSERT_NE (readout, nullptr);
    EXPECT_FALSE (readout->isVisible());

    // The tab paints nothing of its own: its picture is the editor's.
    juce::Image alone (juce::Image::ARGB, tab->getWidth(), tab->getHeight(), true);
    {
        juce::Graphics g (alone);
        tab->paintEntireComponent (g, false);
    }
    for (int y = 0; y < alone.getHeight(); y += 7)
        for (int x = 0; x < alone.getWidth(); x += 7)
            ASSERT_EQ (alone.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_F (StreetEditor, TabCarriesTheKnobsWordsWithThePullTabSentence)
{
    auto& e = openShipped();
    auto* tab = childOfType<PelloranEditor::PullTab> (e);
    ASSERT_NE (tab, nullptr);

    const juce::String knobHelp ("How far along the street the pelloran is, from 8 metres (straight across) to 80. "
                                 "Further away the pavement's notch climbs, the echoes off the walls close in on him, "
                                 "the image narrows and the flutter between the buildings takes over. "
                                 "The loudness stays where it was. Double-click to reset.");

    EXPECT_EQ (tab->getTitle(), "Distance");
    EXPECT_EQ (tab->getDescription(),
               "Distance to the pelloran across the street, 8 to 80 metres, with the loudness matched.");
    EXPECT_EQ (tab->getHelpText(),
               knobHelp + " On the face it is the paper pull tab coming out of a slit in the pavement: "
                          "pull it out towards you to send him back along the street, push it in to bring him nearer. "
                          "With the tab focused, the arrow keys move him too.");
}

TEST_F (StreetEditor, PullingTheTabOutSendsHimBack)
{
    setMetres (16.0f);
    auto& e = openShipped();
    auto* tab = childOfType<PelloranEditor::PullTab> (e);
    ASSERT_NE (tab, nullptr);

    const auto start = normalised();
    const juce::Point<float> press (70.0f, 40.0f);

    // A press alone moves nothing.
    tab->mouseDown (mouseEvent (*tab, press, press));
    EXPECT_FLOAT_EQ (normalised(), start);

    // 90 pixels down at UI scale 1 is half the range, relative to the value at the press.
    tab->mouseDrag (mouseEvent (*tab, press + juce::Point<float> (0.0f, 90.0f), press));
    EXPECT_NEAR (normalised(), start + 0.5f, 1.0e-4f);
    tab->mouseUp (mouseEvent (*tab, press + juce::Point<float> (0.0f, 90.0f), press));

    // Pushing it in brings him nearer, never past 8 m.
    const auto pulled = normalised();
    tab->mouseDown (mouseEvent (*tab, press, press));
    tab->mouseDrag (mouseEvent (*tab, press - juce::Point<float> (0.0f, 90.0f), press));
    EXPECT_NEAR (normalised(), pulled - 0.5f, 1.0e-4f);
    tab->mouseDrag (mouseEvent (*tab, press - juce::Point<float> (0.0f, 400.0f), press));
    EXPECT_EQ (normalised(), 0.0f);
    tab->mouseUp (mouseEvent (*tab, press - juce::Point<float> (0.0f, 400.0f), press));
}

TEST_F (StreetEditor, DragSensitivityFollowsTheUiScaleWithAFloor)
{
    auto& e = openShipped();
    auto* tab = childOfType<PelloranEditor::PullTab> (e);
    ASSERT_NE (tab, nullptr);

    // Pixels for the whole range: 180 times the UI scale, at least 40, halves to even
    // (722 wide: 180.5 -> 180; 726 wide: 181.5 -> 182).
    struct Case { int width, height; float fullDrag; };
    for (const auto& c : { Case { 720, 540, 180.0f }, Case { 360, 270, 90.0f }, Case { 144, 108, 40.0f },
                           Case { 1080, 810, 270.0f }, Case { 722, 542, 180.0f }, Case { 726, 545, 182.0f } })
    {
        e.setSize (c.width, c.height);
        setMetres (8.0f);

        const juce::Point<float> press (1.0f, 1.0f);
        const auto to = press + juce::Point<float> (0.0f, c.fullDrag * 0.25f);
        tab->mouseDown (mouseEvent (*tab, press, press));
        tab->mouseDrag (mouseEvent (*tab, to, press));
        tab->mouseUp (mouseEvent (*tab, to, press));
        EXPECT_NEAR (normalised(), 0.25f, 1.0e-4f) << c.width << " x " << c.height;
    }
}

TEST_F (StreetEditor, DoubleClickOrAltClickSetsTheDefault)
{
    auto& e = openShipped();
    auto* tab = childOfType<PelloranEditor::PullTab> (e);
    ASSERT_NE (tab, nullptr);
    const juce::Point<float> p (50.0f, 50.0f);

    setMetres (60.0f);
    tab->mouseDoubleClick (mouseEvent (*tab, p, p, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (processor->distanceValue->load(), 15.999999f, 1.0e-5f);
    EXPECT_EQ (distance().getCurrentValueAsText(), "16 m");

    setMetres (60.0f);
    tab->mouseDown (mouseEvent (*tab, p, p, juce::ModifierKeys (juce::ModifierKeys::altModifier
                                                                | juce::ModifierKeys::leftButtonModifier)));
    tab->mouseUp (mouseEvent (*tab, p, p, juce::ModifierKeys::altModifier));
    EXPECT_NEAR (processor->distanceValue->load(), 15.999999f, 1.0e-5f);
}

TEST_F (StreetEditor, ArrowKeysStepTheDistance)
{
    setMetres (20.0f);
    auto& e = openShipped();
    auto* tab = childOfType<PelloranEditor::PullTab> (e);
    ASSERT_NE (tab, nullptr);

    const auto start = processor->distanceValue->load();
    EXPECT_TRUE (tab->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (processor->distanceValue->load(), start);
    EXPECT_TRUE (tab->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (tab->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_LT (processor->distanceValue->load(), start);
}

//==============================================================================
TEST_F (StreetEditor, IncompleteArtFallsBackToTheKnob)
{
    for (int missing = 0; missing < 3; ++missing)
    {
        art = StreetArt();
        art.withCard = missing != 0;
        art.withTab = missing != 1;
        art.withPanel = missing != 2;
        auto& e = openWith (art);

        EXPECT_FALSE (e.hasFace()) << missing;
        auto* knob = childOfType<qv::Knob> (e);
        ASSERT_NE (knob, nullptr) << missing;
        EXPECT_TRUE (knob->isVisible());
        EXPECT_EQ (childOfType<PelloranEditor::PullTab> (e), nullptr) << missing;
        EXPECT_EQ (knob->slider.getDescription(),
                   "Distance to the pelloran across the street, 8 to 80 metres, with the loudness matched.");

        struct Case { juce::Rectangle<int> content, knob; };
        for (const auto& c : { Case { { 0, 0, 100, 300 }, { 16, 116, 68, 68 } },
                               Case { { 0, 0, 400, 400 }, { 80, 80, 240, 240 } },
                               Case { { 0, 0, 20, 20 },   { 16, 16, 0, 0 } },
                               Case { { 10, 20, 301, 300 }, { 40, 50, 240, 240 } } })
        {
            e.layoutContent (c.content);
            EXPECT_EQ (knob->getBounds(), c.knob) << c.content.toString();
        }

        // Faceless frames still empty the meter, and nothing is repainted.
        processor->meterPeak = 0.5f;
        e.stepForTool (1.0f / 30.0f);
        EXPECT_EQ (processor->meterPeak.load(), 0.0f);

        editor.reset();
    }
}

//==============================================================================
TEST_F (StreetEditor, CardAndTabArePaintedWhereTheDistancePutsThem)
{
    setMetres (8.0f);
    openWith (art);

    auto near = render (720, 540);
    EXPECT_TRUE (colourNear (near, 455, 270, streettest::cardColour1x));
    EXPECT_TRUE (colourNear (near, 480, 395, streettest::tabColour));     // below the slit
    EXPECT_TRUE (colourNear (near, 480, 340, streettest::cardColour1x));  // scaled tab box, above the slit
    EXPECT_TRUE (colourNear (near, 480, 368, streettest::pageColour));
    EXPECT_TRUE (colourNear (near, 300, 100, streettest::pageColour));

    setMetres (80.0f);
    settle();
    auto far = render (720, 540);
    EXPECT_TRUE (colourNear (far, 430, 260, streettest::cardColour1x));
    EXPECT_TRUE (colourNear (far, 455, 330, streettest::pageColour));     // where the near card stood
    EXPECT_TRUE (colourNear (far, 526, 441, streettest::tabColour));
    EXPECT_TRUE (colourNear (far, 470, 369, streettest::pageColour));     // tab clipped at the slit
}

TEST_F (StreetEditor, LayerResolutionFollowsItsSizeOnTheDevice)
{
    setMetres (8.0f);
    openWith (art);

    // Twice the design size: the near card needs its 2x picture, the far card (0.444) its 1x.
    EXPECT_TRUE (colourNear (render (1440, 1080), 910, 540, streettest::cardColour2x));

    setMetres (80.0f);
    settle();
    EXPECT_TRUE (colourNear (render (1440, 1080), 860, 520, streettest::cardColour1x));
}

TEST_F (StreetEditor, SlotModeShadesTheOpening)
{
    art.layout.erase ("tabScale8");
    art.layout["slot"] = "[400, 350, 200, 20]";
    art.layout["tabTravel"] = "[0, 100, 0, 0]";
    setMetres (8.0f);
    openWith (art);

    const auto image = render (720, 540);
    const juce::Colour ink (0xff0f1012);

    auto shade = [&] (juce::Colour under, float y)
    {
        const auto alpha = 0.97f + (0.5f - 0.97f) * (y - 350.0f) / 20.0f;
        return under.interpolatedWith (ink, alpha);
    };

    EXPECT_TRUE (colourNear (image, 420, 362, shade (streettest::pageColour, 362.5f), 4));
    EXPECT_TRUE (colourNear (image, 420, 369, shade (streettest::pageColour, 369.5f), 4));
    EXPECT_TRUE (colourNear (image, 500, 360, shade (streettest::tabColour, 360.5f), 4));  // raised tab in the slot
    EXPECT_TRUE (colourNear (image, 500, 380, streettest::tabColour));                    // below the slot
    EXPECT_TRUE (colourNear (image, 550, 340, streettest::pageColour));                   // above it: hidden
}

//==============================================================================
TEST_F (StreetEditor, RepaintsOnlyTheBoxesThatMoved)
{
    setMetres (8.0f);
    auto& e = openWith (art);

    e.setVisible (true);
    auto* recorder = new RepaintRecorder();
    e.setCachedComponentImage (recorder);
    auto& areas = recorder->areas;
    areas.clear();   // installing it repaints everything once

    // Nothing moving: no repaint at all.
    e.stepForTool (1.0f / 30.0f);
    EXPECT_TRUE (areas.empty());

    // A jump to 80 m: the card's old and new boxes, then the tab's. (The slider repaints its
    // own empty bounds when its value changes; that is not the animation's doing.)
    setMetres (80.0f);
    areas.clear();
    e.stepForTool (1.0f / 30.0f);
    const auto pos = e.getAnimation().shownPos;
    EXPECT_NEAR (pos, 0.19926f, 1.0e-5f);
    ASSERT_EQ (areas.size(), 2u);
    EXPECT_EQ (areas[0], e.screenArea (e.cardDesign (0.0f, 0.0f).getUnion (e.cardDesign (pos, 0.0f))));
    EXPECT_EQ (areas[1], e.screenArea (e.tabDesign (0.0f).getUnion (e.tabDesign (pos))));

    settle();
    const auto target = normalised();
    EXPECT_EQ (e.getAnimation().shownPos, target);

    // Loud audio with the distance at rest: the card sways, the tab is left alone.
    areas.clear();
    processor->meterPeak = 1.0f;
    processor->meterBlocks += 1;
    e.stepForTool (1.0f / 30.0f);
    ASSERT_EQ (areas.size(), 1u);
    const auto sway = e.getAnimation().shownSway;
    EXPECT_NE (sway, 0.0f);
    EXPECT_EQ (areas[0], e.screenArea (e.cardDesign (target, 0.0f).getUnion (e.cardDesign (target, sway))));
    EXPECT_TRUE (e.getMovingArea().contains (areas[0]));
}

// The whole glide, in a window twice the design size: every frame asks for exactly the card's and
// the tab's old-and-new boxes, and the frame after arrival for nothing.
TEST_F (StreetEditor, EveryGlideFrameRepaintsOnlyTheMovingBoxes)
{
    setMetres (8.0f);
    auto& e = openWith (art);
    e.setSize (1440, 1080);
    e.setVisible (true);
    auto* recorder = new RepaintRecorder();
    e.setCachedComponentImage (recorder);

    setMetres (80.0f);
    int frames = 0;

    for (; frames < 100 && e.getAnimation().shownPos != normalised(); ++frames)
    {
        const auto before = e.getAnimation().shownPos;
        recorder->areas.clear();
        e.stepForTool (1.0f / 30.0f);
        const auto after = e.getAnimation().shownPos;

        ASSERT_EQ (recorder->areas.size(), 2u) << "frame " << frames;
        EXPECT_EQ (recorder->areas[0], e.screenArea (e.cardDesign (before, 0.0f).getUnion (e.cardDesign (after, 0.0f))));
        EXPECT_EQ (recorder->areas[1], e.screenArea (e.tabDesign (before).getUnion (e.tabDesign (after))));
    }

    EXPECT_EQ (frames, 32);

    recorder->areas.clear();
    e.stepForTool (1.0f / 30.0f);
    EXPECT_TRUE (recorder->areas.empty());
}

TEST_F (StreetEditor, ScreenAreasFollowTheDesignArea)
{
    auto& e = openWith (art);
    e.setSize (1000, 600);

    EXPECT_EQ (e.getDesignArea(), juce::Rectangle<int> (100, 0, 800, 600));
    const auto p = juce::Point<float> (72.0f, 54.0f).transformedBy (e.designToScreen());
    EXPECT_NEAR (p.x, 180.0f, 1.0e-3f);
    EXPECT_NEAR (p.y, 60.0f, 1.0e-3f);

    // The hit area follows the window; with a window taller than the design it stays inside the page.
    const auto hit = e.rect ("tabHit").transformedBy (e.designToScreen());
    EXPECT_EQ (childOfType<PelloranEditor::PullTab> (e)->getBounds(), hit.getSmallestIntegerContainer());

    e.setSize (720, 2000);
    EXPECT_TRUE (e.getDesignArea().contains (e.getMovingArea()));
}

// Lets the message loop run while each watched component is deleted, as anything in a teardown
// that runs the host's event loop would, and counts the frames that ran meanwhile (each frame
// empties the meter).
struct FramesWhileDeleting : juce::ComponentListener
{
    explicit FramesWhileDeleting (PelloranProcessor& p) : processor (p) {}

    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        processor.meterPeak = 0.5f;
        pelloran::test::pumpMessages (150);   // four and a half frames at 30 Hz
        frames += processor.meterPeak.load() != 0.5f ? 1 : 0;
        ++watched;
    }

    PelloranProcessor& processor;
    int frames = 0, watched = 0;
};

TEST_F (StreetEditor, NoFrameRunsOnceClosingHasBegun)
{
    auto& e = openShipped();

    // The editor's own 30 Hz clock runs on the message loop: every frame empties the meter.
    for (int frame = 0; frame < 3; ++frame)
    {
        processor->meterPeak = 0.5f;
        EXPECT_TRUE (pelloran::test::pumpMessagesUntil ([&] { return processor->meterPeak.load() == 0.0f; }, 1000))
            << "frame " << frame;
    }
    EXPECT_GT (e.getAnimation().lastFrameMs, 0.0);

    // The children go at points all through the destruction (the tab among the first members,
    // the hidden read-out among the last, the base's own later); the editor's component last.
    FramesWhileDeleting watch (*processor);
    for (auto* child : e.getChildren())
        child->addComponentListener (&watch);
    e.addComponentListener (&watch);
    const auto watched = e.getNumChildComponents() + 1;

    // Closed on the message thread while the clock is running, as a host closes its window.
    processor->meterPeak = 0.5f;
    editor.reset();
    EXPECT_EQ (watch.watched, watched);
    EXPECT_EQ (watch.frames, 0);

    // Frames that were due by now find no clock.
    processor->meterPeak = 0.5f;
    pelloran::test::pumpMessages (150);
    EXPECT_EQ (processor->meterPeak.load(), 0.5f);
}

TEST_F (StreetEditor, ReopeningSeedsFromTheProcessorAsItIsNow)
{
    for (int i = 0; i < 3; ++i)
    {
        openShipped();
        editor->stepForTool (1.0f / 30.0f);
        editor.reset();
    }

    // A fresh editor seeds itself from the parameter and the counter as they are now.
    setMetres (80.0f);
    processor->meterBlocks = 77;
    auto& e = openShipped();
    EXPECT_EQ (e.getAnimation().shownPos, normalised());
    EXPECT_EQ (e.getAnimation().smoothPos, normalised());
    EXPECT_EQ (e.getAnimation().lastBlocks, 77);
}

TEST_F (StreetEditor, WithoutAHitAreaTheTabTakesOnlyKeys)
{
    art.layout.erase ("tabHit");
    auto& e = openWith (art);
    auto* tab = childOfType<PelloranEditor::PullTab> (e);
    ASSERT_NE (tab, nullptr);

    EXPECT_TRUE (e.hasFace());
    EXPECT_TRUE (tab->getBounds().isEmpty());
    e.setVisible (true);
    EXPECT_EQ (e.getComponentAt (500, 450), &e);

    setMetres (20.0f);
    const auto start = processor->distanceValue->load();
    EXPECT_TRUE (tab->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_GT (processor->distanceValue->load(), start);
}
