/*
 * Closes a window by way of the X server instead of a direct call. requestClose sends the client
 * message over a display connection of its own, and closeLikeUser then pumps the program's
 * messages until the window has acted on it.
 */
#include "TestApplication.h"

#include "WindowEvents.h"
#include <OgreRenderWindow.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace testing_support
{

bool requestClose(Ogre::RenderWindow* window)
{
    unsigned long windowId = 0;
    window->getCustomAttribute("WINDOW", &windowId);

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = windowId;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, windowId, False, NoEventMask, &event);
    // The event may still wait in this connection's buffer; the sync makes the server take it
    // before the function returns.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool closeLikeUser(Ogre::RenderWindow* window, double seconds)
{
    if (!requestClose(window))
        return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!window->isClosed() && std::chrono::steady_clock::now() < deadline)
    {
        vantrel::platform::pumpWindowMessages();
        if (!window->isClosed())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A listener that refuses the close ends here with false, after the whole time has passed.
    return window->isClosed();
}

}
