/*
 * Builds one toggling radio ArtButton per value string of a choice parameter, sends a click to the
 * parameter as a complete gesture through a ParameterAttachment, and mirrors parameter changes
 * back into toggle states. The buttons share one radio id, and resizing splits the bounds evenly
 * along a row or column.
 */
namespace qv
{

/** Radio group ids shared by every group in the process, so that two groups never mix
    (JUCE finds a button's radio siblings by id among its parent's children). */
static int nextRadioGroupId()
{
    // The atomic fetch_add hands each group its own id even when groups are built on different
    // threads.
    static std::atomic<int> counter { 39680 };
    return counter.fetch_add (1);
}

ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& title)
{
    setTitle (title);
    setDescription (title);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    parameter = state.getParameter (parameterId);

    // For an unknown id the group stays empty: no buttons and no attachment.
    if (parameter == nullptr)
        return;

    const auto valueStrings = parameter->getAllValueStrings();
    const auto groupId = nextRadioGroupId();
    const auto n = valueStrings.size();

    for (int j = 0; j < n; ++j)
    {
        const auto& s = valueStrings[j];
        auto* button = buttons.add (new ArtButton (s));

        button->setButtonText (s);
        button->setTitle (s);
        button->setDescription (title + ": " + s);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (groupId, juce::dontSendNotification);

        // Inner buttons join both neighbours, the ends only their inner side, so a lone button has
        // no connected edges.
        int edges = 0;
        if (j != 0)     edges |= juce::Button::ConnectedOnLeft;
        if (j != n - 1) edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges (edges);

        // Only a button that ends up on writes the parameter; its index j is the choice value
        // sent.
        button->onClick = [this, j]
        {
            if (attachment != nullptr && buttons[j]->getToggleState())
                attachment->setValueAsCompleteGesture ((float) j);
        };

        addAndMakeVisible (button);
    }

    // Made after the buttons exist, because its callback sets their toggle states.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                              [this] (float v) { showParameterValue (v); },
                                                              state.undoManager);
    // Shows the parameter's current value on the buttons straight away.
    attachment->sendInitialUpdate();
}

ButtonGroup::~ButtonGroup()
{
    // No parameter callback may reach the buttons while they go.
    attachment.reset();

    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);
}

void ButtonGroup::showParameterValue (float v)
{
    // Halves round to even, so 0.5 picks button 0 and 1.5 button 2; an index past the last button
    // turns them all off.
    const auto index = roundHalfEven (v);

    for (int j = 0; j < buttons.size(); ++j)
        buttons[j]->setToggleState (j == index, juce::dontSendNotification);
}

void ButtonGroup::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    resized();
}

void ButtonGroup::setSkin (const Skin* newSkin)
{
    for (auto* button : buttons)
    {
        button->skin = newSkin;
        button->repaint();
    }
}

void ButtonGroup::setHelpText (const juce::String& text)
{
    juce::Component::setHelpText (text);

    for (auto* button : buttons)
        button->setHelpText (text);
}

void ButtonGroup::resized()
{
    const auto n = buttons.size();

    if (n == 0)
        return;

    const auto bounds = getLocalBounds();
    // A group taller than wide stacks its buttons even when not set vertical.
    const auto column = vertical || bounds.getWidth() < bounds.getHeight();

    // Integer shares from what remains: the last buttons take the remainder.
    auto remaining = column ? bounds.getHeight() : bounds.getWidth();
    auto position = column ? bounds.getY() : bounds.getX();

    for (int i = 0; i < n; ++i)
    {
        // For 100 pixels and 3 buttons: 33, then 67/2 = 33, then 34.
        const auto size = remaining / (n - i);

        if (column)
            buttons[i]->setBounds (bounds.getX(), position, bounds.getWidth(), size);
        else
            buttons[i]->setBounds (position, bounds.getY(), size, bounds.getHeight());

        position += size;
        remaining -= size;
    }
}

} // namespace qv
