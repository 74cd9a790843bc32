#pragma once

// The X side of a render window (outside Windows): the engine's connection
// to the X server and the window's X id, as the GLX render window gives them.

#include <X11/Xlib.h>

#include <array>
#include <vector>

namespace Ogre
{
class RenderWindow;
}

namespace vantrel::platform
{

struct XWindow
{
    Display* display = nullptr;
    ::Window handle = 0; ///< 0 when the render window has none
};

/// The connection and the X window of `window`; either is null when the
/// render window does not give it.
XWindow xWindowOf(Ogre::RenderWindow& window);

/// Up to `count` 32-bit items of a window's property, as the longs Xlib
/// gives them; none when the window has no such property.
std::vector<long> cardinalProperty(Display* display, ::Window window, const char* name, unsigned long count);

/// Whether a window manager that follows the desktop conventions (EWMH) runs.
bool windowManagerRuns(Display* display);

/// Left, top, width and height of the current desktop's work area, as the
/// window manager announces it (_NET_WORKAREA); the whole screen without it.
std::array<long, 4> workArea(Display* display);

}
