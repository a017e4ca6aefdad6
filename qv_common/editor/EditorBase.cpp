/*
 * Fits a fixed design size into the editor and maps design-pixel rectangles into editor pixels.
 * getDesignArea gives the centred area, and its width over the design width is the UI scale used
 * by place, getContentArea and logoBounds. resized pushes that scale into the skin, places the
 * about panel and the logo, and then calls layoutContent with the content area. paint draws the
 * art face when the skin has a usable panel image and the plain face otherwise. A logo click
 * creates the about panel on first use.
 */
#include "ProductIdentity.h"

namespace qv
{

//==============================================================================
EditorBase::LogoBadge::LogoBadge()
    : juce::Button (identity::makerName())
{
}

void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The logo art is looked up on every paint. Without a usable image the button draws nothing,
    // not even its hover or focus marks.
    const auto* logoArt = (skin != nullptr && skin->store != nullptr) ? skin->store->find ("logo") : nullptr;

    if (logoArt == nullptr || logoArt->maxScale < 1)
        return;

    auto r = getLocalBounds().toFloat();

    if (shouldDrawButtonAsDown)
    {
        // Pressed, the logo shrinks by 4% of its width on every side; a 25 px badge loses 1 px
        // each side.
        const auto inset = 0.04f * r.getWidth();
        r = r.reduced (inset, inset);
    }

    // Skips the image when the pressed inset or a tiny button leaves no area.
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        logoArt->draw (g, r, skin->pixelScale (g), juce::RectanglePlacement::stretchToFit);

    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        // The hover veil is drawn after the art, so it lightens it.
        g.fillEllipse (r);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (colours::accent);
        g.drawEllipse (r.reduced (1.0f), 1.5f);
    }
}

//==============================================================================
EditorBase::EditorBase (juce::AudioProcessor& owner, const ArtSource& art, int designW, int designH)
    : juce::AudioProcessorEditor (owner),
      skin (artCache->forSource (art).makeSkin()),
      designWidth (designW),
      designHeight (designH)
{
    // The look-and-feel and the logo both keep pointers to the skin member. The skin is declared
    // before them, so it is destroyed after them. artCache is declared before the skin, so it
    // already exists when the skin's initialiser uses it.
    lookAndFeel.skin = &skin;
    setLookAndFeel (&lookAndFeel);

    logo.skin = &skin;
    logo.setTitle (identity::makerName());
    logo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logo.onClick = [this] { logoClicked(); };
    // The logo is added hidden; resized shows it only when the store has a "logo" image.
    addChildComponent (logo);

    setOpaque (true);
}

EditorBase::EditorBase (juce::AudioProcessor& owner, int designW, int designH)
    : EditorBase (owner, ArtSource {}, designW, designH)
{
}

EditorBase::~EditorBase()
{
    // Children still point at the look-and-feel; detach it before the members below go.
    setLookAndFeel (nullptr);
}

//==============================================================================
void EditorBase::setDefaultSize()
{
    setResizable (true, true);
    // The smallest allowed size is the design size itself.
    setResizeLimits (designWidth, designHeight, 6000, 6000);
    setSize (designWidth, designHeight);
}

juce::Rectangle<int> EditorBase::getDesignArea() const
{
    const auto bounds = getLocalBounds();

    // Without a design size, the whole editor is the design area.
    if (designWidth <= 0 || designHeight <= 0)
        return bounds;

    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    // The smaller ratio lets the area fit both ways. An 800 x 600 editor with a 400 x 200 design
    // gives min(3.0, 2.0) = 2, an 800 x 400 area.
    const auto s = juce::jmin ((float) h / (float) designHeight, (float) w / (float) designWidth);

    const auto width  = roundHalfEven ((float) designWidth * s);
    const auto height = roundHalfEven ((float) designHeight * s);

    // Each half truncates on its own: an 800-wide window and a 721-wide area start at 40.
    return { bounds.getX() + w / 2 - width / 2,
             bounds.getY() + h / 2 - height / 2,
             width, height };
}

float EditorBase::getUiScale() const
{
    if (designWidth <= 0)
        return 1.0f;

    // Derived from the rounded area width, so the scale matches the pixels actually used.
    return (float) getDesignArea().getWidth() / (float) designWidth;
}

