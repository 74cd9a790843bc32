#pragma once

// The framework's application with an empty scene and its members in reach:
// start() runs the real start-up sequence (root, overlay system, resources,
// window from the saved settings, scene manager, camera, viewport), so a test
// gets a real GL window, scene manager and camera. Run it inside a Workspace.

#include "ExampleApplication.h"

namespace Ogre
{
class RenderWindow;
}

namespace testing_support
{

class TestApplication : public Ogre::ExampleApplication
{
public:
    using ExampleApplication::camera;
    using ExampleApplication::frameListener;
    using ExampleApplication::overlaySystem;
    using ExampleApplication::root;
    using ExampleApplication::sceneManager;
    using ExampleApplication::window;

    /// Whether the start-up makes the framework's own frame listener; off by
    /// default, so that a test can make the listener it needs.
    bool makeDefaultFrameListener = false;

    /// The start-up sequence; false when the settings were not restored and
    /// the user cancelled the dialog.
    bool start() { return prepare(); }

protected:
    void buildScene() override {}
    void makeFrameListener() override
    {
        if (makeDefaultFrameListener)
            ExampleApplication::makeFrameListener();
    }
};

/// Asks the window to close the way a window manager does when the user closes
/// it: a WM_DELETE_WINDOW client message, which the window's message pump then
/// delivers. False when there is no display to send it through.
bool requestClose(Ogre::RenderWindow* window);

/// requestClose, then pumps the window messages
/// until the window reports itself closed or `seconds` have passed. True when
/// it closed.
bool closeLikeUser(Ogre::RenderWindow* window, double seconds = 5.0);

}
