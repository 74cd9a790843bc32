// Window events and the settings dialog on Windows: the Bites component's own
// message pump and its Win32 dialog (WindowEvents.cpp is the X11 side).

#include "WindowEvents.h"

#include <Bites/OgreBitesConfigDialog.h>
#include <OgreConfigDialog.h>
#include <OgreException.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vantrel::platform
{

namespace
{
HWND handleOf(Ogre::RenderWindow* window)
{
    HWND handle = NULL;
    window->getCustomAttribute("WINDOW", &handle);
    return handle;
}
}

// The engine's Win32 window is made with the default window procedure unless
// it is given another one as a creation parameter, which the root's automatic
// window never is; the default one tells no listener of a resize or the
// user's close, and destroys the window under the engine on a close. So the
// window is handed to the component's procedure once it exists, with the
// render window in the window's user data, where that procedure looks for it.
void watchWindow(Ogre::RenderWindow* window)
{
    if (HWND handle = handleOf(window))
    {
        SetWindowLongPtr(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        SetWindowLongPtr(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OgreBites::WindowEventUtilities::_WndProc));
    }
    OgreBites::WindowEventUtilities::_addRenderWindow(window);
}

// Undoes watchWindow for a window that still exists (one the user closed is gone).
void unwatchWindow(Ogre::RenderWindow* window)
{
    OgreBites::WindowEventUtilities::_removeRenderWindow(window);
    HWND handle = handleOf(window);
    if (handle && IsWindow(handle))
    {
        SetWindowLongPtr(handle, GWLP_WNDPROC, GetClassLongPtr(handle, GCLP_WNDPROC));
        SetWindowLongPtr(handle, GWLP_USERDATA, 0);
    }
}

Ogre::ConfigDialog* settingsDialog()
{
    // A Bites component built without its Win32 dialog (the engine's own
    // MinGW build, unpatched) answers NULL, and the root would then go on
    // with the render system's defaults as though the user had accepted them.
    Ogre::ConfigDialog* dialog = OgreBites::getNativeConfigDialog();
    if (!dialog)
        OGRE_EXCEPT(Ogre::Exception::ERR_NOT_IMPLEMENTED,
                    "The settings dialog cannot be shown: this build of the engine's Bites component has none",
                    "platform::settingsDialog");
    return dialog;
}

void addWindowEventListener(Ogre::RenderWindow* window, WindowEventListener* listener)
{
    OgreBites::WindowEventUtilities::addWindowEventListener(window, listener);
}

void removeWindowEventListener(Ogre::RenderWindow* window, WindowEventListener* listener)
{
    OgreBites::WindowEventUtilities::removeWindowEventListener(window, listener);
}

void pumpWindowMessages()
{
    OgreBites::WindowEventUtilities::messagePump();
}

}
