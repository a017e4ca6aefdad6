/*
 * Tests qv::Knob and qv::ValueWindow with the kit fixtures. A KnobRig builds a 240-pixel knob
 * bound to the test processor's "distance" parameter and reaches its label and value window by
 * child index; KnobArt builds a skin from a knob image, an optional panel and an optional
 * manifest. The knob tests switch a knob between plain mode (label and editable text box) and art
 * mode (rotary travel from the manifest, value window on hover), and check layout, travel wrapping
 * and parameter binding. The ValueWindow tests count repaints through RepaintCounter and inspect
 * painted ops through Recording.
 */
#include "KitTestSupport.h"

#include <optional>

using namespace kittest;

namespace
{
/** A knob with its children named as the tests need them. */
struct KnobRig
{
    // The 240 x 240 size is what the layout expectations of the tests assume unless they set other
    // bounds.
    KnobRig() { knob.setBounds (0, 0, 240, 240); }

    juce::Slider& slider()          { return knob.slider; }
    // Child order slider, label, value window is checked by the first test; these accessors depend
    // on it.
    juce::Label& label()            { return *dynamic_cast<juce::Label*> (knob.getChildComponent (1)); }
    qv::ValueWindow& valueWindow()  { return *dynamic_cast<qv::ValueWindow*> (knob.getChildComponent (2)); }

    // Calls the knob's handlers directly with a centre event; no real pointer is involved.
    void hover()    { knob.mouseEnter (mouseEvent (knob)); }
    void leave()    { knob.mouseExit (mouseEvent (knob)); }

    // Plain means the label is shown and the slider keeps a 72 x 18 editable text box below the
    // dial.
    bool plain()
    {
        return label().isVisible() && slider().getTextBoxPosition() == juce::Slider::TextBoxBelow
            && slider().getTextBoxWidth() == 72 && slider().getTextBoxHeight() == 18
            && slider().isTextBoxEditable();
    }

    TestProcessor processor;
    // Declared after the processor, so the parameter tree exists when the knob attaches to it.
    qv::Knob knob { processor.state, "distance", "Distance" };
};

/** Art with a knob image (under the given name) and an optional manifest and panel. */
struct KnobArt : ArtSkin
{
    explicit KnobArt (const juce::String& manifest = {}, bool withPanel = false, const std::string& artName = "knob")
    {
        // The resource name gets the "_png" suffix, e.g. "knob_png" by default.
        art.image (artName + "_png", solidImage (40, 40, juce::Colours::orange));
        if (withPanel)
            art.image ("panel_png", solidImage (72, 54, juce::Colours::red));
        finish (manifest);
    }
};

// A manifest giving the knob a travel from -150 to 150 degrees.
const char* const travel150 = R"({ "knob": { "startDegrees": -150, "endDegrees": 150 } })";
} // namespace

