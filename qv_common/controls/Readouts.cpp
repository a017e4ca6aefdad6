/*
 * Paints three read-outs. Lamp draws a frame of the skin's "lamp" strip, or a disc in its state
 * colour with a halo when not off; Lane draws a read-out well, a bar from the left or from the
 * centre, and up to four marks. Both present themselves to assistive tools as static text whose
 * description carries the spoken value. DevReadout stays hidden and out of the accessibility tree.
 */
namespace qv
{

//==============================================================================
Lamp::Lamp (const juce::String& title)
{
    setTitle (title);
    setDescription (title + ": off");
    setInterceptsMouseClicks (false, false);
}

void Lamp::setState (State newState, const juce::String& spokenWord)
{
    const auto word = spokenWord.isNotEmpty() ? spokenWord : juce::String ("off");
    const auto description = getTitle() + ": " + word;

    // The same state and spoken word mean no accessibility event and no repaint.
    if (newState == state && description == getDescription())
        return;

    state = newState;
    setDescription (description);

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    repaint();
}

void Lamp::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    // Values outside off, warn and good become 3, keeping the index within stateColours.
    const auto shown = (state == off || state == warn || state == good) ? (int) state : 3;

    if (skin != nullptr && skin->lamp != nullptr && skin->lamp->maxScale >= 1)
    {
        const auto frameCount = skin->manifest.frames ("lamp", 3);

        // A strip with fewer frames than the state shows its last frame; a failed draw falls
        // through to the disc.
        if (skin->lamp->drawFrame (g, r, skin->pixelScale (g), juce::jmin (shown, frameCount - 1), frameCount))
            return;
    }

    const juce::Colour stateColours[] = { colours::outline, colours::warn, colours::good, colours::accent };
    const auto c = stateColours[shown];

    const auto d = juce::jmin (r.getWidth(), r.getHeight());
    // The disc is the largest centred square, inset 12% of its side on each edge; the halo grows
    // it back by 14%.
    const auto disc = juce::Rectangle<float> (d, d).withCentre (r.getCentre()).reduced (0.12f * d);

    g.setColour (c);
    g.fillEllipse (disc);

    if (state != off)
    {
        g.setColour (c.withAlpha (0.25f));
        g.fillEllipse (disc.expanded (0.14f * d));
    }

    g.setColour (colours::background.withAlpha (0.6f));
    // The outline is at least one pixel wide, however small the lamp.
    g.drawEllipse (disc, juce::jmax (0.06f * d, 1.0f));
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
namespace
{
// Within 0..1; NaN (which jlimit passes through) counts as 0.
float withinUnit (float v) noexcept
{
    // Comparisons with NaN are false, so NaN gives 0; 1.5 gives 1 and -0.3 gives 0.
    return v > 0.0f ? juce::jmin (v, 1.0f) : 0.0f;
}
} // namespace

Lane::Lane (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

void Lane::setValue (float newValue, const juce::String& spokenText)
{
    const auto v = withinUnit (newValue);

    // The clamped value is compared, and any spoken text forces the update.
    if (std::abs (v - value) < 0.002f && spokenText.isEmpty())
        return;

    value = v;

    if (spokenText.isNotEmpty())
        setDescription (getTitle() + ": " + spokenText);

    repaint();
}

void Lane::setMark (int index, float position, juce::Colour colour, const juce::String& label)
{
    // Indices outside 0..3 are ignored.
    if (index < 0 || index > 3)
        return;

    marks[(size_t) index] = { withinUnit (position), colour, label, true };
    repaint();
}

void Lane::clearMarks()
{
    marks.fill (Mark {});
    repaint();
}

void Lane::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();

    paintReadoutWell (g, skin, r, 3.0f);

    // The horizontal inset follows the height too, so the bar keeps even margins.
    const auto m = 0.22f * r.getHeight();
    // For a 20-pixel-high lane m is 4.4, leaving a bar 11.2 pixels high.
    const auto inner = juce::Rectangle<float> (r.getX() + m, r.getY() + m, r.getWidth() - 2.0f * m, r.getHeight() - 2.0f * m);

    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return;

    g.setColour (barColour);

    if (fromCentre)
    {
        const auto cx = inner.getX() + 0.5f * inner.getWidth();
        // Width 100: value 0.75 fills 25 pixels right of the centre, 0.25 fills 25 pixels to its
        // left.
        const auto o = (value - 0.5f) * inner.getWidth();
        g.fillRect (juce::Rectangle<float> (juce::jmin (cx + o, cx), inner.getY(), std::abs (o), inner.getHeight()));
    }
    else
    {
        g.fillRect (juce::Rectangle<float> (inner.getX(), inner.getY(), juce::jmax (0.0f, value * inner.getWidth()), inner.getHeight()));
    }

    for (const auto& mark : marks)
    {
        if (! mark.on)
            continue;

        g.setColour (mark.colour);
        // Each mark is a 2-pixel stripe centred on its position, spanning the lane's full height.
        g.fillRect (juce::Rectangle<float> (inner.getX() + mark.position * inner.getWidth() - 1.0f, r.getY(), 2.0f, r.getHeight()));
    }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
DevReadout::DevReadout()
{
    setInterceptsMouseClicks (false, false);
    // Kept out of the accessibility tree as well as hidden.
    setAccessible (false);
    setVisible (false);
}

} // namespace qv
