/*
 * Answers questions about the mouse on Win32 from the cursor's screen position, which it asks the
 * system for at each call.
 */
#include "Pointer.h"

#include <OgreRenderWindow.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vantrel::platform
{

bool pointerOverWindow(Ogre::RenderWindow* window)
{
    HWND handle = nullptr;
    POINT pointer;
    if (!window || window->isClosed() || !GetCursorPos(&pointer))
        return false;
    window->getCustomAttribute("WINDOW", &handle);
    // WindowFromPoint gives the topmost window there, so a window covered at that point yields
    // false.
    return handle && WindowFromPoint(pointer) == handle;
}

PointerPlace pointerOnScreen()
{
    PointerPlace place;
    POINT pointer;
    if (GetCursorPos(&pointer))
    {
        place.x = pointer.x;
        place.y = pointer.y;
        place.known = true;
    }
    return place;
}

}
