/*
 * Builds the about page. Three centred labels show the compiled product name, version and maker.
 * One button passes the maker's address to openAddress, and the other only hides the panel. The
 * constructor installs the panel's own look-and-feel and the destructor removes it. paint fills
 * the background and adds a thin accent bar along the top, and resized centres a block of
 * fixed-height rows.
 */
#include "ProductIdentity.h"

namespace qv
{

EditorBase::AboutPanel::AboutPanel()
    : siteButton (identity::makerDomain()),
      closeButton ("Close")
{
    // paint fills every pixel, so components underneath need not be repainted behind the panel.
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);

    titleLabel.setText (identity::productName(), juce::dontSendNotification);
    titleLabel.setFont (LookAndFeel::titleFont (26.0f));
    titleLabel.setColour (juce::Label::textColourId, colours::text);

    versionLabel.setText ("Version " + identity::version(), juce::dontSendNotification);
    versionLabel.setFont (LookAndFeel::bodyFont (13.0f));
    versionLabel.setColour (juce::Label::textColourId, colours::textDim);

    taglineLabel.setText ("Free, from " + identity::makerName() + ".", juce::dontSendNotification);
    taglineLabel.setFont (LookAndFeel::bodyFont (14.0f));
    taglineLabel.setColour (juce::Label::textColourId, colours::textDim);

    for (auto* label : { &titleLabel, &versionLabel, &taglineLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    // A missing browser or desktop is not worth telling anyone about: the panel just stays.
    siteButton.onClick = [this] { openAddress (juce::URL (identity::makerAddress())); };
    // Close only hides the panel; the object stays and can be shown again.
    closeButton.onClick = [this] { setVisible (false); };

    siteButton.setTitle ("Open " + identity::makerDomain());

    addAndMakeVisible (siteButton);
    addAndMakeVisible (closeButton);
}

EditorBase::AboutPanel::~AboutPanel()
{
    // The component must not keep pointing at its own lookAndFeel member, which is destroyed after
    // this body runs.
    setLookAndFeel (nullptr);
}

void EditorBase::AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);

    const auto bounds = getLocalBounds();
    g.setColour (colours::accentSoft);
    // The accent bar is 3 px tall, or the whole height when the panel is shorter than that.
    g.fillRect (bounds.withHeight (juce::jmin (3, bounds.getHeight())));
}

void EditorBase::AboutPanel::resized()
{
    // The block height is the last row's offset plus its height: 138 + 28 = 166.
    constexpr int blockHeight = 166;

    const auto bounds = getLocalBounds();
    // Leaves 12 px on each side and caps the width at 300. A 200-wide panel gets a block 176 wide.
    const auto blockWidth = juce::jmin (300, bounds.getWidth() - 24);
    const auto x0 = bounds.getX() + (bounds.getWidth() - blockWidth) / 2;
    const auto y0 = bounds.getY() + (bounds.getHeight() - blockHeight) / 2;

    // Rows are offsets from the block's top. The tagline ends at 94 and the site button starts at
    // 106, a 12 px gap. The buttons are 4 px apart (134 to 138).
    const auto row = [&] (int offset, int height) { return juce::Rectangle<int> (x0, y0 + offset, blockWidth, height); };

    titleLabel.setBounds   (row (0, 38));
    versionLabel.setBounds (row (38, 28));
    taglineLabel.setBounds (row (66, 28));
    siteButton.setBounds   (row (106, 28));
    closeButton.setBounds  (row (138, 28));
}

} // namespace qv