//==============================================================================
TEST (Knob, StartsPlainWithLabelDialAndTextBox)
{
    KnobRig rig;

    // Three children are required before the index-based accessors are used.
    ASSERT_EQ (rig.knob.getNumChildComponents(), 3);
    EXPECT_EQ (rig.knob.getChildComponent (0), &rig.knob.slider) << "slider, label, value window from the bottom up";
    EXPECT_EQ (rig.label().getText(), "Distance");
    EXPECT_FLOAT_EQ (rig.label().getFont().getHeight(), 14.0f);
    EXPECT_EQ (rig.slider().getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_TRUE (rig.plain());
    EXPECT_EQ (rig.slider().getTitle(), "Distance");
    EXPECT_EQ (rig.slider().getDescription(), "Distance");
    // 16 is the default from the test layout.
    EXPECT_DOUBLE_EQ (rig.slider().getValue(), 16.0) << "the attachment brings the parameter's value";
    EXPECT_DOUBLE_EQ (rig.slider().getMaximum(), 80.0);
    EXPECT_EQ (rig.valueWindow().getTitle(), "Distance");
    EXPECT_FALSE (rig.valueWindow().isVisible());
    EXPECT_FALSE (rig.knob.artMode());

    // Plain mode keeps the window hidden even on hover.
    rig.hover();
    EXPECT_FALSE (rig.valueWindow().isVisible()) << "plain mode never shows the value window";
}

TEST (Knob, LaysOutLabelDialAndValueWindow)
{
    // Each case gives the knob size, whether the name shows, and the bounds expected for label,
    // slider and value window.
    struct Case { int w, h; bool label; juce::Rectangle<int> labelBounds, sliderBounds, window; };
    // With the name, the label takes the top 18 pixels and the slider the rest; without it, the
    // slider fills the knob; at 12 pixels high the label takes everything, leaving the slider and
    // window zero high at y 12.
    const Case cases[] = {
        { 240, 240, true,  { 0, 0, 240, 18 }, { 0, 18, 240, 222 }, { 46, 151, 149, 53 } },
        { 240, 240, false, {},                { 0, 0, 240, 240 },  { 46, 144, 149, 58 } },
        { 100, 12,  true,  { 0, 0, 100, 12 }, { 0, 12, 100, 0 },   { 19, 12, 62, 0 } },
    };

    for (auto& c : cases)
    {
        KnobRig rig;
        rig.knob.setNameVisible (c.label);
        rig.knob.setBounds (0, 0, c.w, c.h);

        // Label bounds are only checked when the label is shown.
        if (c.label)
            EXPECT_EQ (rig.label().getBounds(), c.labelBounds);
        EXPECT_EQ (rig.label().isVisible(), c.label);
        EXPECT_EQ (rig.slider().getBounds(), c.sliderBounds) << c.w << " x " << c.h;
        EXPECT_EQ (rig.valueWindow().getBounds(), c.window) << c.w << " x " << c.h;
    }
}

TEST (Knob, StaysPlainWithoutItsArt)
{
    KnobArt otherArt;   // has "knob", but the knob is told to use "dial"

    // Both no skin at all and a skin lacking "dial" must leave the knob plain.
    for (const qv::Skin* skin : { (const qv::Skin*) nullptr, (const qv::Skin*) &otherArt.skin })
    {
        KnobRig rig;
        rig.knob.setSkin (skin, "dial");

        EXPECT_FALSE (rig.knob.artMode());
        EXPECT_TRUE (rig.plain());
        // The requested art name is stored on the slider even when the art is not found.
        EXPECT_EQ (rig.slider().getProperties()["qvKnobArt"].toString(), "dial");
        rig.hover();
        EXPECT_FALSE (rig.valueWindow().isVisible());
    }
}

TEST (Knob, ArtModeTakesTheTravelFromTheManifest)
{
    KnobRig rig;
    // Travel before any skin, the reference for manifests that must leave it unchanged.
    const auto plainTravel = rig.slider().getRotaryParameters();

    KnobArt art (travel150);
    rig.knob.setSkin (&art.skin, "knob");

    EXPECT_TRUE (rig.knob.artMode());
    EXPECT_EQ (rig.slider().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (rig.label().isVisible()) << "no panel under the knob: the name stays";

    const auto travel = rig.slider().getRotaryParameters();
    // -150 degrees is about -2.618 radians; adding one turn of 6.2831855 gives 3.6651917, and 150
    // degrees plus the same turn gives 8.9011793.
    EXPECT_NEAR (travel.startAngleRadians, 3.6651917f, 1.0e-6f);
    EXPECT_NEAR (travel.endAngleRadians, 8.9011793f, 1.0e-6f);
    EXPECT_TRUE (travel.stopAtEnd);

    // Equal angles, or a start past the end (which the range makes equal): travel unchanged.
    for (auto* manifest : { R"({ "knob": { "startDegrees": 40, "endDegrees": 40 } })",
                            R"({ "knob": { "startDegrees": 90, "endDegrees": 45 } })" })
    {
        KnobRig other;
        KnobArt flat (manifest);
        other.knob.setSkin (&flat.skin, "knob");
        EXPECT_TRUE (other.knob.artMode());
        EXPECT_FLOAT_EQ (other.slider().getRotaryParameters().startAngleRadians, plainTravel.startAngleRadians) << manifest;
        EXPECT_FLOAT_EQ (other.slider().getRotaryParameters().endAngleRadians, plainTravel.endAngleRadians) << manifest;
    }

    // Back to plain: label, text box, no window.
    rig.hover();
    EXPECT_TRUE (rig.valueWindow().isVisible());
    // A null skin returns the knob to plain mode.
    rig.knob.setSkin (nullptr, "knob");
    EXPECT_TRUE (rig.plain());
    EXPECT_FALSE (rig.valueWindow().isVisible());
}

TEST (Knob, WrapsAnyStartAngleAsTurnByTurnAdditionWouldAndNeverHangs)
{
    // The reference: a full turn added one float addition at a time until the start is not
    // negative; none where that never ends (a start so far out that a turn no longer moves it),
    // where an angle is not finite, or where the start does not end up below the end.
    const auto byTurns = [] (juce::Range<float> angles) -> std::optional<juce::Slider::RotaryParameters>
    {
        // The reference works on the angles the manifest reports, in the same float arithmetic the
        // knob must match.
        auto start = angles.getStart(), end = angles.getEnd();

        // A start only stops moving once float spacing exceeds about 12.6, where adding 6.2831855
        // rounds back to the same value; checking it first keeps the loop from running forever.
        if (! std::isfinite (start) || ! std::isfinite (end) || (start < 0.0f && start + 6.2831855f == start))
            return std::nullopt;

        while (start < 0.0f)
        {
            start += 6.2831855f;
            end += 6.2831855f;
        }

        // After wrapping, equal or inverted angles give no travel, e.g. 40 to 40.
        if (! (start < end))
            return std::nullopt;

        return juce::Slider::RotaryParameters { start, end, true };
    };

    // -7.69e9 and -7.7e9 degrees sit on either side of the point where a turn stops moving the
    // start.
    std::vector<std::pair<double, double>> degrees = {
        { -150, 150 }, { 40, 40 }, { 0, 90 }, { -360, 0 }, { -720.25, -700 }, { -12345.678, 3 }, { -1e5, 1e5 },
        { -3.7e7, -3.6e7 }, { -2e8, 9e8 }, { -5e9, 5e9 }, { -7.69e9, 1 }, { -5e9, 3e38 },
        // A turn no longer moves these starts, or an angle is infinite: the travel stays.
        { -7.7e9, 0 }, { -1e12, 0 }, { -3e38, 3e38 }, { -1e39, 0 }, { -1e39, 1e39 }, { -150, 1e39 },
    };

    // A fixed seed keeps the 300 random cases the same on every run.
    juce::Random random (12);
    for (int i = 0; i < 300; ++i)
    {
        // Starts range from -1 to -1e9 degrees; spans run from 0.1 to 1e9 degrees.
        const auto start = -std::pow (10.0, random.nextDouble() * 9.0);
        degrees.push_back ({ start, start + std::pow (10.0, random.nextDouble() * 10.0 - 1.0) });
    }

    KnobRig rig;
    KnobArt art;
    // A copy of the skin, so its manifest can be replaced for each case without rebuilding the
    // store.
    auto skin = art.skin;
    // stopAtEnd false sets this apart from any travel the knob writes, which always has stopAtEnd
    // true.
    const juce::Slider::RotaryParameters earlier { 1.0f, 2.0f, false };

    for (auto [from, to] : degrees)
    {
        // %.17g prints each double with enough digits to read back exactly.
        const auto json = juce::String::formatted (R"({ "knob": { "startDegrees": %.17g, "endDegrees": %.17g } })", from, to);
        skin.manifest = {};
        skin.manifest.addLayer (json.toRawUTF8(), (int) json.getNumBytesAsUTF8());
        // No reference travel means the knob must keep the earlier travel.
        const auto expected = byTurns (skin.manifest.knobAngles ({})).value_or (earlier);

        // Reset before each case so no case inherits the previous travel.
        rig.slider().setRotaryParameters (earlier);
        rig.knob.setSkin (&skin, "knob");

        const auto travel = rig.slider().getRotaryParameters();
        // Exact equality: the knob must land on the same floats as step-by-step addition.
        const auto same = travel.startAngleRadians == expected.startAngleRadians
                       && travel.endAngleRadians == expected.endAngleRadians
                       && travel.stopAtEnd == expected.stopAtEnd;
        EXPECT_TRUE (same) << json << ": " << travel.startAngleRadians << " to " << travel.endAngleRadians
                           << ", expected " << expected.startAngleRadians << " to " << expected.endAngleRadians;
    }
}

TEST (Knob, HidesItsNameOnAPanelFace)
{
    KnobRig rig;
    // With a panel image in the skin, the name is hidden.
    KnobArt art (travel150, true);
    rig.knob.setSkin (&art.skin, "knob");

    EXPECT_FALSE (rig.label().isVisible());
    // Without the label, the slider fills the knob and the window takes the same bounds as in the
    // no-label layout case.
    EXPECT_EQ (rig.slider().getBounds(), juce::Rectangle<int> (0, 0, 240, 240));
    EXPECT_EQ (rig.valueWindow().getBounds(), juce::Rectangle<int> (46, 144, 149, 58));
    // The knob passes its skin on to the value window.
    EXPECT_EQ (rig.valueWindow().skin, &art.skin);
}

TEST (Knob, ValueWindowShowsOnHoverOnlyWhenActive)
{
    KnobRig rig;
    KnobArt art (travel150);
    rig.knob.setSkin (&art.skin, "knob");

    EXPECT_TRUE (rig.valueWindow().getText().isEmpty()) << "empty until the first hover";

    rig.hover();
    EXPECT_TRUE (rig.valueWindow().isVisible());
    // The window shows the slider's own text for the value 16.
    const auto expected = rig.slider().getTextFromValue (16.0);
    EXPECT_EQ (rig.valueWindow().getText(), expected);
    // The spoken description is the knob's name, a colon and the text.
    EXPECT_EQ (rig.valueWindow().getDescription(), "Distance: " + expected);

    // The pointer is nowhere near (no real mouse over the knob): leaving hides it.
    rig.leave();
    EXPECT_FALSE (rig.valueWindow().isVisible());

    // A value change while active updates the text.
    rig.slider().setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.valueWindow().getText(), rig.slider().getTextFromValue (40.0));

    // Disabling hides the window on hover and stops text updates.
    rig.knob.setValueWindowEnabled (false);
    rig.hover();
    EXPECT_FALSE (rig.valueWindow().isVisible());
    rig.slider().setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.valueWindow().getText(), rig.slider().getTextFromValue (40.0)) << "inactive: no updates";

    rig.knob.setValueWindowEnabled (true);
    // Enabling again and hovering brings the text up to the current value of 50.
    rig.hover();
    EXPECT_TRUE (rig.valueWindow().isVisible());
    EXPECT_EQ (rig.valueWindow().getText(), rig.slider().getTextFromValue (50.0));

    // Disabled before the art arrives: entering art mode keeps it off.
    KnobRig late;
    // Disabled before setSkin, so entering art mode must not turn it on.
    late.knob.setValueWindowEnabled (false);
    late.knob.setSkin (&art.skin, "knob");
    late.hover();
    EXPECT_FALSE (late.valueWindow().isVisible());

    // Enabling without art stays inactive.
    KnobRig bare;
    // Enabling alone does not activate the window without art.
    bare.knob.setValueWindowEnabled (true);
    bare.hover();
    EXPECT_FALSE (bare.valueWindow().isVisible());
}

