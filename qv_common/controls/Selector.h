#pragma once

namespace qv
{

/** A combo box whose face is one frame of a film strip, the frame following the selected
    item. In cycle mode a left click steps to the next item instead of opening the list. */
class Selector : public juce::ComboBox
{
public:
    enum Mode : int
    {
        dropDown = 0,
        cycle = 1
    };

    Selector (const juce::String& title, Mode mode);
    ~Selector() override = default;

    void setSkin (const Skin* newSkin, const juce::String& newArtName);

    /** True when the skin's store holds the art named by the selector. */
    bool hasArt() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    const Skin* skin = nullptr;
    juce::String artName { "selector" };
    Mode mode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};

} // namespace qv
