/*
 * Maps the palette onto stock widget colours and supplies title and body fonts. Buttons, toggles
 * and rotary sliders are drawn from skin art when the skin holds usable images, and otherwise with
 * plain vector shapes. The skin pointer may be null; every art path checks it, and an art draw
 * that reports failure falls through to the plain drawing. The class also keeps popup menus inside
 * a plug-in editor and chooses how combo-box lists open.
 */
namespace qv
{

LookAndFeel::LookAndFeel()
{
    // Stock JUCE widgets pick up the palette through these colour ids.
    setColour (juce::ResizableWindow::backgroundColourId, colours::background);
    setColour (juce::Slider::rotarySliderFillColourId, colours::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, colours::accentSoft);
    setColour (juce::Slider::thumbColourId, colours::text);
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    // Slider text boxes get no background and no outline.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::TextButton::buttonColourId, colours::panel);
    setColour (juce::TextButton::buttonOnColourId, colours::accent);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, colours::background);
    setColour (juce::ToggleButton::textColourId, colours::text);
    setColour (juce::ToggleButton::tickColourId, colours::accent);
    setColour (juce::ComboBox::backgroundColourId, colours::panel);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::outlineColourId, colours::outline);
    setColour (juce::PopupMenu::backgroundColourId, colours::panel);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::background);
}

juce::Font LookAndFeel::titleFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

juce::Font LookAndFeel::bodyFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

//==============================================================================
namespace
{
    // Insets by dx and dy on each side but never below zero size: a 1 px wide rectangle with dx =
    // 1 ends up 0 wide.
    juce::Rectangle<float> insetClamped (juce::Rectangle<float> r, float dx, float dy)
    {
        return { r.getX() + dx, r.getY() + dy,
                 juce::jmax (0.0f, r.getWidth() - 2.0f * dx),
                 juce::jmax (0.0f, r.getHeight() - 2.0f * dy) };
    }
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    // A 1 px inset keeps the 1 px outline inside the bounds.
    const auto r = insetClamped (button.getLocalBounds().toFloat(), 1.0f, 1.0f);
    const bool on = button.getToggleState();

    if (skin != nullptr && hasArt (skin->button))
    {
        // Two frames are assumed when the manifest gives no count for "button".
        const int count = skin->manifest.frames ("button", 2);

        // Frame 0 off, 1 on or pressed, 2 hover (only strips of three or more frames have one).
        const int wanted = (down || on) ? 1 : ((highlighted && count > 2) ? 2 : 0);

        // jmin keeps the frame inside the strip; a one-frame strip always shows frame 0. If
        // drawing fails, the vector face is used.
        if (skin->button->drawFrame (g, r, skin->pixelScale (g), juce::jmin (wanted, count - 1), count))
            return;
    }

    // The vector face uses the accent when on and the panel colour when off. Pressed darkens it,
    // and pressed takes precedence over hover.
    auto face = on ? colours::accent : colours::panel;

    if (down)
        face = face.darker (0.2f);
    else if (highlighted)
        face = face.brighter (0.08f);

    g.setColour (face);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto b = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    if (skin != nullptr && hasArt (skin->toggle))
    {
        // Frame 0 is off and frame 1 is on; a one-frame strip shows frame 0 in both states.
        const int count = skin->manifest.frames ("toggle", 2);
        const float pixelScale = skin->pixelScale (g);

        if (skin->toggle->drawFrame (g, b, pixelScale, juce::jmin (on ? 1 : 0, count - 1), count))
        {
            // The hover veil is drawn over the art only while the toggle is not pressed.
            if (highlighted && ! down)
            {
                g.setColour (colours::text.withAlpha (0.08f));
                g.fillRoundedRectangle (b, 4.0f);
            }

            // Over a painted panel the caption is part of the panel's lettering.
            if (! hasArt (skin->panel))
                drawValueText (g, *skin, button.getButtonText(),
                               insetClamped (b, 2.0f, b.getHeight() * 0.3f),
                               juce::Justification::centred, pixelScale, colours::text);
            return;
        }
    }

    // This path also uses "button" art when the skin has it. The caption turns the background
    // colour on, where the face is the accent.
    drawButtonBackground (g, button, juce::Colours::transparentBlack, highlighted, down);
    g.setColour (on ? colours::background : colours::text);
    g.setFont (bodyFont (14.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A parent set explicitly in the options always wins.
    if (auto* parent = options.getParentComponent())
        return parent;

    // A menu opened inside a plug-in editor becomes its child rather than a desktop window.
    if (auto* target = options.getTargetComponent())
    {
        // The target may itself be the editor.
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (target))
            return editor;

        if (auto* editor = target->findParentComponentOfClass<juce::AudioProcessorEditor>())
            return editor;
    }

    // Otherwise the base class decides, so the menu may open as a desktop window.
    return juce::LookAndFeel_V2::getParentComponentForMenuOptions (options);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);
    auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return options;

