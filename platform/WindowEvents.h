#pragma once

// What the framework needs of window events and the settings dialog, in one
// place. The rendering library keeps the window-event listener and its utilities
// in its Bites component, takes the settings dialog as an argument, and no
// longer pumps window messages from its render loop; this adapter supplies the
// dialog and keeps the messages flowing.
//
// On X11 the messages are read here, straight from the window's display: the
// Bites component brings about forty libraries of its own (SDL2 with its sound
// and Wayland stacks, the shader generator, the dialog's toolkit), some 5 MB of
// resident memory and part of start-up, for a dialog that most runs never show.
// So it is loaded only when the dialog is to be shown. Elsewhere the
// component's own utilities are used.

#include <Bites/OgreWindowEventUtilities.h> // the listener interface (inline)
#include <OgreFrameListener.h>

namespace Ogre
{
class ConfigDialog;
class Root;
class RenderWindow;
}

namespace vantrel::platform
{

/// The rendering library's window-event listener.
using WindowEventListener = OgreBites::WindowEventListener;

/// The settings dialog that Root::showConfigDialog shows. Throws the engine's
/// exception when the dialog cannot be loaded.
Ogre::ConfigDialog* settingsDialog();

/// `listener` hears of `window`'s messages from now on (several per window,
/// and one for several windows, are fine).
void addWindowEventListener(Ogre::RenderWindow* window, WindowEventListener* listener);
/// Undoes addWindowEventListener; nothing happens for a pair never added.
void removeWindowEventListener(Ogre::RenderWindow* window, WindowEventListener* listener);

/// Starts reading `window`'s messages for pumpWindowMessages (again, if it
/// was already), and stops it; unwatchWindow does nothing for a window never
/// watched. WindowMessages calls them.
void watchWindow(Ogre::RenderWindow* window);
void unwatchWindow(Ogre::RenderWindow* window);

/// Delivers the messages that have arrived for every attached window to the
/// window and its listeners: a move or resize, the user closing it (the
/// listeners are asked, told, and then the window is destroyed), focus and
/// being mapped or unmapped. Waits for nothing and allocates nothing.
void pumpWindowMessages();

/// Delivers the render window's messages (resize, close) once per frame while
/// the root's render loop runs, so that window-event listeners hear of them.
class WindowMessages : public Ogre::FrameListener
{
public:
    WindowMessages() = default;
    WindowMessages(const WindowMessages&) = delete;
    WindowMessages& operator=(const WindowMessages&) = delete;
    ~WindowMessages() override;

    /// Registers the window for pumpWindowMessages and starts pumping.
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
