#pragma once

namespace qv
{

/** The recessed well behind a read-out: the skin's bezel art when it draws, nothing over a
    painted panel face (the read-out shows only its content there), otherwise a dark rounded
    box in the palette. */
inline void paintReadoutWell (juce::Graphics& g, const Skin* skin, juce::Rectangle<float> r, float cornerRadius)
{
    const auto drewBezel = skin != nullptr && skin->bezel != nullptr
                        && r.getWidth() > 0.0f && r.getHeight() > 0.0f
                        && skin->bezel->draw (g, r, skin->pixelScale (g), juce::RectanglePlacement::stretchToFit);

    const auto onPanel = skin != nullptr && skin->panel != nullptr && skin->panel->maxScale >= 1;

    if (drewBezel || onPanel)
        return;

    g.setColour (colours::background.darker (0.4f));
    g.fillRoundedRectangle (r, cornerRadius);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (r.reduced (0.5f), cornerRadius, 1.0f);
}

} // namespace qv