    const int n = box.getNumItems();
    // Each item's height is taken from the box's label, at least 1 px.
    const int h = juce::jmax (1, label.getHeight());
    const int border = getPopupMenuBorderSizeWithOptions (options);

    // When the whole list fits inside the editor, don't force the menu to scroll to the
    // selected item: it opens in full instead.
    if (n * h + 2 * border + 8 < editor->getHeight() - 31)
        return options.withItemThatMustBeVisible (0);

    return options;
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the label's own font, so a font set on a label is kept instead of being replaced.
    return label.getFont();
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label; only its font and justification change here.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (bodyFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

//==============================================================================
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    // Insets by 6 px on each side, clamped at zero.
    const juce::Rectangle<float> r ((float) x + 6.0f, (float) y + 6.0f,
                                    juce::jmax (0.0f, (float) width - 12.0f),
                                    juce::jmax (0.0f, (float) height - 12.0f));
    const float radius = juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
    // position runs from 0 to 1 across the sweep; 0.5 gives the angle halfway between start and
    // end.
    const float angle = startAngle + position * (endAngle - startAngle);

    // Art is tried first; the vector dial is drawn only if the art path returns false.
    if (drawRotaryArt (g, r, radius, position, angle, slider))
        return;

    drawDial (g, r, radius, position, startAngle, endAngle, angle, slider.isEnabled());
}

bool LookAndFeel::drawRotaryArt (juce::Graphics& g, juce::Rectangle<float> r, float radius, float position,
                                 float angle, juce::Slider& slider)
{
    if (skin == nullptr || skin->store == nullptr)
        return false;

    // Each slider may name its own art; the knob control sets this property.
    const auto name = slider.getProperties().getWithDefault ("qvKnobArt", "knob").toString();
    const auto* image = skin->store->find (name);

    if (! hasArt (image))
        return false;

    // With the default count of 1, a single image is rotated instead of being stepped through
    // frames.
    const int count = skin->manifest.frames (name, 1);
    const float pixelScale = skin->pixelScale (g);
    juce::Rectangle<float> veil;
    bool drawn;

    if (count > 1)
    {
        // Picks the frame nearest the position: 64 frames at 0.5 give 31.5, which rounds half-even
        // to 32.
        const float frame = (float) (count - 1) * position;
        veil = r;
        drawn = image->drawFrame (g, r, pixelScale, roundHalfEven (frame), count);
    }
    else
    {
        const auto centre = r.getCentre();
        // A rotated image fills the square of the dial's radius around the centre.
        veil = { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
        drawn = image->drawRotated (g, veil, pixelScale, angle);
    }

    // A disabled knob gets a veil over exactly the area that was drawn.
    if (drawn && ! slider.isEnabled())
    {
        g.setColour (colours::background.withAlpha (0.55f));
        g.fillRect (veil);
    }

    return drawn;
}

void LookAndFeel::drawDial (juce::Graphics& g, juce::Rectangle<float> r, float radius, float position,
                            float startAngle, float endAngle, float angle, bool enabled)
{
    const auto centre = r.getCentre();
    const float cx = centre.x, cy = centre.y;

    // The stroke is at least 3 px, otherwise 14% of the radius: a radius of 50 gives 7.
    const float stroke = juce::jmax (3.0f, 0.14f * radius);
    const float arcRadius = radius - stroke / 2.0f;   // the arcs' outer edge touches radius
    const juce::PathStrokeType strokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (enabled ? colours::accentSoft : colours::outline);
    g.strokePath (track, strokeType);

    // The value arc is skipped at position zero, where it would have no length.
    if (position > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
        g.setColour (enabled ? colours::accent : colours::textDim);
        g.strokePath (value, strokeType);
    }

    // The body sits inside the arcs: radius 50 and stroke 7 give an arc radius of 46.5 and a body
    // radius of 36.7.
    const float body = arcRadius - 1.4f * stroke;
    g.setColour (colours::panel);
    g.fillEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body);
    g.setColour (colours::outline);
    g.drawEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body, 1.5f);

    const float pointerWidth = juce::jmax (3.0f, 0.12f * body);
    juce::Path pointer;
    // The pointer is built pointing up from the origin, 4 px inside the body's edge and 45% of the
    // body radius long. It is then rotated by the angle and moved to the centre.
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, 4.0f - body, pointerWidth, 0.45f * body, pointerWidth / 2.0f);
    g.setColour (colours::text);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}

} // namespace qv
