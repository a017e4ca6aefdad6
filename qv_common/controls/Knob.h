#pragma once

namespace qv
{

/** A labelled rotary control bound to one parameter of a value tree state.

    Plain mode (the default, and whenever the knob art is missing): the slider shows its own
    editable text box and the value window stays hidden. Art mode (setSkin with a skin whose
    store holds the knob art): no text box, the dial's travel comes from the manifest, and a
    hover read-out shows the value text. The slider itself is painted by the editor's
    look-and-feel, which finds the art through the slider's "qvKnobArt" property.
*/
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& name);
    ~Knob() override;

    void setSkin (const Skin* newSkin, const juce::String& artName);

    /** True when the skin's store holds the art that the slider's "qvKnobArt" names. */
    bool artMode() const;

    void setNameVisible (bool shouldBeVisible);
    void setValueWindowEnabled (bool shouldBeEnabled);
    void updateValueText();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;

    juce::Slider slider;   // public so that the owner can set its help text and description

private:
    void showTextBox();

    juce::Label nameLabel;
    ValueWindow valueWindow { "Value" };
    const Skin* skin = nullptr;
    bool valueWindowActive = false;
    bool valueWindowEnabled = true;

    // Last, so that it goes first: the slider is detached before anything else is destroyed.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace qv
