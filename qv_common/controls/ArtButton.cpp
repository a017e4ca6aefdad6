/*
 * Paints an art button from the skin's "button" strip, choosing the frame from its down, toggle
 * and hover state, then letters it with a "words" frame or its own text.
 */
namespace qv
{

ArtButton::ArtButton (const juce::String& name)
    : juce::TextButton (name)
{
    setTitle (name);
    setDescription (name);
}

void ArtButton::setLetteringFrame (int frame, int frameCount)
{
    letteringFrame = frame;
    letteringFrames = frameCount;
    repaint();
}

void ArtButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Without a drawable button picture the plain JUCE text button is painted instead.
    if (skin == nullptr || skin->button == nullptr || skin->button->maxScale < 1)
    {
        juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    const auto r = getLocalBounds().toFloat();
    const auto p = skin->pixelScale (g);
    const auto frameCount = skin->manifest.frames ("button", 2);

    auto frame = 0;

    // Down or toggled wins over hover, and the hover frame is used only when the strip has more
    // than two frames.
    if (shouldDrawButtonAsDown || getToggleState())
        frame = 1;
    else if (frameCount > 2 && shouldDrawButtonAsHighlighted)
        frame = 2;

    // A frame that fails to draw still gets its lettering.
    skin->button->drawFrame (g, r, p, juce::jmin (frame, frameCount - 1), frameCount);

    const auto* words = skin->store != nullptr ? skin->store->find ("words") : nullptr;

    if (words != nullptr && words->maxScale >= 1 && letteringFrame >= 0 && letteringFrames > 0)
    {
        words->drawFrame (g, r, p, letteringFrame, letteringFrames);
        return;
    }

    // Text lettering fills the middle 80% of the width and 40% of the height; a toggled button
    // letters in the background colour.
    const auto area = r.reduced (0.1f * r.getWidth(), 0.3f * r.getHeight());
    drawValueText (g, *skin, getButtonText(), area, juce::Justification::centred, p,
                   getToggleState() ? colours::background : colours::text);
}

} // namespace qv
