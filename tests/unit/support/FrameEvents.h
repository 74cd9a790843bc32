#pragma once

#include <OgreFrameListener.h>

/// A frame event that says `seconds` have passed since the last frame, as
/// the render loop hands it to a frame listener.
inline Ogre::FrameEvent frameOf(Ogre::Real seconds)
{
    Ogre::FrameEvent evt;
    evt.timeSinceLastEvent = seconds;
    evt.timeSinceLastFrame = seconds;
    return evt;
}
