namespace qv
{

namespace
{
constexpr float fullTurn = 6.2831855f;

struct Turned
{
    float angle;
    juce::int64 turns;
    bool stuck;   // a turn no longer moves the angle
};

/** Adds a full turn to angle, one float addition after another, `limit` times or (when
    untilNotNegative) until the angle is not negative, and counts the turns: the result of the
    plain loop, in bounded time. Within one binade of magnitudes 16 and up every addition moves
    the angle by the same step (its spacing is at least 2^-19, so no rounding ties), so all the
    steps that stay clear of the binade's edges are taken at once; the rest one by one. */
Turned addTurns (float angle, juce::int64 limit, bool untilNotNegative) noexcept
{
    juce::int64 turns = 0;

    while (turns < limit && ! (untilNotNegative && angle >= 0.0f))
    {
        const auto next = angle + fullTurn;

        if (next == angle)
            return { angle, turns, true };

        if (std::abs (angle) >= 16.0f)
        {
            int e = 0;
            std::frexp (angle, &e);   // 2^(e-1) <= |angle| < 2^e, spacing 2^(e-24)
            const auto low = std::ldexp (1.0, e - 1), high = std::ldexp (1.0, e), spacing = std::ldexp (1.0, e - 24);
            const auto step = (double) next - (double) angle;

            // Room to the edge, less a spacing: every exact sum up to there rounds in this binade.
            const auto room = angle < 0.0f ? -low - spacing - (double) angle : high - spacing - (double) angle;
            auto steps = juce::jmin ((juce::int64) std::floor (room / step), limit - turns);

            if (steps > 1)
            {
                angle = (float) ((double) angle + (double) steps * step);
                turns += steps;
                continue;
            }
        }

        angle = next;
        ++turns;
    }

    return { angle, turns, false };
}

/** The knob's travel moved up by whole turns until it starts at 0 or above, as the slider
    wants it; nothing when an angle is not finite or so far out that a turn no longer moves it. */
std::optional<juce::Range<float>> fromZeroUp (juce::Range<float> angles) noexcept
{
    if (! std::isfinite (angles.getStart()) || ! std::isfinite (angles.getEnd()))
        return std::nullopt;

    const auto start = addTurns (angles.getStart(), std::numeric_limits<juce::int64>::max(), true);

    if (start.stuck)
        return std::nullopt;

    const auto end = addTurns (angles.getEnd(), start.turns, false);
    return juce::Range<float> (start.angle, end.angle);
}
} // namespace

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
        const auto angles = fromZeroUp (skin->manifest.knobAngles ({ current.startAngleRadians, current.endAngleRadians }));

        if (angles.has_value() && angles->getStart() < angles->getEnd())
            slider.setRotaryParameters (angles->getStart(), angles->getEnd(), true);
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
