#include "FlightModel.h"

#include <algorithm>
#include <iterator>

namespace vantrel
{

namespace
{
// Single-precision constants widened to double, as the motion arithmetic uses them.
const double coastRate = 0.3f;   // speed factor lost per second once no key moves the camera
const double mouseFactor = 0.13f; // degrees (look) or units (slide) per pixel of mouse motion
}

void FlightModel::keepLastMotion(Ogre::Real seconds)
{
    lastMotion = translation;
    // Coasting repeats the last translation on every frame. A translation
    // made from a stall's input covers the whole stall, and repeating it on
    // the short frames that follow would fly the camera off; so it is cut
    // down to this frame's share of it, which goes on at the speed the camera
    // had. A translation that the stall only coasted on was made by an
    // ordinary frame and is repeated as it is.
    if (lastMotionSeconds > longestOrdinaryFrame && seconds < lastMotionSeconds)
    {
        const Ogre::Real share = std::max(seconds, Ogre::Real(0));
        lastMotion *= share / lastMotionSeconds;
        lastMotionSeconds = share;
    }
}

void FlightModel::resetMotion(Ogre::Real seconds)
{
    moveStep = travelSpeed * seconds;
    turnStep = turnSpeed * seconds;
    yawDelta = 0;
    pitchDelta = 0;
    translation = Ogre::Vector3::ZERO;
    slideX = 0;
    slideY = 0;
}

void FlightModel::look(int dx, int dy)
{
    const Ogre::Real yawDegrees = static_cast<Ogre::Real>(-dx * mouseFactor);
    const Ogre::Real pitchDegrees = static_cast<Ogre::Real>(-dy * mouseFactor);
    yawDelta = Ogre::Radian(yawDegrees * Ogre::Math::fDeg2Rad);
    pitchDelta = Ogre::Radian(pitchDegrees * Ogre::Math::fDeg2Rad);
}

void FlightModel::slide(int dx, int dy)
{
    slideX += dx;
    slideY += dy;
}

void FlightModel::rampSpeed(Ogre::Real seconds)
{
    // The mouse is read before the keys, and the keys set their axes of the
    // translation: the slide adds to what they set.
    if (slideX != 0 || slideY != 0)
    {
        translation.x = static_cast<Ogre::Real>(translation.x + slideX * mouseFactor);
        translation.y = static_cast<Ogre::Real>(translation.y - slideY * mouseFactor);
        slideX = 0;
        slideY = 0;
    }
    if (translation == Ogre::Vector3::ZERO)
    {
        speedFactor = static_cast<Ogre::Real>(speedFactor - seconds * coastRate);
        translation = lastMotion;
    }
    else
    {
        speedFactor += seconds;
        lastMotionSeconds = seconds;
    }
    if (speedFactor > 1)
        speedFactor = 1;
    if (speedFactor < 0)
        speedFactor = 0;
    translation *= speedFactor;
}

Ogre::Real FlightModel::stepTravelSpeed(int steps)
{
    const Ogre::Real* const first = std::begin(travelSpeeds);
    const Ogre::Real* const last = std::end(travelSpeeds) - 1;
    for (; steps > 0; --steps)
    {
        const Ogre::Real* faster = std::upper_bound(first, last + 1, travelSpeed);
        travelSpeed = faster > last ? std::max(*last, travelSpeed) : *faster;
    }
    for (; steps < 0; ++steps)
    {
        const Ogre::Real* slower = std::lower_bound(first, last + 1, travelSpeed);
        travelSpeed = slower == first ? std::min(*first, travelSpeed) : *(slower - 1);
    }
    return travelSpeed;
}

void FlightModel::stop()
{
    translation = Ogre::Vector3::ZERO;
    yawDelta = 0;
    pitchDelta = 0;
    slideX = 0;
    slideY = 0;
    lastMotion = Ogre::Vector3::ZERO;
    speedFactor = 0;
}

}
