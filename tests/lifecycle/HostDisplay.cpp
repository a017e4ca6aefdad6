/*
 * Opens the X display, retrying while it starts, and installs a handler that counts X errors
 * instead of ending the process. It also creates the window-manager atoms up front. makeWindow
 * gives a mapped parent window, and childCount reads its children after a sync. errorCount is a
 * single counter for the file, shared by every HostDisplay and reset only when one opens.
 */
#include "HostDisplay.h"

#include <chrono>
#include <initializer_list>
#include <thread>

namespace
{
int errorCount = 0;

// Returning from the handler, instead of using Xlib's default, which exits the process, lets a
// test run on and report the count.
int countError (Display*, XErrorEvent*)
{
    ++errorCount;
    return 0;
}
} // namespace

HostDisplay::HostDisplay()
{
    // The virtual display may still be starting up.
    for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt)
        if ((display = XOpenDisplay (nullptr)) == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

    if (display == nullptr)
        return;

    XSetErrorHandler (countError);
    errorCount = 0;

    // A bare virtual display has no window manager, so the atoms one would have made are missing.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
}

HostDisplay::~HostDisplay()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

Window HostDisplay::makeWindow (unsigned width, unsigned height)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0,
                                             BlackPixel (display, 0), BlackPixel (display, 0));
    XMapWindow (display, window);
    XSync (display, False);
    return window;
}

unsigned HostDisplay::childCount (Window parent)
{
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    // Syncing first ensures the server has handled every request this connection has queued before
    // the tree is read.
    XSync (display, False);
    // A failed query counts as no children.
    if (! XQueryTree (display, parent, &root, &parentOfParent, &children, &count))
        return 0;
    if (children != nullptr)
        XFree (children);
    return count;
}

void HostDisplay::sync()
{
    XSync (display, False);
}

bool HostDisplay::reinstallErrorHandler()
{
    // XSetErrorHandler returns the previous handler, so this is true only if the counter was still
    // installed. Either way, it is installed afterwards.
    return XSetErrorHandler (countError) == countError;
}

int HostDisplay::errors()
{
    return errorCount;
}
