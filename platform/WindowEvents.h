#pragma once

// What the framework needs of window events and the settings dialog, in one
// place. The rendering library keeps the window-event listener and its utilities
// in its Bites component, takes the settings dialog as an argument, and no
// longer pumps window messages from its render loop; this adapter supplies the
// dialog and keeps the messages flowing.

#include <Bites/OgreBitesConfigDialog.h>
#include <Bites/OgreWindowEventUtilities.h>
#include <OgreFrameListener.h>

namespace Ogre
{
class Root;
class RenderWindow;
}

namespace platform
{

/// The settings dialog that Root::showConfigDialog shows.
Ogre::ConfigDialog* settingsDialog();

/// Delivers the render window's messages (resize, close) once per frame while
/// the root's render loop runs, so that window-event listeners hear of them.
class WindowMessages : public Ogre::FrameListener
{
public:
    WindowMessages() = default;
    WindowMessages(const WindowMessages&) = delete;
    WindowMessages& operator=(const WindowMessages&) = delete;
    ~WindowMessages() override;

    /// Registers the window with the event utilities and starts pumping.
    void attach(Ogre::Root* root, Ogre::RenderWindow* window);
    /// Stops pumping and unregisters the window; call before the window goes.
    /// Does nothing when nothing is attached.
    void detach();

    bool frameStarted(const Ogre::FrameEvent& evt) override;

private:
    Ogre::Root* root = nullptr;
    Ogre::RenderWindow* window = nullptr;
};

}