TEST (Knob, FollowsTheParameterBothWays)
{
    KnobRig rig;
    auto* parameter = rig.processor.state.getParameter ("distance");

    // 60 in 8..80 maps to (60 - 8) / 72, about 0.722.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (60.0f));
    EXPECT_NEAR (rig.slider().getValue(), 60.0, 1.0e-3);

    rig.slider().setValue (20.0, juce::sendNotificationSync);
    // A slider change reaches the parameter through the attachment.
    EXPECT_NEAR (rig.processor.state.getRawParameterValue ("distance")->load(), 20.0f, 1.0e-3f);
}

//==============================================================================
TEST (ValueWindow, SpeaksOnlyWhenSomethingChanged)
{
    qv::ValueWindow window ("Gain");
    window.setBounds (0, 0, 80, 30);
    // The counter makes the window visible, so repaints reach it.
    RepaintCounter repaints (window);

    // The first text change repaints once.
    window.setText ("3 dB", "three decibels");
    EXPECT_EQ (window.getDescription(), "Gain: three decibels");
    EXPECT_EQ (repaints.count(), 1);

    window.setText ("3 dB", "three decibels");
    EXPECT_EQ (repaints.count(), 1) << "same text, same description: nothing";

    // Changing only the spoken text still counts as a change.
    window.setText ("3 dB", "");
    EXPECT_EQ (window.getDescription(), "Gain: 3 dB") << "an empty spoken text speaks the text";
    EXPECT_EQ (repaints.count(), 2);

    // Setting the dim state it already has repaints nothing.
    window.setDimmed (false);
    EXPECT_EQ (repaints.count(), 2);
    window.setDimmed (true);
    EXPECT_EQ (repaints.count(), 3);

    // Accessibility reports the window as static text, titled with its name and described with the
    // current description.
    const auto handler = window.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (handler->getTitle(), "Gain");
    EXPECT_EQ (handler->getDescription(), "Gain: 3 dB");
}

