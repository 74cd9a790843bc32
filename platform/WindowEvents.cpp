#include "WindowEvents.h"

#include <OgreRoot.h>

namespace platform
{

Ogre::ConfigDialog* settingsDialog()
{
    return OgreBites::getNativeConfigDialog();
}

WindowMessages::~WindowMessages()
{
    detach();
}

void WindowMessages::attach(Ogre::Root* newRoot, Ogre::RenderWindow* newWindow)
{
    detach();
    root = newRoot;
    window = newWindow;
    OgreBites::WindowEventUtilities::_addRenderWindow(window);
    root->addFrameListener(this);
}

void WindowMessages::detach()
{
    if (window)
        OgreBites::WindowEventUtilities::_removeRenderWindow(window);
    if (root)
        root->removeFrameListener(this);
    window = nullptr;
    root = nullptr;
}

bool WindowMessages::frameStarted(const Ogre::FrameEvent&)
{
    OgreBites::WindowEventUtilities::messagePump();
    return true;
}

}
