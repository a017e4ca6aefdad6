#pragma once

namespace qv
{

/** The kit's look-and-feel: the palette on the framework's colour ids, buttons, toggles and
    the rotary dial drawn from the skin's art when it is there and as palette vectors when it
    is not, and pop-up menus kept inside the plug-in editor.

    `skin` is not owned; the owner sets it right after construction and keeps the skin alive
    while this draws. Null means plain drawing everywhere.
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    static juce::Font titleFont (float height);
    static juce::Font bodyFont (float height);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    const Skin* skin = nullptr;

private:
    bool drawRotaryArt (juce::Graphics&, juce::Rectangle<float> area, float radius, float position,
                        float angle, juce::Slider&);
    static void drawDial (juce::Graphics&, juce::Rectangle<float> area, float radius, float position,
                          float startAngle, float endAngle, float angle, bool enabled);

    JUCE_DECLARE_NON_COPYABLE (LookAndFeel)
};

} // namespace qv
