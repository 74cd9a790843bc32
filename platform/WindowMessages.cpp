#include "WindowEvents.h"

#include <OgreRoot.h>

// The frame listener that pumps the window's messages: the same on every
// platform, over each platform's watchWindow, unwatchWindow and
// pumpWindowMessages.

namespace vantrel::platform
{

WindowMessages::~WindowMessages()
{
    detach();
}

void WindowMessages::attach(Ogre::Root* newRoot, Ogre::RenderWindow* newWindow)
{
    detach();
    root = newRoot;
    window = newWindow;
    watchWindow(window);
    root->addFrameListener(this);
}

void WindowMessages::detach()
{
    if (window)
        unwatchWindow(window);
    if (root)
        root->removeFrameListener(this);
    window = nullptr;
    root = nullptr;
}

bool WindowMessages::frameStarted(const Ogre::FrameEvent&)
{
    pumpWindowMessages();
    return true;
}

}