TEST (ValueWindow, PaintsADarkBoxWithoutArt)
{
    qv::ValueWindow window ("Value");
    window.setBounds (0, 0, 100, 40);
    window.setText ("12.5", "");

    // The window is painted on its own, with no skin set.
    Recording rec (window);
    const auto& ops = rec.renderer->ops;

    // Box, outline, then lettering in the body font.
    ASSERT_GE (ops.size(), 3u);
    EXPECT_EQ (ops[0].kind, RecordingRenderer::Op::path);
    // The first op is the box, filled with a darker shade of the background colour.
    EXPECT_EQ (ops[0].fill.colour, qv::colours::background.darker (0.4f));
    EXPECT_TRUE (rectNear (ops[0].area, { 0.0f, 0.0f, 100.0f, 40.0f }));
    EXPECT_EQ (ops[1].fill.colour, qv::colours::outline);
    EXPECT_TRUE (rectNear (ops[1].area, { 0.0f, 0.0f, 100.0f, 40.0f }, 0.05f)) << "the 1-pixel stroke half a pixel in";

    const auto glyphs = rec.renderer->ofKind (RecordingRenderer::Op::glyph);
    // One glyph per character of "12.5".
    ASSERT_EQ (glyphs.size(), 4u);
    EXPECT_EQ (glyphs[0].fill.colour, qv::colours::text);

    window.setDimmed (true);
    Recording dimmed (window);
    // Dimmed lettering uses the dim text colour.
    EXPECT_EQ (dimmed.renderer->ofKind (RecordingRenderer::Op::glyph)[0].fill.colour, qv::colours::textDim);
}

