#include "BusyWindow.h"

#include "StopSignals.h"
#include "WindowEvents.h"

#include <OgreLogManager.h>
#include <OgreRenderWindow.h>

#if !defined(_WIN32)
#include "XWindow.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vantrel::platform
{

namespace
{
constexpr std::chrono::milliseconds quietFor(500);
constexpr std::chrono::milliseconds lookEvery(50);

#if !defined(_WIN32)
// Nothing of a window that is gone or closed.
XWindow openXWindow(Ogre::RenderWindow* window)
{
    return window && !window->isClosed() ? xWindowOf(*window) : XWindow();
}
#endif
}

BusyWindow::BusyWindow(Ogre::RenderWindow* busy, const std::string& work)
    : window(busy)
    , what(work)
    , start(std::chrono::steady_clock::now())
    , nextLook(start + lookEvery)
{
#if !defined(_WIN32)
    const XWindow x = openXWindow(window);
    if (!x.display || !x.handle)
        return;
    char* name = nullptr;
    if (XFetchName(x.display, x.handle, &name) && name)
    {
        title = name;
        XFree(name);
    }
    // The keys are the input library's once the render loop runs; until then
    // the window hears of them itself.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.display, x.handle, &attributes))
    {
        eventMask = attributes.your_event_mask;
        XSelectInput(x.display, x.handle, eventMask | KeyPressMask);
        keysSelected = true;
    }
#endif
}

BusyWindow::~BusyWindow()
{
#if !defined(_WIN32)
    const XWindow x = openXWindow(window);
    if (!x.display || !x.handle)
        return;
    if (keysSelected)
    {
        XSelectInput(x.display, x.handle, eventMask);
        XEvent event;
        while (XCheckTypedWindowEvent(x.display, x.handle, KeyPress, &event))
        {
        }
    }
    if (shownPercent >= 0)
        showTitle(title);
    XFlush(x.display);
#endif
}

bool BusyWindow::look(std::size_t done, std::size_t total)
{
    const auto now = std::chrono::steady_clock::now();
    if (quit || now < nextLook)
        return quit;
    nextLook = now + lookEvery;
    if (stopRequested())
        return quit = true;
    pumpWindowMessages();
    if (!window || window->isClosed())
        return quit = true;
#if !defined(_WIN32)
    const XWindow x = openXWindow(window);
    XEvent event;
    while (keysSelected && XCheckTypedWindowEvent(x.display, x.handle, KeyPress, &event))
    {
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_Escape || key == XK_q)
            return quit = true;
    }
#endif
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (now - start >= quietFor && percent != shownPercent)
    {
        shownPercent = percent;
        showTitle(title + " (" + what + ": " + std::to_string(percent) + " %)");
    }
    return quit;
}

void BusyWindow::showTitle(const std::string& text)
{
#if !defined(_WIN32)
    const XWindow x = openXWindow(window);
    if (!x.display || !x.handle)
        return;
    XStoreName(x.display, x.handle, text.c_str());
    const Atom netName = XInternAtom(x.display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x.display, "UTF8_STRING", False);
    XChangeProperty(x.display, x.handle, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XFlush(x.display);
#else
    (void)text;
#endif
}

void endWithoutTeardown(const std::string& why)
{
    if (Ogre::LogManager* log = Ogre::LogManager::getSingletonPtr())
        log->logMessage(why);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

}
