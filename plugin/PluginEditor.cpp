/*
 * Builds the plug-in window. When the art holds the figure, the tab and the page, it paints a
 * street with the card figure at the animation's shown position and sway, and puts an invisible
 * vertical slider over the paper tab to drive the distance parameter; otherwise it centres a plain
 * knob. A 30 Hz timer calls frame, which turns wall-clock time into a step for tick. Tick empties
 * the processor's meter peak, feeds the animation, and repaints only the boxes the card and tab
 * swept. All geometry comes from a StreetGeometry built from the skin's manifest in design pixels,
 * mapped to the screen by designToScreen.
 */
#include "PluginEditor.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
constexpr int pageWidth = 720;     // design size of the street page
constexpr int pageHeight = 540;
constexpr int frameRateHz = 30;
constexpr int fullDragPixels = 180;     // drag that spans the whole range at UI scale 1
// Floor on the tab's full-range drag: at UI scale 0.2, 0.2 × 180 rounds to 36, so 40 is used
// instead.
constexpr int shortestFullDrag = 40;
// Fallback knob layout only: the knob is inset by this margin, kept square and capped at
// largestKnob pixels.
constexpr int knobMargin = 16;
constexpr int largestKnob = 240;

// Slot mode's shading of the opening.
const juce::Colour openingInk { 0xff0f1012 };

constexpr const char* knobHelp { "How far along the street the pelloran is, from 8 metres (straight across) to 80. "
                              "Further away the pavement's notch climbs, the echoes off the walls close in on him, "
                              "the image narrows and the flutter between the buildings takes over. "
                              "The loudness stays where it was. Double-click to reset." };
constexpr const char* knobDescription { "Distance to the pelloran across the street, 8 to 80 metres, with the loudness matched." };
// Starts with a space because setupFace appends it straight after the knob's help text.
constexpr const char* tabHelp { " On the face it is the paper pull tab coming out of a slit in the pavement: "
                             "pull it out towards you to send him back along the street, push it in to bring him nearer. "
                             "With the tab focused, the arrow keys move him too." };

qv::ArtSource streetArt()
{
    // The default art table, compiled in as binary resources, used by the one-argument
    // constructor.
    return { QVArt::namedResourceList, QVArt::namedResourceListSize, QVArt::getNamedResource };
}

juce::RangedAudioParameter& distanceOf (PelloranProcessor& p)
{
    // The reference is dereferenced without a check outside debug builds, so the processor's
    // layout must declare "distance".
    auto* param = p.parameters.getParameter ("distance");
    jassert (param != nullptr);
    return *param;
}
} // namespace

//==============================================================================
juce::MouseEvent PelloranEditor::PullTab::mirrored (const juce::MouseEvent& e) const
{
    // Flips y within the tab's height: with a height of 100, a pointer at y 20 reaches the slider
    // as y 80.
    return e.withNewPosition (juce::Point<float> (e.position.x, (float) getHeight() - e.position.y));
}

// A vertical slider rises when the pointer moves up; the tab rises when it is pulled down.
void PelloranEditor::PullTab::mouseDown (const juce::MouseEvent& e)  { juce::Slider::mouseDown (mirrored (e)); }
void PelloranEditor::PullTab::mouseDrag (const juce::MouseEvent& e)  { juce::Slider::mouseDrag (mirrored (e)); }

void PelloranEditor::Timed::timerCallback()
{
    // Does nothing until the constructor assigns onTick.
    if (onTick)
        onTick();
}

//==============================================================================
PelloranEditor::PelloranEditor (PelloranProcessor& p) : PelloranEditor (p, streetArt()) {}

PelloranEditor::PelloranEditor (PelloranProcessor& p, const qv::ArtSource& art)
    : qv::EditorBase (p, art, pageWidth, pageHeight),
      processorRef (p),
      knob (p.parameters, "distance", "Distance"),
      anim (distanceOf (p).getValue(), p.meterBlocks.load())
{
    // Set before setupFace, which copies the title, description and help from this slider onto the
    // tab.
    knob.slider.setHelpText (knobHelp);
    knob.slider.setDescription (knobDescription);

    // With a face the knob stays attached to the parameter but is never shown.
    if (hasFace())
        setupFace();
    else
        addAndMakeVisible (knob);

    addAndMakeVisible (devReadout);
    devReadout.setVisible (false);

    // The callback is assigned before the timer starts, so the first tick already reaches frame.
    clock.onTick = [this] { frame(); };
    clock.startTimerHz (frameRateHz);

    setDefaultSize();
}