TEST (ValueWindow, ShowsOnlyLetteringOnAPanelAndUsesTheBezelWhenThere)
{
    // A skin holding only a panel image.
    const OneImageSkin panelArt ("panel_png", solidImage (72, 54, juce::Colours::red));

    qv::ValueWindow window ("Value");
    window.setBounds (0, 0, 100, 40);
    window.skin = &panelArt.skin;
    window.setText ("7", "");

    // Over a panel, only lettering is drawn: no box and no image.
    Recording plain (window);
    EXPECT_TRUE (plain.renderer->ofKind (RecordingRenderer::Op::path).empty()) << "no box over a painted face";
    EXPECT_EQ (plain.renderer->ofKind (RecordingRenderer::Op::image).size(), 0u);
    EXPECT_FALSE (plain.renderer->ofKind (RecordingRenderer::Op::glyph).empty());

    // A skin with a bezel image instead of a panel.
    const OneImageSkin bezelArt ("bezel_png", solidImage (50, 20, juce::Colours::green));
    window.skin = &bezelArt.skin;

    Recording bezel (window);
    const auto images = bezel.renderer->ofKind (RecordingRenderer::Op::image);
    ASSERT_EQ (images.size(), 1u);
    // The 50 x 20 bezel is stretched over the whole 100 x 40 window.
    EXPECT_TRUE (rectNear (images[0].area, { 0.0f, 0.0f, 100.0f, 40.0f }));
    EXPECT_EQ (bezel.renderer->ofKind (RecordingRenderer::Op::path).size(), 0u) << "glyphs are not paths";
}
