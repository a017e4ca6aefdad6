// The editor extension: embedded X11 windows only.

#include "ClapEditorHost.h"

#include "ClapInstance.h"
#include "ClapMessageLoop.h"

#include <cstring>

namespace
{
// Only embedding in the host's X11 window is offered; a null API name, another API or a floating
// window is refused.
bool isX11Embedded (const char* api, bool isFloating)
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

// Null until guiCreate succeeds and again after guiDestroy, which is why every call below checks
// for it first.
ClapEditorHost* editorOf (const clap_plugin_t* p)
{
    return ClapInstance::from (p).editorHost.get();
}

bool CLAP_ABI guiIsApiSupported (const clap_plugin_t*, const char* api, bool isFloating)
{
    return isX11Embedded (api, isFloating);
}

bool CLAP_ABI guiGetPreferredApi (const clap_plugin_t*, const char** api, bool* isFloating)
{
    if (api == nullptr || isFloating == nullptr)
        return false;
    *api = CLAP_WINDOW_API_X11;
    *isFloating = false;
    return true;
}

// Refuses a second editor while one exists, and any call made before init has created the
// processor or while the message loop is not running.
bool CLAP_ABI guiCreate (const clap_plugin_t* p, const char* api, bool isFloating)
{
    auto& self = ClapInstance::from (p);
    if (! isX11Embedded (api, isFloating) || self.processor == nullptr || self.editorHost != nullptr)
        return false;

    // An editor whose messages are never dispatched would stay blank and dead.
    if (self.messageLoop == nullptr || ! self.messageLoop->isRunning())
        return false;

    // The editor host asks the processor for its editor; when there is none, isValid is false and
    // the half-made host is dropped without being kept.
    auto editor = std::make_unique<ClapEditorHost> (self);
    if (! editor->isValid())
        return false;

    self.editorHost = std::move (editor);
    return true;
}

void CLAP_ABI guiDestroy (const clap_plugin_t* p)
{
    // Destroys the editor host, which takes the editor out of its window; with no editor this does
    // nothing.
    ClapInstance::from (p).editorHost.reset();
}

// With no editor yet, the scale is refused, so a host must create the GUI before setting the
// scale.
bool CLAP_ABI guiSetScale (const clap_plugin_t* p, double scale)
{
    auto* editor = editorOf (p);
    return editor != nullptr && editor->setScale (scale);
}

bool CLAP_ABI guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    auto* editor = editorOf (p);
    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;
    editor->getSize (*width, *height);
    return true;
}

bool CLAP_ABI guiCanResize (const clap_plugin_t*)
{
    return true;
}

// Matches the editor host, whose logical sizes are whole multiples of 4 x 3, so a resize the host
// keeps to this ratio lands close to a size the editor takes.
bool CLAP_ABI guiGetResizeHints (const clap_plugin_t*, clap_gui_resize_hints_t* hints)
{
    if (hints == nullptr)
        return false;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    hints->aspect_ratio_width = 4;
    hints->aspect_ratio_height = 3;
    return true;
}

bool CLAP_ABI guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    auto* editor = editorOf (p);
    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;
    editor->adjustSize (*width, *height);
    return true;
}

// Takes only a size the editor fits exactly, as guiAdjustSize returns it; any other size leaves
// the editor as it was and returns false.
bool CLAP_ABI guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
{
    auto* editor = editorOf (p);
    return editor != nullptr && editor->setSize (width, height);
}

// The X11 handle is handed to setParent, which makes a new native window inside it and drops any
// window made earlier.
bool CLAP_ABI guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
{
    auto* editor = editorOf (p);
    return editor != nullptr && window != nullptr && window->api != nullptr
           && std::strcmp (window->api, CLAP_WINDOW_API_X11) == 0 && editor->setParent (window->x11);
}

bool CLAP_ABI guiSetTransient (const clap_plugin_t*, const clap_window_t*)
{
    return false; // floating windows are not offered
}

// The host's title is ignored, since the editor only ever lives inside the host's own window.
void CLAP_ABI guiSuggestTitle (const clap_plugin_t*, const char*) {}

bool CLAP_ABI guiShow (const clap_plugin_t* p)
{
    auto* editor = editorOf (p);
    return editor != nullptr && editor->setVisible (true);
}

bool CLAP_ABI guiHide (const clap_plugin_t* p)
{
    auto* editor = editorOf (p);
    return editor != nullptr && editor->setVisible (false);
}
} // namespace

// Filled by position, so the order must follow the fields of clap_plugin_gui_t, through which the
// host calls.
const clap_plugin_gui_t clapGui {
    guiIsApiSupported,
    guiGetPreferredApi,
    guiCreate,
    guiDestroy,
    guiSetScale,
    guiGetSize,
    guiCanResize,
    guiGetResizeHints,
    guiAdjustSize,
    guiSetSize,
    guiSetParent,
    guiSetTransient,
    guiSuggestTitle,
    guiShow,
    guiHide,
};
