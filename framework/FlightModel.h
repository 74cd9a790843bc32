#pragma once

// How the free camera moves, as plain arithmetic on this frame's motion: the
// frame's steps from the speeds, the mouse's look and slide, and the speed
// ramp with its coast. It knows no device and no camera; the frame listener
// feeds it the frame time and the input and applies its result.

#include <OgreMath.h>
#include <OgreVector.h>

namespace vantrel
{

struct FlightModel
{
    /// Camera-relative translation of this frame, in world units.
    Ogre::Vector3 translation = Ogre::Vector3::ZERO;
    /// Ramp between 0 and 1 that scales the translation.
    Ogre::Real speedFactor = 0;
    /// Distance of this frame's movement: travelSpeed x frame seconds.
    Ogre::Real moveStep = 0;
    /// Angle of this frame's turn: turnSpeed x frame seconds.
    Ogre::Degree turnStep = Ogre::Degree(0);
    /// Yaw and pitch from the mouse for this frame.
    Ogre::Radian yawDelta = Ogre::Radian(0);
    Ogre::Radian pitchDelta = Ogre::Radian(0);
    /// World units per second.
    Ogre::Real travelSpeed = 100;
    /// Degrees per second.
    Ogre::Degree turnSpeed = Ogre::Degree(36);

    /// Frames longer than this are stalls (the process was stopped, the
    /// machine swapped, a window was dragged), not frames of an interactive
    /// program.
    static constexpr Ogre::Real longestOrdinaryFrame = 0.5f;

    /// Keeps the last frame's translation for coasting. Call first in every frame.
    void keepLastMotion(Ogre::Real seconds);
    /// This frame's steps; no turn and no translation yet.
    void resetMotion(Ogre::Real seconds);
    /// Mouse look: yaw and pitch from the mouse's relative motion in pixels.
    void look(int dx, int dy);
    /// Mouse slide: the mouse's relative motion is added to the translation
    /// by rampSpeed, after the keys have set theirs.
    void slide(int dx, int dy);
    /// The speed ramp: adds the mouse's slide to the translation, then goes up
    /// while this frame moves the camera, down while it coasts on the last
    /// frame's translation; then scales the translation.
    void rampSpeed(Ogre::Real seconds);

    /// Stands still: no translation, no turn, no slide of this frame, nothing
    /// to coast on and the speed at 0.
    void stop();

    /// The travel speeds that the speed keys and the mouse wheel go through,
    /// slowest first, in world units a second; the start speed is among them.
    static constexpr Ogre::Real travelSpeeds[] = {1, 2, 5, 10, 20, 50, 100, 200, 500};
    /// Sets travelSpeed `steps` places further along travelSpeeds (faster for
    /// steps > 0, slower for steps < 0), stopping at either end; a speed set
    /// to a value between two of them counts from its neighbours. Returns the
    /// new speed. Takes effect from the next frame's steps.
    Ogre::Real stepTravelSpeed(int steps);

private:
    /// The last frame's translation, and the length of the frame whose input
    /// gave it (coasting repeats a translation without making it anew).
    Ogre::Vector3 lastMotion = Ogre::Vector3::ZERO;
    Ogre::Real lastMotionSeconds = 0;
    /// This frame's slide, in pixels of mouse motion.
    int slideX = 0;
    int slideY = 0;
};

}
