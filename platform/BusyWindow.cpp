/*
 * Keeps a window responsive while the render thread is busy: the constructor remembers the title
 * and arranges to see key presses, progress() passes one call in 256 on to look(), and the
 * destructor undoes both changes. look() checks for a request to end, pumps messages and writes
 * the percentage into the title. The native handle is looked up again at each use, since the
 * window can close in between. Once quit is set it stays set, and later looks return at once.
 */
#include "BusyWindow.h"

#include "StopSignals.h"
#include "WindowEvents.h"

#include <OgreLogManager.h>
#include <OgreRenderWindow.h>

#if defined(_WIN32)
#include "WideTextWin32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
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

#if defined(_WIN32)
// Nothing of a window that is gone or closed.
HWND openHandle(Ogre::RenderWindow* window)
{
    HWND handle = nullptr;
    if (window && !window->isClosed())
        window->getCustomAttribute("WINDOW", &handle);
    return handle && IsWindow(handle) ? handle : nullptr;
}
#else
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
#if defined(_WIN32)
    if (HWND handle = openHandle(window))
    {
        // The extra character leaves room for the terminating null, and the returned count then
        // cuts it off: a title of five characters gets a buffer of six, shrunk to five.
        std::wstring name(static_cast<std::size_t>(GetWindowTextLengthW(handle)) + 1, L'\0');
        name.resize(static_cast<std::size_t>(GetWindowTextW(handle, name.data(), static_cast<int>(name.size()))));
        title = utf8Text(name);
        // Until the input library reads them, the keys come to the window
        // as messages, taken from its queue in look().
        keysSelected = true;
    }
#else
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
        // XSelectInput replaces this client's whole selection on the window, so the old mask goes
        // in beside KeyPressMask; without it the events selected before would stop coming.
        XSelectInput(x.display, x.handle, eventMask | KeyPressMask);
        keysSelected = true;
    }
#endif
}

BusyWindow::~BusyWindow()
{
#if defined(_WIN32)
    HWND handle = openHandle(window);
    if (!handle)
        return;
    MSG message;
    // Drops the keys pressed during the work, releases and characters included, so that they are
    // not acted on afterwards.
    while (PeekMessageW(&message, handle, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    {
    }
    // Still -1 when the title was never changed, and then there is nothing to put back.
    if (shownPercent >= 0)
        showTitle(title);
#else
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
#if defined(_WIN32)
    // The keys are taken from the window's queue before the pump, which
    // would hand them to the window's procedure.
    MSG message;
    HWND handle = openHandle(window);
    while (keysSelected && handle && PeekMessageW(&message, handle, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
    {
        if (message.wParam == VK_ESCAPE || message.wParam == 'Q')
            return quit = true;
    }
#endif
    pumpWindowMessages();
    if (!window || window->isClosed())
        return quit = true;
#if !defined(_WIN32)
    const XWindow x = openXWindow(window);
    XEvent event;
    while (keysSelected && XCheckTypedWindowEvent(x.display, x.handle, KeyPress, &event))
    {
        // Index 0 gives the key without modifiers, so Q matches XK_q with or without Shift. Other
        // keys are taken off the queue and dropped.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_Escape || key == XK_q)
            return quit = true;
    }
#endif
    // Rounds down, so 299 of 300 gives 99; a total of zero counts as finished.
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (now - start >= quietFor && percent != shownPercent)
    {
        shownPercent = percent;
        // Built from the saved title each time, so the suffixes do not pile up.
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
    // XStoreName sets the older WM_NAME; window managers that know _NET_WM_NAME prefer it, and it
    // is defined as UTF-8.
    const Atom netName = XInternAtom(x.display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x.display, "UTF8_STRING", False);
    XChangeProperty(x.display, x.handle, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // Xlib buffers requests, so without this the new title could wait for a later call.
    XFlush(x.display);
#else
    if (HWND handle = openHandle(window))
        SetWindowTextW(handle, wideText(text).c_str());
#endif
}

void endWithoutTeardown(const std::string& why)
{
    if (Ogre::LogManager* log = Ogre::LogManager::getSingletonPtr())
        log->logMessage(why);
    // _Exit runs no destructors or atexit handlers and need not flush streams, so buffered output
    // is written out first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}

}
