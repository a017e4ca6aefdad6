#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ClapInstance;

// The processor's editor embedded in the host's X11 window. Sizes towards the host are in
// physical pixels: the editor's own (logical) size times the host's scale.
class ClapEditorHost : private juce::ComponentListener
{
public:
    explicit ClapEditorHost (ClapInstance& owner);
    ~ClapEditorHost() override;

    bool isValid() const { return editor != nullptr; }

    // False for a scale outside 0.5 to 4.
    bool setScale (double newScale);
    void getSize (uint32_t& width, uint32_t& height) const;
    // The largest size the editor can take inside the given one (or its smallest size).
    void adjustSize (uint32_t& width, uint32_t& height) const;
    // False, changing nothing, unless the size is one the editor takes exactly.
    bool setSize (uint32_t width, uint32_t height);
    // Moves the editor into the window, out of any earlier one.
    bool setParent (unsigned long window);
    bool setVisible (bool shouldBeVisible);

private:
    // The window on the host's side, holding the editor at its top left. JUCE applies a
    // desktop component's scale factor to its window size, painting, repaint areas and mouse
    // positions alike (a transform on a desktop component is ignored), so the host's scale
    // lives here. On X11 JUCE gives a plug-in's displays the scale 1, so this is the whole scale.
    struct Frame : juce::Component
    {
        float getDesktopScaleFactor() const override { return scale; }
        float scale = 1.0f;
    };

    int toPhysical (int logical) const;
    // The editor's largest 4:3 logical size whose physical size fits the given one.
    juce::Point<int> fit (uint32_t width, uint32_t height) const;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    ClapInstance& instance;
    Frame frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
};
