/*
 * Gets a render window's X handles and answers questions about the desktop through one property
 * reader, whose empty list means no window manager to one caller and default values to the other.
 */
#include "XWindow.h"

#include <OgreRenderWindow.h>

namespace vantrel::platform
{

XWindow xWindowOf(Ogre::RenderWindow& window)
{
    XWindow x;
    window.getCustomAttribute("XDISPLAY", &x.display);
    window.getCustomAttribute("WINDOW", &x.handle);
    return x;
}

std::vector<long> cardinalProperty(Display* display, ::Window window, const char* name, unsigned long count)
{
    std::vector<long> values;
    // With True, a name that no client has interned yet gives None instead of a new atom.
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return values;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, long(count), False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32)
    {
        // Xlib hands over format 32 items as C longs, even where a long has 64 bits.
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    // Freed outside the branch, since data of another format is allocated too.
    if (data)
        XFree(data);
    return values;
}

bool windowManagerRuns(Display* display)
{
    return !cardinalProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", 1).empty();
}

std::array<long, 4> workArea(Display* display)
{
    const int screen = DefaultScreen(display);
    const ::Window root = RootWindow(display, screen);
    std::array<long, 4> area = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    // x, y, width, height for each desktop.
    const std::vector<long> current = cardinalProperty(display, root, "_NET_CURRENT_DESKTOP", 1);
    const unsigned long desktop = current.empty() ? 0 : static_cast<unsigned long>(current[0]);
    const std::vector<long> areas = cardinalProperty(display, root, "_NET_WORKAREA", 4 * (desktop + 1));
    // Desktop 2 needs 12 items and uses indexes 8 to 11; a shorter list or an empty area leaves
    // the whole screen.
    if (areas.size() >= 4 * (desktop + 1) && areas[4 * desktop + 2] > 0 && areas[4 * desktop + 3] > 0)
        for (std::size_t i = 0; i < 4; ++i)
            area[i] = areas[4 * desktop + i];
    return area;
}

}
