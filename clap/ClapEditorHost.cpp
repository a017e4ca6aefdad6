#include "ClapEditorHost.h"

#include "ClapInstance.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int minWidth = 720, maxSide = 6000;
// Beyond this a full repaint would need an image of gigabytes.
constexpr double maxPhysicalSide = 12000.0;
constexpr double minScale = 0.5, maxScale = 4.0;

// Logical sizes are whole multiples of 4 x 3, so the height is exact and a size fits itself.
int fourByThree (int width) { return width / 4 * 4; }
} // namespace

ClapEditorHost::ClapEditorHost (ClapInstance& owner)
    : instance (owner)
{
    editor.reset (instance.processor->createEditorIfNeeded());
    if (editor == nullptr)
        return;

    frame.setOpaque (editor->isOpaque());
    frame.addAndMakeVisible (*editor);
    editor->addComponentListener (this);

    // Start inside the allowed sizes, whatever the editor chose for itself.
    const auto start = fit ((uint32_t) toPhysical (std::max (1, editor->getWidth())),
                            (uint32_t) toPhysical (std::max (1, editor->getHeight())));
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setBounds (0, 0, start.x, start.y);
    frame.setSize (start.x, start.y);
}

ClapEditorHost::~ClapEditorHost()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        frame.setVisible (false);
        frame.removeFromDesktop();
        frame.removeChildComponent (editor.get());
        editor.reset();
    }
}

int ClapEditorHost::toPhysical (int logical) const
{
    // As JUCE rounds the window's size.
    return juce::roundToInt ((float) logical * frame.scale);
}

juce::Point<int> ClapEditorHost::fit (uint32_t width, uint32_t height) const
{
    auto largestWithin = [this] (uint32_t physical)
    {
        auto logical = (int) std::floor ((std::min<double> (physical, maxPhysicalSide) + 1.0) / frame.scale);
        while (logical > 0 && toPhysical (logical) > (int64_t) physical)
            --logical;
        return logical;
    };

    const auto w = fourByThree (std::clamp (std::min ({ largestWithin (width), largestWithin (height) * 4 / 3, maxSide }), minWidth, maxSide));
    return { w, w * 3 / 4 };
}

bool ClapEditorHost::setScale (double newScale)
{
    if (! (newScale >= minScale && newScale <= maxScale))
        return false;

    frame.scale = (float) newScale;

    // An open window takes the new scale at once.
    if (auto* peer = frame.getPeer())
    {
        peer->updateBounds();
        frame.repaint();
    }
    return true;
}

void ClapEditorHost::getSize (uint32_t& width, uint32_t& height) const
{
    width = (uint32_t) toPhysical (editor->getWidth());
    height = (uint32_t) toPhysical (editor->getHeight());
}

void ClapEditorHost::adjustSize (uint32_t& width, uint32_t& height) const
{
    const auto logical = fit (width, height);
    width = (uint32_t) toPhysical (logical.x);
    height = (uint32_t) toPhysical (logical.y);
}

bool ClapEditorHost::setSize (uint32_t width, uint32_t height)
{
    const auto logical = fit (width, height);
    if ((uint32_t) toPhysical (logical.x) != width || (uint32_t) toPhysical (logical.y) != height)
        return false;

    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize (logical.x, logical.y);
    return true;
}

bool ClapEditorHost::setParent (unsigned long window)
{
    if (window == 0)
        return false;

    // A peer belongs to one native parent: a new parent needs a new peer.
    frame.removeFromDesktop();
    frame.setTopLeftPosition (0, 0);
    frame.addToDesktop (0, reinterpret_cast<void*> (window));
    return frame.isOnDesktop();
}

bool ClapEditorHost::setVisible (bool shouldBeVisible)
{
    frame.setVisible (shouldBeVisible);
    return true;
}

void ClapEditorHost::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    if (resizingForHost)
    {
        frame.setSize (editor->getWidth(), editor->getHeight());
        return;
    }

    // The editor resized itself (its own corner): hold it to a size set_size takes, as the
    // host will echo it, and ask the host for that size.
    const auto logical = fit ((uint32_t) toPhysical (editor->getWidth()), (uint32_t) toPhysical (editor->getHeight()));
    {
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        editor->setSize (logical.x, logical.y);
        frame.setSize (logical.x, logical.y);
    }

    if (instance.hostGui == nullptr)
        return;

    uint32_t width, height;
    getSize (width, height);
    instance.hostGui->request_resize (instance.host, width, height);
}
