/*
 * Reads the pointer's place over the render window's X connection and later restores it, in
 * root-window coordinates of the default screen.
 */
#include "Pointer.h"
#include "XWindow.h"

namespace vantrel::platform
{

namespace
{
PointerPlace read(Display* display)
{
    PointerPlace place;
    ::Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // False when the pointer is on another screen; putPointerBack() then refuses such a place as
    // its target.
    place.known = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &place.x, &place.y, &windowX,
                                &windowY, &buttons);
    return place;
}
}

PointerPlace pointerPlace(Ogre::RenderWindow* window)
{
    Display* display = xWindowOf(*window).display;
    return display ? read(display) : PointerPlace();
}

bool putPointerBack(Ogre::RenderWindow* window, const PointerPlace& place)
{
    Display* display = xWindowOf(*window).display;
    if (!display || !place.known)
        return false;
    const PointerPlace now = read(display);
    // An unreadable present place does not stop the move.
    if (now.known && now.x == place.x && now.y == place.y)
        return false;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, place.x, place.y);
    XSync(display, False);
    return true;
}

}