PelloranEditor::~PelloranEditor()
{
    // Stopped first so that no frame runs while members are being destroyed.
    clock.stopTimer();
    // Detaches the tab from blank before either is destroyed.
    tab.setLookAndFeel (nullptr);
}

bool PelloranEditor::hasFace() const
{
    // True only when all three pieces of art exist. It is re-evaluated on every layout, paint and
    // tick, not cached.
    return qv::hasArt (skin.art ("pelloran")) && qv::hasArt (skin.art ("tab")) && qv::hasArt (skin.panel);
}

void PelloranEditor::setupFace()
{
    tab.setLookAndFeel (&blank);
    tab.setSliderStyle (juce::Slider::LinearVertical);
    // A click on the tab does not jump the distance; only a drag or the keys move it.
    tab.setSliderSnapsToMousePosition (false);
    tab.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    tab.setTitle (knob.slider.getTitle());
    tab.setDescription (knob.slider.getDescription());
    tab.setHelpText (knob.slider.getHelpText() + juce::String (tabHelp));
    tab.setWantsKeyboardFocus (true);
    tab.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    auto& param = distanceOf (processorRef);
    // A second attachment to the same parameter, beside the knob's, with no undo manager.
    tabAttachment = std::make_unique<juce::SliderParameterAttachment> (param, tab, nullptr);

    // Alt-double-click resets to the default in metres: the default is normalised, so it is
    // converted back, giving the parameter's 16 m.
    tab.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()),
                                   juce::ModifierKeys::altModifier);
    addAndMakeVisible (tab);
}

void PelloranEditor::layoutContent (juce::Rectangle<int> contentArea)
{
    if (hasFace())
    {
        // The hit area is fixed by the layout; it does not follow the tab's moving picture.
        tab.setBounds (screenArea (rect ("tabHit")));
        // Scales the full drag with the UI: at scale 1.5 it is 270 pixels.
        tab.setMouseDragSensitivity (juce::jmax (shortestFullDrag,
                                                 qv::roundHalfEven (getUiScale() * (float) fullDragPixels)));
        return;
    }

    const auto area = contentArea.reduced (knobMargin);
    // Centred square: a 300 × 200 area gives a side of 200, offset 50 horizontally.
    const auto side = juce::jmin (area.getWidth(), area.getHeight(), largestKnob);
    knob.setBounds (area.getX() + (area.getWidth() - side) / 2,
                    area.getY() + (area.getHeight() - side) / 2,
                    side, side);
}

//==============================================================================
pelloran::StreetGeometry PelloranEditor::street() const
{
    return pelloran::StreetGeometry ([this] (const juce::String& key)
    {
        // Each call builds a fresh geometry over the manifest, with an empty rectangle as the
        // fallback for a missing key.
        return skin.manifest.rect (key, {});   // the manifest adds "layout."
    });
}

juce::AffineTransform PelloranEditor::designToScreen() const
{
    return pelloran::designToScreen (getDesignArea(), getUiScale());
}

// Each of these forwards to a freshly built StreetGeometry, so they always reflect the current
// manifest.
juce::Rectangle<float> PelloranEditor::rect (const juce::String& key) const      { return street().rect (key); }
juce::Point<float> PelloranEditor::point (const juce::String& key) const         { return street().point (key); }
bool PelloranEditor::tabInPage() const                                          { return street().tabInPage(); }
juce::AffineTransform PelloranEditor::tabTransform (float pos) const             { return street().tabTransform (pos); }
juce::Path PelloranEditor::tabShownSide() const                                  { return street().tabShownSide(); }
juce::Rectangle<float> PelloranEditor::tabDesign (float pos) const               { return street().tabDesign (pos); }

juce::AffineTransform PelloranEditor::cardTransform (float pos, float angleDegrees) const
{
    return street().cardTransform (pos, angleDegrees);
}

juce::Rectangle<float> PelloranEditor::cardDesign (float pos, float angleDegrees) const
{
    return street().cardDesign (pos, angleDegrees);
}

