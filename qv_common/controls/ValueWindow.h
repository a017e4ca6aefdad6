#pragma once

namespace qv
{

/** A small read-out of a control's value text, drawn on a bezel (or a dark box) with the
    skin's glyph strip (or the body font). Assistive tools read it as static text whose
    description is the title, ": " and the spoken text.
*/
class ValueWindow : public juce::Component
{
public:
    explicit ValueWindow (const juce::String& title);
    ~ValueWindow() override = default;

    /** Shows a text; an empty spoken text speaks the text itself. Nothing happens, not even a
        repaint, when neither the text nor the description changes. */
    void setText (const juce::String& newText, const juce::String& spokenText);
    const juce::String& getText() const noexcept { return text; }

    void setDimmed (bool shouldBeDimmed);

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const Skin* skin = nullptr;   // not owned

private:
    juce::String text;
    float textFill = 0.62f;   // share of the height that the lettering fills
    bool dimmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueWindow)
};

} // namespace qv
