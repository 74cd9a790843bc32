#pragma once

// The X side of a render window (outside Windows): the engine's connection
// to the X server and the window's X id, as the GLX render window gives them.

#include <X11/Xlib.h>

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

}
