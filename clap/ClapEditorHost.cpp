#include "ClapEditorHost.h"

#include "ClapInstance.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t minWidth = 720, minHeight = 540, maxSide = 6000;
}

ClapEditorHost::ClapEditorHost (ClapInstance& owner)
    : instance (owner)
{
    editor.reset (instance.processor->createEditorIfNeeded());
    if (editor == nullptr)
        return;

    // Start inside the allowed sizes, whatever the editor chose for itself.
    auto width = (uint32_t) std::max (1, editor->getWidth());
    auto height = (uint32_t) std::max (1, editor->getHeight());
    adjustLogicalSize (width, height);
    editor->setSize ((int) width, (int) height);
    editor->addComponentListener (this);
}

ClapEditorHost::~ClapEditorHost()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
    }
}

bool ClapEditorHost::setScale (double newScale)
{
    if (! (newScale > 0.0) || ! std::isfinite (newScale))
        return false;

    scale = newScale;
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setScaleFactor ((float) scale);
    return true;
}

void ClapEditorHost::getSize (uint32_t& width, uint32_t& height) const
{
    width = (uint32_t) std::lround (editor->getWidth() * scale);
    height = (uint32_t) std::lround (editor->getHeight() * scale);
}

void ClapEditorHost::adjustSize (uint32_t& width, uint32_t& height) const
{
    auto w = (uint32_t) std::lround (width / scale);
    auto h = (uint32_t) std::lround (height / scale);
    adjustLogicalSize (w, h);
    width = (uint32_t) std::lround (w * scale);
    height = (uint32_t) std::lround (h * scale);
}

void ClapEditorHost::adjustLogicalSize (uint32_t& width, uint32_t& height)
{
    // The largest 4:3 area inside the offered one, then held within the limits.
    auto w = std::min<uint64_t> (width, (uint64_t) height * 4 / 3);
    w = std::clamp<uint64_t> (w, minWidth, maxSide);
    width = (uint32_t) w;
    height = std::clamp<uint32_t> ((uint32_t) (w * 3 / 4), minHeight, maxSide);
}

bool ClapEditorHost::setSize (uint32_t width, uint32_t height)
{
    auto w = (uint32_t) std::lround (width / scale);
    auto h = (uint32_t) std::lround (height / scale);
    adjustLogicalSize (w, h);

    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize ((int) w, (int) h);
    return true;
}

bool ClapEditorHost::setParent (unsigned long window)
{
    if (window == 0)
        return false;

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0, reinterpret_cast<void*> (window));
    return true;
}

bool ClapEditorHost::setVisible (bool shouldBeVisible)
{
    editor->setVisible (shouldBeVisible);
    return true;
}

void ClapEditorHost::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized || resizingForHost || instance.hostGui == nullptr)
        return;

    uint32_t width, height;
    getSize (width, height);
    instance.hostGui->request_resize (instance.host, width, height);
}
