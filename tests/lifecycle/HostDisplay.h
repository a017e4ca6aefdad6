#pragma once

// The host's own side of X11 for editor tests: its display connection, the parent windows it
// embeds editors in, and an error handler that counts instead of ending the process.

#include <X11/Xlib.h>

class HostDisplay
{
public:
    HostDisplay();
    ~HostDisplay();

    bool isOpen() const { return display != nullptr; }

    Window makeWindow (unsigned width, unsigned height);
    // Windows the editor put inside `parent` that are still there.
    unsigned childCount (Window parent);
    void sync();

    // Puts the counting handler back; true when it was still in place. A plug-in's toolkit
    // may install its own handler while its editor is open.
    static bool reinstallErrorHandler();
    // X errors since this display was opened.
    static int errors();

    Display* display = nullptr;
};