juce::Rectangle<int> EditorBase::place (const juce::String& layoutName, juce::Rectangle<float> fallback) const
{
    const auto origin = getDesignArea().getPosition();
    const auto s = getUiScale();
    // The rectangle is in design pixels; the fallback is used when the manifest has no entry of
    // that name.
    const auto r = skin.manifest.rect (layoutName, fallback);

    // The position is the area's origin plus the scaled offset, and the size is only scaled. With
    // s = 2 and r = (10, 20, 50, 30) at origin (0, 100), the result is (20, 140, 100, 60).
    return { addWithinIntRange (origin.x, roundHalfEven (r.getX() * s)),
             addWithinIntRange (origin.y, roundHalfEven (r.getY() * s)),
             roundHalfEven (r.getWidth() * s),
             roundHalfEven (r.getHeight() * s) };
}

bool EditorBase::hasPanelArt() const
{
    return skin.panel != nullptr && skin.panel->maxScale >= 1;
}

juce::Rectangle<int> EditorBase::getContentArea() const
{
    // Art skins, and any manifest that names "content", go through the manifest. The fallback
    // starts at design y 30 and keeps 12 px on the sides and bottom.
    if (hasPanelArt() || skin.manifest.hasRect ("content"))
        return place ("content", { 12.0f, 30.0f, (float) (designWidth - 24), (float) (designHeight - 42) });

    const auto s = getUiScale();
    const auto margin = roundHalfEven (12.0f * s);
    const auto strip = roundHalfEven (30.0f * s);
    const auto area = getDesignArea();
    // The plain layout starts a margin below the 30 px title strip. At s = 1 with a 600-tall area,
    // content is at y 42 and 546 high. The clamps keep tiny windows from giving negative sizes.
    const auto belowStrip = juce::jmax (0, area.getHeight() - strip);

    return { area.getX() + margin,
             area.getY() + strip + margin,
             juce::jmax (0, area.getWidth() - 2 * margin),
             juce::jmax (0, belowStrip - 2 * margin) };
}

juce::Rectangle<int> EditorBase::logoBounds() const
{
    // A manifest "logo" rectangle is honoured only with panel art. Otherwise the badge is a 24
    // design-px square, 12 px from the right edge and 3 px from the top. At s = 1 with design
    // width 500, x is 464.
    if (hasPanelArt() && skin.manifest.hasRect ("logo"))
        return place ("logo", {});

    const auto s = designWidth > 0 ? getUiScale() : 1.0f;
    const auto area = getDesignArea();
    const auto size = roundHalfEven (24.0f * s);

    return { area.getX() + roundHalfEven ((float) (designWidth - 12 - 24) * s),
             area.getY() + roundHalfEven (3.0f * s),
             size, size };
}

//==============================================================================
void EditorBase::resized()
{
    // The scale is set first, so layoutContent and later paints see the new size.
    skin.scale = getUiScale();

    if (aboutPanel != nullptr)
        aboutPanel->setBounds (getLocalBounds());

    // Visibility depends only on the image existing; paintButton further requires maxScale of at
    // least 1.
    const auto hasLogoArt = skin.store != nullptr && skin.store->find ("logo") != nullptr;

    if (hasLogoArt)
    {
        logo.setVisible (true);
        logo.setBounds (logoBounds());
    }
    else
    {
        logo.setVisible (false);
    }

    // Runs last, so derived layouts see the badge and the about panel already placed.
    layoutContent (getContentArea());
}

void EditorBase::layoutContent (juce::Rectangle<int>)
{
}

void EditorBase::timerCallback()
{
    // Nothing starts this timer; if something ever does, it stops at the first tick.
    stopTimer();
}

//==============================================================================
void EditorBase::paint (juce::Graphics& g)
{
    // The fill covers the letterbox margins around the design area in both faces.
    g.fillAll (colours::background);

    if (hasPanelArt())
        paintArtFace (g);
    else
        paintPlainFace (g);
}

