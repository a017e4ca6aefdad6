#pragma once

namespace qv
{

/** A status lamp: one frame of the skin's "lamp" strip, or a coloured disc without that art. */
class Lamp : public juce::Component
{
public:
    /** Painting treats any value other than off, warn and good like accent. */
    enum State : int
    {
        off = 0,
        warn = 1,
        good = 2,
        accent = 3
    };

    explicit Lamp (const juce::String& title);
    ~Lamp() override = default;

    /** The description becomes the title, ": " and the spoken word ("off" when it is empty,
        whatever the state); assistive tools are told only when something changed. */
    void setState (State newState, const juce::String& spokenWord);
    State getState() const noexcept { return state; }

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;   // not owned

private:
    State state = off;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lamp)
};

//==============================================================================
/** A horizontal bar showing a value in 0..1, from the left or from the centre, with up to
    four coloured marks along it. */
class Lane : public juce::Component
{
public:
    struct Mark
    {
        float position = 0.0f;
        juce::Colour colour;   // transparent black
        juce::String label;    // kept with the mark, never drawn
        bool on = false;
    };

    explicit Lane (const juce::String& title);
    ~Lane() override = default;

    /** Changes under 0.002 without a spoken text are dropped, so a busy meter does not
        repaint for nothing. */
    void setValue (float newValue, const juce::String& spokenText);
    float getValue() const noexcept { return value; }

    void setMark (int index, float position, juce::Colour colour, const juce::String& label);
    void clearMarks();
    const Mark& getMark (int index) const { return marks[(size_t) juce::jlimit (0, 3, index)]; }

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;   // not owned
    bool fromCentre = false;
    juce::Colour barColour = colours::accent;

private:
    float value = 0.0f;
    std::array<Mark, 4> marks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lane)
};

//==============================================================================
/** A developer read-out that stays hidden and ignores what it is given. */
class DevReadout : public juce::Component
{
public:
    DevReadout();
    ~DevReadout() override = default;

    void setText (const juce::String&) {}
    void paint (juce::Graphics&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevReadout)
};

} // namespace qv
