#pragma once

// A program on the application framework with nothing to show but the demo's
// grey, which tells a rendered frame apart, and a frame listener of the test
// program's own kind in place of the framework's.

#include "ExampleApplication.h"
#include "ExampleFrameListener.h"

#include <Ogre.h>

template <typename Listener> class GreyListenerApp : public Ogre::ExampleApplication
{
protected:
    void buildScene() override
    {
        camera->getViewport()->setBackgroundColour(Ogre::ColourValue(0.241f, 0.241f, 0.241f, 1));
    }

    void makeFrameListener() override
    {
        frameListener = new Listener(window, camera);
        root->addFrameListener(frameListener);
    }
};
