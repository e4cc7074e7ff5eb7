#pragma once

// A bare X server (Xvfb without a window manager) lacks the window-manager atoms ("WM_STATE", "WM_PROTOCOLS", ...)
// that the framework only looks up, never creates; its first real window then sends atom 0 to the server and Xlib
// ends the process. Tests that put windows on the desktop include this header: before main() runs, and so before
// the framework opens the display, it makes those atoms on the server the tests will use. Its connection stays open
// for the life of the process: an X server that loses its last client resets and forgets every atom.

#include <cstdlib>
#include <dlfcn.h>

namespace testutil
{
struct WindowManagerAtoms
{
    bool haveDisplay = false;

    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        const auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));
        if (openDisplay != nullptr && internAtom != nullptr)
        {
            if (auto* display = openDisplay (nullptr))
            {
                haveDisplay = true;
                for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                          "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN" })
                    internAtom (display, name, 0);
            }
        }
    }
};

// One per test file that includes it (an unused inline variable would never be made); making them twice is harmless.
static const WindowManagerAtoms windowManagerAtoms;

// Windows (message boxes, focus) need an X server; without one the framework cannot make them.
static bool canOpenWindows()
{
    return windowManagerAtoms.haveDisplay;
}
} // namespace testutil
