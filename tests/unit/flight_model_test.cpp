// The flight model by itself, as plain arithmetic with no device and no
// camera: after a stall (one very long frame) the camera coasts on the frames
// that follow as it would after an ordinary frame that left the same motion.

#include "FlightModel.h"

#include <gtest/gtest.h>

#include <string>

using vantrel::FlightModel;
using Ogre::Real;
using Ogre::Vector3;

namespace
{

/// One frame as the frame listener runs it, with W (forward) held or not;
/// returns how far the camera moved forward.
Real fly(FlightModel& model, bool forward, Real seconds)
{
    model.keepLastMotion(seconds);
    model.resetMotion(seconds);
    if (forward)
        model.translation.z = -model.moveStep;
    model.rampSpeed(seconds);
    return -model.translation.z;
}

/// How far a run of released 50 ms frames coasts.
Real coast(FlightModel& model, int frames = 100)
{
    Real distance = 0;
    for (int i = 0; i < frames; ++i)
        distance += fly(model, false, 0.05f);
    return distance;
}

TEST(FlightModel, AfterAStallTheCoastGoesOnAsAfterAnOrdinaryFrameThatLeftTheSameMotion)
{
    struct Case
    {
        const char* name;
        bool forwardInTheStall; // W still held during the stall's frame
        Real stall;             // seconds
        Real speedAfter;        // speed factor after the stall's frame
        Real coastsAtLeast;     // units after the stall
    };
    // W held to full speed, released for one 50 ms frame (speed 0.985), then
    // the stall. A stall that coasted lowers the speed by 0.3 a second and
    // moves the camera by one more ordinary frame's share; one with W held
    // moves it by the whole stall, of which the next frame repeats only its
    // own share. (Cutting a coasted stall's motion down as well left 0.27
    // units after the 1 s stall.)
    const Case cases[] = {
        {"a 1 s stall that coasted", false, 1, 0.685f, 6},
        {"a 3 s stall that coasted", false, 3, 0.085f, 0.03f},
        {"a 1 s stall with W held again", true, 1, 1, 44},
        {"a 3 s stall with W held again", true, 3, 1, 44},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FlightModel model;
        for (int i = 0; i < 20; ++i)
            fly(model, true, 0.05f);
        ASSERT_EQ(1, model.speedFactor);
        fly(model, false, 0.05f);
        const Real inTheStall = fly(model, c.forwardInTheStall, c.stall);
        EXPECT_NEAR(c.speedAfter, model.speedFactor, 1e-5f);

        // An ordinary frame that leaves the motion that the next frame goes on
        // with: the stall's own when it coasted, its 50 ms share otherwise.
        FlightModel ordinary;
        ordinary.translation = Vector3(0, 0, -(c.forwardInTheStall ? inTheStall * 0.05f / c.stall : inTheStall));
        ordinary.speedFactor = model.speedFactor;

        const Real after = coast(model);
        EXPECT_NEAR(coast(ordinary), after, 1e-4f);
        EXPECT_GT(after, c.coastsAtLeast) << "the camera goes on coasting, it does not stop dead";
        EXPECT_EQ(Vector3::ZERO, model.translation) << "the coast has run out";
    }
}

TEST(FlightModel, StopLeavesNothingToCoastOn)
{
    FlightModel model;
    for (int i = 0; i < 10; ++i)
        fly(model, true, 0.05f);
    ASSERT_GT(model.speedFactor, 0);
    model.stop();
    EXPECT_EQ(0, model.speedFactor);
    EXPECT_EQ(0, coast(model, 3));
    // Moving again ramps up from standing.
    EXPECT_FLOAT_EQ(100 * 0.05f * 0.05f, fly(model, true, 0.05f));
}

TEST(FlightModel, StopInAFrameDropsTheMouseMotionReadBeforeIt)
{
    // The mouse is read first in a frame; a command that then puts the camera
    // somewhere stops it, and nothing of that motion may move it afterwards.
    FlightModel model;
    model.keepLastMotion(0.1f);
    model.resetMotion(0.1f);
    model.look(240, 212);
    model.slide(30, -20);
    model.stop();
    model.rampSpeed(0.1f);
    EXPECT_EQ(0, model.yawDelta.valueRadians());
    EXPECT_EQ(0, model.pitchDelta.valueRadians());
    EXPECT_EQ(Vector3::ZERO, model.translation);

    // Without the stop the slide reaches the translation in the ramp.
    model.resetMotion(1);
    model.slide(30, -20);
    model.rampSpeed(1);
    EXPECT_NEAR(30 * 0.13f, model.translation.x, 1e-5f);
    EXPECT_NEAR(20 * 0.13f, model.translation.y, 1e-5f);
}

TEST(FlightModel, TheTravelSpeedStepsAlongItsListAndStopsAtItsEnds)
{
    const struct
    {
        const char* name;
        Real from;
        int steps;
        Real to;
    } cases[] = {
        {"faster from the start speed", 100, 1, 200},
        {"slower from the start speed", 100, -1, 50},
        {"three slower", 100, -3, 10},
        {"past the fastest", 100, 4, 500},
        {"past the slowest", 5, -5, 1},
        {"faster at the fastest", 500, 1, 500},
        {"slower at the slowest", 1, -1, 1},
        {"faster from between two", 30, 1, 50},
        {"slower from between two", 30, -1, 20},
        {"slower from above the list", 800, -1, 500},
        {"faster from above the list stays", 800, 1, 800},
        {"slower from below the list stays", 0.5f, -1, 0.5f},
        {"no step", 30, 0, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FlightModel model;
        model.travelSpeed = c.from;
        EXPECT_EQ(c.to, model.stepTravelSpeed(c.steps));
        EXPECT_EQ(c.to, model.travelSpeed);
    }
}

TEST(FlightModel, ANewSpeedSetsTheNextFramesStepAndTheDistanceFlown)
{
    FlightModel fast, slow;
    EXPECT_EQ(100, fast.travelSpeed) << "the start speed";
    slow.stepTravelSpeed(-3);
    Real fastDistance = 0, slowDistance = 0;
    for (int i = 0; i < 30; ++i)
    {
        fastDistance += fly(fast, true, 0.05f);
        slowDistance += fly(slow, true, 0.05f);
    }
    EXPECT_FLOAT_EQ(10 * 0.05f, slow.moveStep);
    EXPECT_FLOAT_EQ(fastDistance / 10, slowDistance);
}

}
