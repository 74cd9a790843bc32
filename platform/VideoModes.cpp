/*
 * Works out which window sizes fit the screen and builds lists of video modes from them. On X,
 * roomOnTheScreen() takes the work area and subtracts the frame a window manager would add. The
 * resulting WindowRoom goes into the other functions, which parse the size at the start of each
 * mode and compare it with that room. A room with a zero side fits no mode, because readSize()
 * rejects sizes of zero.
 */
#include "VideoModes.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#if !defined(_WIN32)
#include "XWindow.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#endif

namespace vantrel::platform
{

namespace
{
struct Size
{
    unsigned width = 0;
    unsigned height = 0;
};

// "<width> x <height>", a space on each side of the x, as the render system
// writes its modes; anything may follow.
bool readSize(const std::string& mode, Size& size)
{
    int widthEnd = 0;
    // %n stores how many characters were read, so the separator is looked for exactly there: in
    // "800 x 600 @ 32-bit" widthEnd is 3 and " x " follows, while "800x600" is refused.
    if (std::sscanf(mode.c_str(), " %u%n", &size.width, &widthEnd) != 1 || mode.compare(widthEnd, 3, " x ") != 0)
        return false;
    return std::sscanf(mode.c_str() + widthEnd + 3, "%u", &size.height) == 1 && size.width && size.height;
}

std::string modeText(unsigned width, unsigned height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// Common window sizes, 4:3, 16:10 and 16:9.
const Size commonSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 800},
                            {1280, 960},  {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200},
                            {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
}

bool videoModeFits(const std::string& mode, WindowRoom room)
{
    Size size;
    return readSize(mode, size) && size.width <= room.width && size.height <= room.height;
}

std::vector<std::string> withSizesThatFit(const std::vector<std::string>& offered, WindowRoom room)
{
    std::vector<std::pair<Size, std::string>> sizes;
    std::vector<std::string> others;
    auto add = [&](const std::string& mode) {
        Size size;
        if (!readSize(mode, size))
        {
            if (std::find(others.begin(), others.end(), mode) == others.end())
                others.push_back(mode);
            return;
        }
        // The same size written another way is the same mode.
        for (const auto& known : sizes)
            if (known.first.width == size.width && known.first.height == size.height)
                return;
        sizes.emplace_back(size, mode);
    };
    // Offered modes go in first, so their spelling wins: with "800 x 600 @ 32-bit" offered, the
    // plain "800 x 600" is not added below.
    for (const std::string& mode : offered)
        add(mode);
    if (room.width && room.height)
    {
        add(modeText(room.width, room.height));
        for (const Size& size : commonSizes)
            if (size.width <= room.width && size.height <= room.height)
                add(modeText(size.width, size.height));
    }
    // Compares numbers, not text, so that 800 x 600 comes before 1024 x 768.
    std::sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.width, a.first.height) < std::tie(b.first.width, b.first.height);
    });
    std::vector<std::string> modes;
    for (const auto& size : sizes)
        modes.push_back(size.second);
    modes.insert(modes.end(), others.begin(), others.end());
    return modes;
}

std::string largestThatFits(const std::vector<std::string>& modes, WindowRoom room)
{
    std::string best;
    unsigned long bestArea = 0;
    for (const std::string& mode : modes)
    {
        Size size;
        if (!readSize(mode, size) || size.width > room.width || size.height > room.height)
            continue;
        const unsigned long area = static_cast<unsigned long>(size.width) * size.height;
        // Strictly greater, so of modes with equal areas the first in the list stays; best remains
        // empty when none fits.
        if (area > bestArea)
        {
            best = mode;
            bestArea = area;
        }
    }
    return best;
}

#if !defined(_WIN32)

namespace
{
// left, right, top, bottom of the frame the window manager would give a new
// window, or none when it does not say within a moment.
std::vector<long> frameExtents(Display* display, ::Window root)
{
    // This window is not mapped: it exists to carry the property in which the window manager
    // answers.
    const ::Window probe = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
    // Selected before the request is sent, so that the answer's PropertyNotify is not missed.
    XSelectInput(display, probe, PropertyChangeMask);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);

    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    std::vector<long> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (frame.size() < 4 && std::chrono::steady_clock::now() < deadline)
    {
        // Xlib's own queue is emptied before poll(), which watches only the socket and would wait
        // although an event had already been read from it.
        while (XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == extents)
                frame = cardinalProperty(display, probe, "_NET_FRAME_EXTENTS", 4);
        }
        if (frame.size() < 4)
        {
            pollfd wait = {ConnectionNumber(display), POLLIN, 0};
            poll(&wait, 1, 20);
        }
    }
    XDestroyWindow(display, probe);
    return frame.size() == 4 ? frame : std::vector<long>();
}
}

WindowRoom roomOnTheScreen()
{
    WindowRoom room;
    // A connection of its own, so the loop in frameExtents(), which discards events it does not
    // want, takes none from another connection.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return room;
    const std::array<long, 4> area = workArea(display);
    long width = area[2], height = area[3];
    // Only a window manager puts a frame around a window.
    if (windowManagerRuns(display))
    {
        const std::vector<long> frame = frameExtents(display, DefaultRootWindow(display));
        if (!frame.empty())
        {
            // The order is left, right, top, bottom: an area of 1920 by 1080 with a frame of 1, 1,
            // 30, 1 leaves 1918 by 1049.
            width -= frame[0] + frame[1];
            height -= frame[2] + frame[3];
        }
    }
    XCloseDisplay(display);
    // The sizes stay signed up to here, so a frame larger than the area gives a negative number
    // and not a huge unsigned one.
    if (width > 0 && height > 0)
    {
        room.width = static_cast<unsigned>(width);
        room.height = static_cast<unsigned>(height);
    }
    return room;
}

#endif

}
