// Window events and the settings dialog on X11 (WindowEventsWin32.cpp is the
// Windows side).

#include "WindowEvents.h"
#include "XWindow.h"

#include <OgreConfigDialog.h>
#include <OgreException.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::platform
{

Ogre::ConfigDialog* settingsDialog()
{
    // Loaded once and kept: the dialog belongs to the component.
    static void* component = nullptr;
    if (!component)
    {
        component = dlopen(BITES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!component)
            OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND,
                        std::string("The settings dialog cannot be shown: ") + dlerror(), "platform::settingsDialog");
    }
    // OgreBites::getNativeConfigDialog(), by its linker name.
    using MakeDialog = Ogre::ConfigDialog* (*)();
    auto make = reinterpret_cast<MakeDialog>(dlsym(component, "_ZN9OgreBites21getNativeConfigDialogEv"));
    if (!make)
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND,
                    std::string("The settings dialog cannot be shown: ") + BITES_LIBRARY +
                        " has no getNativeConfigDialog",
                    "platform::settingsDialog");
    return make();
}

namespace
{
// A window whose messages are read, with its connection to the X server, its
// X window and the atom of the close request, asked for once: they stay the
// same for the window's life.
struct Watched
{
    Ogre::RenderWindow* window;
    Display* display;
    ::Window handle;
    Atom deleteWindow;
};

std::vector<Watched>& watched()
{
    static std::vector<Watched> windows;
    return windows;
}

// Who listens to which window.
using Listening = std::pair<Ogre::RenderWindow*, WindowEventListener*>;

std::vector<Listening>& listening()
{
    static std::vector<Listening> pairs;
    return pairs;
}

}

void unwatchWindow(Ogre::RenderWindow* window)
{
    auto& windows = watched();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const Watched& entry) { return entry.window == window; }),
                  windows.end());
}

void watchWindow(Ogre::RenderWindow* window)
{
    unwatchWindow(window);
    const XWindow x = xWindowOf(*window);
    if (!x.display || !x.handle)
        return;
    watched().push_back({window, x.display, x.handle, XInternAtom(x.display, "WM_DELETE_WINDOW", False)});
}

namespace
{
// Calls `tell` with each listener of `window`, in the order they were added.
template <typename Tell> void tellListeners(Ogre::RenderWindow* window, Tell tell)
{
    const std::vector<Listening>& pairs = listening();
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].first == window)
            tell(pairs[i].second);
}

// The window's own idea of its place and size, brought up to date, and the
// listeners told what changed.
void movedOrResized(Ogre::RenderWindow* window)
{
    unsigned int oldWidth, oldHeight, newWidth, newHeight, depth;
    int oldLeft, oldTop, newLeft, newTop;
    window->getMetrics(oldWidth, oldHeight, depth, oldLeft, oldTop);
    window->windowMovedOrResized();
    window->getMetrics(newWidth, newHeight, depth, newLeft, newTop);
    if (newLeft != oldLeft || newTop != oldTop)
        tellListeners(window, [window](WindowEventListener* listener) { listener->windowMoved(window); });
    if (newWidth != oldWidth || newHeight != oldHeight)
        tellListeners(window, [window](WindowEventListener* listener) { listener->windowResized(window); });
}

// The user asked the window to close: every listener may keep it open; if
// none does, each is told, and then the window goes.
void closedByUser(Ogre::RenderWindow* window)
{
    bool close = true;
    tellListeners(window, [&](WindowEventListener* listener) { close = listener->windowClosing(window) && close; });
    if (!close)
        return;
    tellListeners(window, [window](WindowEventListener* listener) { listener->windowClosed(window); });
    window->destroy();
}

void deliver(const Watched& entry, const XEvent& event)
{
    Ogre::RenderWindow* window = entry.window;
    switch (event.type)
    {
    case ClientMessage:
        if (event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[0]) == entry.deleteWindow)
            closedByUser(window);
        break;
    case ConfigureNotify:
        movedOrResized(window);
        break;
    case FocusIn:
    case FocusOut:
        if (window->isDeactivatedOnFocusChange())
            window->setActive(event.type == FocusIn);
        tellListeners(window, [window](WindowEventListener* listener) { listener->windowFocusChange(window); });
        break;
    case MapNotify:
        window->setActive(true);
        window->setVisible(true);
        break;
    case UnmapNotify:
        window->setActive(false);
        window->setVisible(false);
        break;
    default:
        break;
    }
}
}

void addWindowEventListener(Ogre::RenderWindow* window, WindowEventListener* listener)
{
    listening().emplace_back(window, listener);
}

void removeWindowEventListener(Ogre::RenderWindow* window, WindowEventListener* listener)
{
    auto& pairs = listening();
    pairs.erase(std::remove(pairs.begin(), pairs.end(), Listening(window, listener)), pairs.end());
}

void pumpWindowMessages()
{
    // The engine's GLX window selects structure, visibility and focus events;
    // the close request comes as a client message, which has no mask.
    constexpr long selected = StructureNotifyMask | VisibilityChangeMask | FocusChangeMask;
    const std::vector<Watched>& windows = watched();
    for (std::size_t i = 0; i < windows.size(); ++i)
    {
        const Watched entry = windows[i]; // a listener may unwatch it meanwhile
        XEvent event;
        while (!entry.window->isClosed() && XCheckWindowEvent(entry.display, entry.handle, selected, &event))
            deliver(entry, event);
        while (!entry.window->isClosed() &&
               XCheckTypedWindowEvent(entry.display, entry.handle, ClientMessage, &event))
            deliver(entry, event);
    }
}

}
