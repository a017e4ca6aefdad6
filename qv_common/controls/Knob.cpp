namespace qv
{

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& name)
    : attachment (state, parameterId, slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    showTextBox();
    slider.setTitle (name);
    slider.setDescription (name);
    addAndMakeVisible (slider);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (LookAndFeel::bodyFont (14.0f));
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    valueWindow.setTitle (name);
    valueWindow.setInterceptsMouseClicks (false, false);
    valueWindow.setVisible (false);
    addChildComponent (valueWindow);

    // Hovering the text box or any other part of the dial counts as hovering the knob.
    slider.addMouseListener (this, true);
    slider.onValueChange = [this] { updateValueText(); };
}

Knob::~Knob()
{
    slider.removeMouseListener (this);
}

void Knob::showTextBox()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
}

bool Knob::artMode() const
{
    if (skin == nullptr || skin->store == nullptr)
        return false;

    const auto artName = slider.getProperties().getWithDefault ("qvKnobArt", "knob").toString();
    const auto* art = skin->store->find (artName);
    return art != nullptr && art->maxScale >= 1;
}

void Knob::setSkin (const Skin* newSkin, const juce::String& artName)
{
    skin = newSkin;
    slider.getProperties().set ("qvKnobArt", artName);

    valueWindow.skin = newSkin;
    valueWindow.repaint();

    if (artMode())
    {
        const auto onPanel = skin->panel != nullptr && skin->panel->maxScale >= 1;
        nameLabel.setVisible (! onPanel);

        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        valueWindowActive = valueWindowEnabled;

        const auto current = slider.getRotaryParameters();
        const auto angles = skin->manifest.knobAngles ({ current.startAngleRadians, current.endAngleRadians });
        auto start = angles.getStart();
        auto end = angles.getEnd();

        // The slider wants angles from 0 upwards.
        while (start < 0.0f)
        {
            start += 6.2831855f;
            end += 6.2831855f;
        }

        if (start < end)
            slider.setRotaryParameters (start, end, true);
    }
    else
    {
        nameLabel.setVisible (true);
        showTextBox();
        valueWindowActive = false;
        valueWindow.setVisible (false);
    }

    resized();
    repaint();
}

void Knob::setNameVisible (bool shouldBeVisible)
{
    nameLabel.setVisible (shouldBeVisible);
    resized();
}

void Knob::setValueWindowEnabled (bool shouldBeEnabled)
{
    valueWindowEnabled = shouldBeEnabled;

    if (shouldBeEnabled && artMode())
    {
        valueWindowActive = true;
    }
    else
    {
        valueWindowActive = false;
        valueWindow.setVisible (false);
    }
}

void Knob::updateValueText()
{
    if (! valueWindowActive)
        return;

    const auto t = slider.getTextFromValue (slider.getValue());
    valueWindow.setText (t, t);
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    if (! valueWindowActive)
        return;

    updateValueText();
    valueWindow.setVisible (true);
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    if (! isMouseOverOrDragging (true))
        valueWindow.setVisible (false);
}

void Knob::resized()
{
    auto bounds = getLocalBounds();

    if (nameLabel.isVisible())
        nameLabel.setBounds (bounds.removeFromTop (juce::jmin (bounds.getHeight(), 18)));

    slider.setBounds (bounds);

    const auto s = bounds.toFloat();
    const auto window = juce::Rectangle<float> (0.62f * s.getWidth(), 0.24f * s.getHeight())
                            .withCentre (s.getCentre())
                            .translated (0.0f, 0.22f * s.getHeight());

    valueWindow.setBounds (roundHalfEven (window.getX()), roundHalfEven (window.getY()),
                           roundHalfEven (window.getWidth()), roundHalfEven (window.getHeight()));
}

} // namespace qv
