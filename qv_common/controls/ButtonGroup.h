#pragma once

namespace qv
{

/** A row (or column) of radio art buttons, one per value string of a choice parameter,
    kept in step with the parameter both ways. */
class ButtonGroup : public juce::Component
{
public:
    ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& title);
    ~ButtonGroup() override;

    /** Turns on the button of the value index nearest v (halves to even) and every other off. */
    void showParameterValue (float v);

    /** Stacks the buttons in a column even when the group is wider than high. */
    void setVertical (bool shouldBeVertical);

    void setSkin (const Skin* newSkin);
    void setHelpText (const juce::String& text);

    int getNumButtons() const noexcept { return buttons.size(); }
    ArtButton* getButton (int index) const noexcept { return buttons[index]; }

    void resized() override;

private:
    juce::RangedAudioParameter* parameter = nullptr;   // not owned; null for an unknown id
    juce::OwnedArray<ArtButton> buttons;                // index = value index
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool vertical = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonGroup)
};

} // namespace qv
