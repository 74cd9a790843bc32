#include "ScreenPlacement.h"
#include "XWindow.h"

#include <OgreRenderWindow.h>

#include <algorithm>

#include <unistd.h>

namespace vantrel::platform
{

namespace
{
// The engine centres a new window on the whole screen; a window manager then
// adds its frame (a title bar, borders) around it, and that can take the
// frame's lower edge off the screen or under a panel. A window that fits the
// work area with its frame is moved into it, centred; one that does not is
// left where it is.
void keepFrameInWorkArea(Display* display, ::Window handle, long width, long height)
{
    // The window manager says what frame it gave once it has framed the window.
    std::vector<long> frame;
    for (int attempt = 0; attempt < 50 && frame.size() < 4; ++attempt)
    {
        frame = cardinalProperty(display, handle, "_NET_FRAME_EXTENTS", 4);
        if (frame.size() < 4)
            usleep(10000);
    }
    if (frame.size() < 4)
        return;
    const std::array<long, 4> area = workArea(display);
    const long outerWidth = width + frame[0] + frame[1], outerHeight = height + frame[2] + frame[3];
    if (outerWidth > area[2] || outerHeight > area[3])
        return;
    int left = 0, top = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, handle, DefaultRootWindow(display), 0, 0, &left, &top, &child))
        return;
    const long frameLeft = left - frame[0], frameTop = top - frame[2];
    if (frameLeft >= area[0] && frameTop >= area[1] && frameLeft + outerWidth <= area[0] + area[2] &&
        frameTop + outerHeight <= area[1] + area[3])
        return;
    // The place asked for is the frame's top-left corner (north-west gravity).
    XMoveWindow(display, handle, int(area[0] + (area[2] - outerWidth) / 2), int(area[1] + (area[3] - outerHeight) / 2));
    XSync(display, False);
}
}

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
    // The size the window was made with: a window manager may have it smaller
    // for a moment while it maps the window, and give it back afterwards.
    const unsigned width = std::max(unsigned(attributes.width), window->getWidth());
    const unsigned height = std::max(unsigned(attributes.height), window->getHeight());
    fit.larger = width > fit.screenWidth || height > fit.screenHeight;
    if (!fit.larger && windowManagerRuns(display))
    {
        keepFrameInWorkArea(display, handle, long(width), long(height));
        return fit;
    }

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
