#pragma once

namespace qv
{

/** The base of every Quorvel product editor.

    It fits a fixed design size (in design pixels) into whatever window the host or user
    picks, keeping the aspect ratio and centring it, and paints either the plain palette face
    (name, version, rule) or the art face (tiled backdrop, panel, lettering). It shows the
    maker's badge when the art has a "logo" image; a click on it opens the about panel.

    A derived editor calls setDefaultSize() last in its constructor, places its controls in
    layoutContent(), and when it overrides paint() calls EditorBase::paint() first.
*/
class EditorBase : public juce::AudioProcessorEditor,
                   public juce::Timer
{
public:
    class AboutPanel;

    /** The maker's logo, drawn from the "logo" art; a button so that it takes clicks and focus. */
    class LogoBadge : public juce::Button
    {
    public:
        LogoBadge();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        const Skin* skin = nullptr;

    private:
        JUCE_DECLARE_NON_COPYABLE (LogoBadge)
    };

    EditorBase (juce::AudioProcessor&, const ArtSource& art, int designWidth, int designHeight);

    /** An editor without art: always the plain face and the plain layout. */
    EditorBase (juce::AudioProcessor&, int designWidth, int designHeight);

    ~EditorBase() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Called after every resize with the area where the derived editor puts its controls. */
    virtual void layoutContent (juce::Rectangle<int> contentArea);

    void timerCallback() override;

    /** Resizable between the design size and 6000 x 6000, opening at the design size. */
    void setDefaultSize();

    /** The largest rectangle of the design's aspect ratio that fits the editor, centred. */
    juce::Rectangle<int> getDesignArea() const;

    /** Design-area width over design width; 1 without a design width. */
    float getUiScale() const;

    /** A manifest "layout." rectangle (or the fallback, both in design pixels) in editor pixels. */
    juce::Rectangle<int> place (const juce::String& layoutName, juce::Rectangle<float> fallback) const;

    juce::Rectangle<int> getContentArea() const;
    juce::Rectangle<int> logoBounds() const;

    /** Tiles the "backdrop" art over the whole editor and darkens the letterbox margins. */
    void paintBackdrop (juce::Graphics&);

    /** Shows the about panel, creating it on first use, on top of everything else. */
    void logoClicked();

private:
    bool hasPanelArt() const;
    void paintPlainFace (juce::Graphics&);
    void paintArtFace (juce::Graphics&);

    std::unique_ptr<AboutPanel> aboutPanel;
    juce::SharedResourcePointer<ArtStoreCache> artCache;

protected:
    Skin skin;   // the scale follows the UI scale on every resize

private:
    LogoBadge logo;
    LookAndFeel lookAndFeel;
    int designWidth = 0;
    int designHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};

} // namespace qv
