#pragma once

namespace qv
{

/** A text button drawn from the skin's "button" strip (off, on and hover frames), lettered by
    one frame of the store's "words" strip or by its own text in glyph-strip lettering. */
class ArtButton : public juce::TextButton
{
public:
    explicit ArtButton (const juce::String& name);
    ~ArtButton() override = default;

    /** A negative frame or a count of 0 or less letters the button with its text instead. */
    void setLetteringFrame (int frame, int frameCount);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const Skin* skin = nullptr;   // not owned

private:
    int letteringFrame = -1;
    int letteringFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtButton)
};

} // namespace qv
