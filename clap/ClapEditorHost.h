#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ClapInstance;

// The processor's editor embedded in the host's X11 window. Sizes towards the host are in
// physical pixels (the editor's size times the host's scale).
class ClapEditorHost : private juce::ComponentListener
{
public:
    explicit ClapEditorHost (ClapInstance& owner);
    ~ClapEditorHost() override;

    bool isValid() const { return editor != nullptr; }

    bool setScale (double newScale);
    void getSize (uint32_t& width, uint32_t& height) const;
    // The nearest size the editor can take, in physical pixels at the current scale.
    void adjustSize (uint32_t& width, uint32_t& height) const;
    // The same in the editor's own (logical) pixels: 4:3, from 720 x 540 to 6000 x 6000.
    static void adjustLogicalSize (uint32_t& width, uint32_t& height);
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (unsigned long window);
    bool setVisible (bool shouldBeVisible);

private:
    // The editor resized itself (its own corner): ask the host for the new size.
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    ClapInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double scale = 1.0;
    bool resizingForHost = false;
};
