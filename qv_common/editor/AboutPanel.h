#pragma once

namespace qv
{

/** The page behind the maker's badge: product name, version, maker, a button that opens the
    maker's web address and "Close". It covers the whole editor but does not follow the UI
    scale: its rows keep fixed pixel sizes, centred.
*/
class EditorBase::AboutPanel : public juce::Component
{
public:
    AboutPanel();
    ~AboutPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens an address in the desktop's browser; replaceable so that tests need no browser. */
    std::function<void (const juce::URL&)> openAddress = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

private:
    LookAndFeel lookAndFeel;   // skin stays null: the panel always draws plainly
    juce::Label titleLabel, versionLabel, taglineLabel;
    juce::TextButton siteButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};

} // namespace qv
