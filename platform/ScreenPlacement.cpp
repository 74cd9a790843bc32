#include "ScreenPlacement.h"
#include "XWindow.h"

#include <algorithm>

namespace vantrel::platform
{

ScreenFit keepTopLeftCornerOnScreen(Ogre::RenderWindow* window)
{
    ScreenFit fit;
    const auto [display, handle] = xWindowOf(*window);
    if (!display || !handle)
        return fit;

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, handle, &attributes) || !attributes.screen)
        return fit;
    fit.screenWidth = unsigned(WidthOfScreen(attributes.screen));
    fit.screenHeight = unsigned(HeightOfScreen(attributes.screen));
    fit.larger = unsigned(attributes.width) > fit.screenWidth || unsigned(attributes.height) > fit.screenHeight;

    int left = 0, top = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, handle, attributes.root, 0, 0, &left, &top, &child))
        return fit;
    if (left >= 0 && top >= 0)
        return fit;
    // A window manager may place the window again; without one this is where it goes.
    XMoveWindow(display, handle, std::max(left, 0), std::max(top, 0));
    XSync(display, False);
    return fit;
}

}
