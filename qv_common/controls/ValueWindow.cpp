/*
 * Shows a value text on a well and keeps an accessible description made of the title and a spoken
 * form of the value. setText and setDimmed skip all work when nothing changes. paint draws the
 * text through drawValueText in the normal or the dim colour.
 */
namespace qv
{

ValueWindow::ValueWindow (const juce::String& title)
{
    setTitle (title);
    // Clicks land on the window itself but not on any children.
    setInterceptsMouseClicks (true, false);
}

void ValueWindow::setText (const juce::String& newText, const juce::String& spokenText)
{
    // For example, title "Gain", text "-3.0" and an empty spoken text give "Gain: -3.0".
    const auto description = getTitle() + ": " + (spokenText.isNotEmpty() ? spokenText : newText);

    if (newText == text && description == getDescription())
        return;

    text = newText;
    setDescription (description);

    // The event follows setDescription, so assistive tools read the new description.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    repaint();
}

void ValueWindow::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;

    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const auto p = skin != nullptr ? skin->pixelScale (g) : 1.0f;

    paintReadoutWell (g, skin, r, 4.0f);

    if (text.isEmpty())
        return;

    // Takes 6% of the width off each side. Vertically it keeps textFill of the height: at 100 px
    // high, 19 px go from top and bottom and 62 px remain.
    const auto area = r.reduced (0.06f * r.getWidth(), (1.0f - textFill) * r.getHeight() * 0.5f);
    // A default-constructed Skin gives drawValueText a reference to use when no skin is set.
    static const Skin noArt;

    drawValueText (g, skin != nullptr ? *skin : noArt, text, area, juce::Justification::centred, p,
                   dimmed ? colours::textDim : colours::text);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace qv
