#pragma once

#include "PluginProcessor.h"
#include "StreetAnimation.h"
#include "StreetGeometry.h"

#include <qv_common/qv_common.h>

#include <functional>
#include <memory>

/** The street editor: a page of a street with the card figure of the performer on the far
    pavement and a paper pull tab in the near pavement that sets the distance. When the art
    lacks the figure, the tab or the page it shows the kit's knob instead.
*/
class PelloranEditor : public qv::EditorBase
{
public:
    /** The invisible slider over the tab's picture. Presses and drags are mirrored so that
        pulling the tab out (down) raises the distance; everything else is the slider's own. */
    class PullTab : public juce::Slider
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        juce::MouseEvent mirrored (const juce::MouseEvent&) const;
    };

    /** The frame clock; a separate timer because the base's own timer is not ours to run. */
    class Timed : public juce::Timer
    {
    public:
        ~Timed() override = default;
        void timerCallback() override;

        std::function<void()> onTick;
    };

    /** Paints no slider at all: the editor paints the tab's picture itself. */
    class Blank : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                               juce::Slider::SliderStyle, juce::Slider&) override {}
    };

    explicit PelloranEditor (PelloranProcessor&);

    /** The same editor over another art table, for tools that render other pictures. */
    PelloranEditor (PelloranProcessor&, const qv::ArtSource& art);
    ~PelloranEditor() override;

    void paint (juce::Graphics&) override;
    void layoutContent (juce::Rectangle<int> contentArea) override;

    bool hasFace() const;
    void setupFace();

    // Street face geometry, in design pixels unless the name says screen.
    juce::AffineTransform designToScreen() const;
    juce::Rectangle<float> rect (const juce::String& key) const;
    juce::Point<float> point (const juce::String& key) const;
    juce::Rectangle<int> screenArea (juce::Rectangle<float> design) const;
    void drawLayer (juce::Graphics&, const juce::String& name, const juce::AffineTransform& t);
    juce::AffineTransform cardTransform (float pos, float angleDegrees) const;
    juce::Rectangle<float> cardDesign (float pos, float angleDegrees) const;
    bool tabInPage() const;
    juce::AffineTransform tabTransform (float pos) const;
    juce::Path tabShownSide() const;
    juce::Rectangle<float> tabDesign (float pos) const;
    juce::Rectangle<int> getMovingArea() const;

    /** One animation step of dt seconds. */
    void tick (float dt);

    /** For tools that render frame by frame: stops the clock for good and steps once, unclamped. */
    void stepForTool (float dt);

    /** What the face shows now, for tools. */
    const pelloran::StreetAnimation& getAnimation() const noexcept   { return anim; }

private:
    pelloran::StreetGeometry street() const;
    void frame();

    PelloranProcessor& processorRef;
    qv::Knob knob;
    qv::DevReadout devReadout;
    Blank blank;
    PullTab tab;
    std::unique_ptr<juce::SliderParameterAttachment> tabAttachment;
    pelloran::StreetAnimation anim;
    Timed clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelloranEditor)
};
