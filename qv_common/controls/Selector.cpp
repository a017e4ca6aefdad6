/*
 * Paints a combo box's face from a film-strip image in the skin, choosing the frame from the
 * selected item index. In cycle mode a left click steps the selection instead of opening the list.
 * setSkin stores the skin and art name and hides the box's own text when the art is usable. hasArt
 * and paint look the art up again on every call, so a changed store takes effect at the next
 * repaint.
 */
namespace qv
{

Selector::Selector (const juce::String& title, Mode modeToUse)
    : juce::ComboBox (juce::String()),
      mode (modeToUse)
{
    setTitle (title);
    setDescription (title);
}

bool Selector::hasArt() const
{
    // Without a skin or a store there is nothing to look up, so the box paints and behaves as a
    // plain combo box.
    if (skin == nullptr || skin->store == nullptr)
        return false;

    const auto* art = skin->store->find (artName);
    return art != nullptr && art->maxScale >= 1;
}

void Selector::setSkin (const Skin* newSkin, const juce::String& newArtName)
{
    skin = newSkin;
    artName = newArtName;

    // With art the strip alone shows the choice, so the box's own text goes invisible.
    setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : colours::text);
    repaint();
}

void Selector::mouseDown (const juce::MouseEvent& e)
{
    // A right click still opens the normal list in cycle mode. With no items there is nothing to
    // step to.
    if (mode == cycle && ! e.mods.isRightButtonDown() && getNumItems() > 0)
    {
        // Wraps round: with 3 items and index 2 selected, (2 + 1) % 3 gives 0. With nothing
        // selected (index -1) it steps to 0. Listeners are told synchronously, before this
        // returns.
        setSelectedItemIndex ((getSelectedItemIndex() + 1) % getNumItems(), juce::sendNotificationSync);
        return;
    }

    juce::ComboBox::mouseDown (e);
}

void Selector::paint (juce::Graphics& g)
{
    if (hasArt())
    {
        // The manifest may name a frame count for the art. Otherwise there is one frame per item,
        // and never fewer than one.
        const auto frameCount = skin->manifest.frames (artName, juce::jmax (1, getNumItems()));
        // With no selection (-1) this shows frame 0. An index past the strip's end shows the last
        // frame.
        const auto frame = juce::jmin (juce::jmax (0, getSelectedItemIndex()), frameCount - 1);

        // If drawFrame reports failure, the plain combo box paints instead.
        if (skin->store->find (artName)->drawFrame (g, getLocalBounds().toFloat(), skin->pixelScale (g), frame, frameCount))
            return;
    }

    juce::ComboBox::paint (g);
}

} // namespace qv
