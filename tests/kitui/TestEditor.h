/*
 * Defines the smallest editor built on EditorBase: one kit knob bound to "distance", placed in the
 * content area. One constructor takes an art source and can leave sizing to the caller; the other
 * builds the editor without art. layoutContent records the last area and how many times it ran, so
 * tests can check when layout happens. The accessors find the badge and about panel by looking up
 * the editor's direct children by their dynamic type.
 */
#pragma once

#include "KitTestSupport.h"

namespace kittest
{

/** The smallest product editor: the kit knob on "distance" in the content area. */
class TestEditor : public qv::EditorBase
{
public:
    // With sizeNow false, setDefaultSize is not called, so the caller must size the editor itself.
    TestEditor (TestProcessor& p, const qv::ArtSource& art, int w = 720, int h = 540, bool sizeNow = true)
        : qv::EditorBase (p, art, w, h), knob (p.state, "distance", "Distance")
    {
        addAndMakeVisible (knob);

        if (sizeNow)
            setDefaultSize();
    }

    explicit TestEditor (TestProcessor& p)
        : qv::EditorBase (p, 720, 540), knob (p.state, "distance", "Distance")
    {
        addAndMakeVisible (knob);
        setDefaultSize();
    }

    void layoutContent (juce::Rectangle<int> area) override
    {
        lastContent = area;
        ++layouts;
        // The knob is centred and capped at 240 on each side. For a 400x300 area it gets 240x240;
        // for 200x300 it gets 200x240.
        knob.setBounds (area.withSizeKeepingCentre (juce::jmin (area.getWidth(), 240), juce::jmin (area.getHeight(), 240)));
    }

    const qv::Skin& getSkin() const { return skin; }

    qv::EditorBase::LogoBadge* badge() const  { return findChild<qv::EditorBase::LogoBadge>(); }
    qv::EditorBase::AboutPanel* about() const { return findChild<qv::EditorBase::AboutPanel>(); }

    // Counting every match, rather than stopping at the first, lets a test notice a second about
    // panel.
    int countAboutPanels() const
    {
        int n = 0;
        for (auto* c : getChildren())
            n += dynamic_cast<qv::EditorBase::AboutPanel*> (c) != nullptr ? 1 : 0;
        return n;
    }

    qv::Knob knob;
    juce::Rectangle<int> lastContent;
    int layouts = 0;

private:
    // Returns the first direct child of type T, or nullptr. Grandchildren are not searched.
    template <typename T>
    T* findChild() const
    {
        for (auto* c : getChildren())
            if (auto* t = dynamic_cast<T*> (c))
                return t;
        return nullptr;
    }
};

} // namespace kittest