juce::Rectangle<int> PelloranEditor::screenArea (juce::Rectangle<float> design) const
{
    return pelloran::screenArea (design, designToScreen());
}

juce::Rectangle<int> PelloranEditor::getMovingArea() const
{
    // The box the moving pieces cover at the shown position, clipped to the design area.
    return screenArea (street().movingDesign (anim.shownPos)).getIntersection (getDesignArea());
}

//==============================================================================
void PelloranEditor::drawLayer (juce::Graphics& g, const juce::String& name, const juce::AffineTransform& t)
{
    const auto* image = skin.art (name);
    const auto r = rect (name);

    // Missing art or an empty layout rect draws nothing rather than a degenerate image.
    if (! qv::hasArt (image) || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);

    // The layer's own scale picks the resolution: a card far down the street needs fewer pixels.
    const auto pixelScale = skin.pixelScale (g) * std::sqrt (std::abs (t.getDeterminant()));
    // The layer transform works in design pixels and is applied before the design-to-screen
    // mapping.
    g.addTransform (t.followedBy (designToScreen()));
    image->draw (g, r, pixelScale, juce::RectanglePlacement::stretchToFit);
}

void PelloranEditor::paint (juce::Graphics& g)
{
    qv::EditorBase::paint (g);

    if (! hasFace())
        return;

    // The card is painted first, so the tab covers it where they overlap.
    drawLayer (g, "pelloran", cardTransform (anim.shownPos, anim.shownSway));

    const auto t = tabTransform (anim.shownPos);
    {
        // Beyond the slit the tab is behind the page.
        juce::Graphics::ScopedSaveState state (g);
        // The clip path is in design pixels, so it is mapped with the same transform as the
        // layers.
        g.reduceClipRegion (tabShownSide(), designToScreen());
        drawLayer (g, "tab", t);
    }

    if (tabInPage())
        return;

    const auto slot = rect ("slot");

    if (slot.getWidth() > 0.0f && slot.getHeight() > 0.0f)
    {
        // In slot mode the tab also shows inside the opening, shaded darkest at the top.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (screenArea (slot));
        drawLayer (g, "tab", t);
        // drawLayer restores its own transform, so the design mapping is added here only once, for
        // the shading.
        g.addTransform (designToScreen());
        // Shading runs from 0.97 alpha at the slot's top to 0.5 at its bottom, in design
        // coordinates.
        g.setGradientFill (juce::ColourGradient (openingInk.withAlpha (0.97f), 0.0f, slot.getY(),
                                                 openingInk.withAlpha (0.5f), 0.0f, slot.getBottom(), false));
        g.fillRect (slot);
    }
}

//==============================================================================
void PelloranEditor::frame()
{
    // The animation turns the high-resolution millisecond counter into the seconds elapsed since
    // the last frame.
    tick (anim.frameStep (juce::Time::getMillisecondCounterHiRes()));
}

void PelloranEditor::stepForTool (float dt)
{
    clock.stopTimer();
    tick (dt);
}

void PelloranEditor::tick (float dt)
{
    anim.advanceClock (dt);

    // Emptied every frame, face or not, so each block's level counts in exactly one frame.
    const auto peak = processorRef.meterPeak.exchange (0.0f);

    if (! hasFace())
        return;

    const auto geometry = street();
    pelloran::StreetAnimation::Input in;
    in.peak = peak;
    in.blocks = processorRef.meterBlocks.load();
    in.bob = geometry.number ("bob");
    in.target = distanceOf (processorRef).getValue();

    // False means nothing visible changed, so there is nothing to repaint.
    if (! anim.step (dt, in))
        return;

    // Repaint only the boxes around the old and the new positions.
    const auto oldCard = geometry.cardDesign (anim.shownPos, anim.shownSway);
    const auto oldTab = geometry.tabDesign (anim.shownPos);
    // Whether the position moved. A change of sway alone repaints only the card.
    const auto moved = anim.show();

    repaint (screenArea (oldCard.getUnion (geometry.cardDesign (anim.shownPos, anim.shownSway))));

    if (moved)
        repaint (screenArea (oldTab.getUnion (geometry.tabDesign (anim.shownPos))));
}