void EditorBase::paintPlainFace (juce::Graphics& g)
{
    const auto area = getDesignArea();
    const auto s = getUiScale();
    const auto margin = roundHalfEven (12.0f * s);
    // The title strip is clamped to the area's height.
    const auto strip = juce::jmax (0, juce::jmin (roundHalfEven (30.0f * s), area.getHeight()));

    auto text = juce::Rectangle<int> (area.getX() + margin, area.getY(),
                                      juce::jmax (0, area.getWidth() - 2 * margin), strip);

    g.setColour (colours::text);
    g.setFont (LookAndFeel::titleFont (16.0f * s));
    g.drawText (identity::productName(), text, juce::Justification::centredLeft, true);

    // The version and the rule stop short of a visible badge.
    if (logo.isVisible())
    {
        // The version ends 6 design px left of the badge. left is clamped so the width never goes
        // negative.
        const auto right = logo.getX() - roundHalfEven (6.0f * s);
        const auto left = juce::jmin (text.getX(), right);
        text = text.withLeft (left).withWidth (right - left);
    }

    g.setColour (colours::textDim);
    g.setFont (LookAndFeel::bodyFont (12.0f * s));
    g.drawText ("v" + identity::version(), text, juce::Justification::centredRight, true);

    g.setColour (colours::outline);
    // The rule runs along the bottom of the strip over the same span as the version text.
    g.drawHorizontalLine (area.getY() + strip, (float) text.getX(), (float) text.getRight());
}

void EditorBase::paintArtFace (juce::Graphics& g)
{
    const auto k = skin.pixelScale (g);

    paintBackdrop (g);

    const auto area = getDesignArea();

    // The backdrop is painted even when the design area is empty; the panel needs a positive size.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    // paint calls this only when hasPanelArt holds, so the panel is non-null here.
    skin.panel->draw (g, area.toFloat(), k, juce::RectanglePlacement::stretchToFit);

    // The lettering is optional and is stretched over the same rectangle, on top of the panel.
    if (skin.lettering != nullptr && skin.lettering->maxScale >= 1)
        skin.lettering->draw (g, area.toFloat(), k, juce::RectanglePlacement::stretchToFit);
}

void EditorBase::paintBackdrop (juce::Graphics& g)
{
    const auto* backdrop = skin.store != nullptr ? skin.store->find ("backdrop") : nullptr;

    if (backdrop == nullptr || backdrop->maxScale < 1)
        return;

    const auto& image = backdrop->forScale (skin.pixelScale (g));

    if (! image.isValid())
        return;

    // The tiles are anchored at the editor's origin at their natural size.
    g.setTiledImageFill (image, 0, 0, 1.0f);
    g.fillAll();

    const auto bounds = getLocalBounds().toFloat();
    const auto area = getDesignArea().toFloat();
    // rd and rb are the half-diagonals of the design area and of the whole editor. For a 1000 x
    // 600 editor holding an 800 x 600 area, rd is 500 and rb is about 583; 510 < 583, so the
    // margins are darkened.
    const auto rd = 0.5f * std::hypot (area.getWidth(), area.getHeight());
    const auto rb = 0.5f * std::hypot (bounds.getWidth(), bounds.getHeight());

    // When the design nearly fills the window there is no margin worth darkening.
    if (rd * 1.02f >= rb)
        return;

    const auto cx = bounds.getX() + 0.5f * bounds.getWidth();
    const auto cy = bounds.getY() + 0.5f * bounds.getHeight();

    // A radial gradient from the centre out to rb. The added stop keeps it clear out to rd / rb
    // (about 0.857 above), and it darkens beyond that. jlimit keeps that stop strictly between the
    // two end colours.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, cx, cy,
                                   juce::Colours::black.withAlpha ((juce::uint8) 0x4d), cx, cy + rb,
                                   true);
    vignette.addColour (juce::jlimit (0.001, 0.999, (double) (rd / rb)), juce::Colours::transparentBlack);

    g.setGradientFill (vignette);
    g.fillAll();
}

//==============================================================================
void EditorBase::logoClicked()
{
    if (aboutPanel == nullptr)
    {
        // Created on first click and added hidden; it is kept and reused afterwards.
        aboutPanel = std::make_unique<AboutPanel>();
        addChildComponent (*aboutPanel);
    }

    aboutPanel->setBounds (getLocalBounds());
    aboutPanel->setVisible (true);
    // toFront(true) also gives the panel keyboard focus.
    aboutPanel->toFront (true);
}

} // namespace qv
