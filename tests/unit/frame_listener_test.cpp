// The frame listener's per-frame motion (speed ramp, coasting, mouse look and
// slide, the toggle delay), buffered devices, its input parameters, its log
// line, the statistics overlay switch and the release of the input, on a real
// root, GL window and camera with input doubles in place of the devices.

#include "FakeRenderWindow.h"
#include "InputSystemTrace.h"
#include "ListenerProbe.h"
#include "LogRecorder.h"

#include <OgreCamera.h>
#include <OgreLog.h>
#include <OgreLogManager.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using namespace Ogre;
using testing_support::FakeInputFactory;
using testing_support::FakeRenderWindow;
using testing_support::inputEvents;
using testing_support::ListenerFixture;
using testing_support::ListenerProbe;
using testing_support::LogRecorder;
namespace trace = testing_support::input_system_trace;

namespace
{

using Events = std::vector<std::string>;

// Where a camera that started at identity faces after a yaw and then a pitch
// about its own x axis (radians): -Z turned left by yaw, then up by pitch.
Vector3 facing(double yaw, double pitch)
{
    // With both angles 0 this is (0, 0, -1); a yaw of a quarter turn gives (-1, 0, 0). The cosine
    // of the pitch shortens the horizontal part by as much as keeps the length at 1.
    return Vector3(Real(-std::sin(yaw) * std::cos(pitch)), Real(std::sin(pitch)),
                   Real(-std::cos(yaw) * std::cos(pitch)));
}

// A float in full, for the messages of exact comparisons.
std::string exactly(Real value)
{
    // Nine significant digits tell any two floats apart. The stream's default of six would print
    // 0.969999969 as 0.97 and hide the difference that failed the comparison.
    std::ostringstream text;
    text << "actual value in full: " << std::setprecision(9) << value;
    return text.str();
}

// Compares axis by axis with checks that don't end the test, so one failure can report all three
// axes. A failure is reported at the lines in here, which is why the looping tests set a
// SCOPED_TRACE that names the case.
void expectNear(const Vector3& expected, const Vector3& actual, Real tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Adds nothing to ListenerFixture but the name of the suite. gtest makes a new fixture object for
// each test, so a listener made in one test isn't there in the next.
class FrameListenerTest : public ListenerFixture
{
};

// Runs one listener through a row of frames in which each goes on from the speed and motion that
// the last one left, so the rows can't be reordered. With motion from the keys the speed rises by
// the frame's seconds, without it falls by 0.3 a second, and the motion is then multiplied by the
// new speed. The second row: 100 units a second for 0.25 s is 25, times 0.25 is 6.25.
TEST_F(FrameListenerTest, SpeedRampsWhileMovingThenCoastsOnTheLastMotionAndStaysWithinZeroToOne)
{
    makeListener();
    struct Frame
    {
        bool forward; // W held
        Real seconds;
        Real speed;   // speedFactor afterwards, exactly
        Real motionZ; // translation.z afterwards
    };
    // 0.969999969 and 0.939999938 are 1 - 0.1f * double(0.3f) and once more,
    // rounded to float; with 0.3 as a double they would be 0.970000029 and
    // 0.940000057.
    const Frame frames[] = {
        {false, 0.1f, 0, 0},                  // nothing held from the start: stays put
        {true, 0.25f, 0.25f, -6.25f},         // 25 units, a quarter of the speed
        {true, 0.5f, 0.75f, -37.5f},
        {true, 0.5f, 1, -50},                 // 1.25 clamped to full speed
        {false, 0.1f, 0.969999969f, -48.5f},  // released: coasts on the last motion
        {false, 0.1f, 0.939999938f, -45.5899963f}, // ...scaled again by the lower speed
        {false, 5, 0, 0},                     // long coast: clamped at 0, standing
        {true, 0.1f, 0.1f, -1},               // moving again ramps from 0
    };

    // The camera's expected place is the sum of the motions so far, as no frame turns it: -6.25,
    // then -43.75, then -93.75.
    Real z = 0;
    int index = 0;
    for (const Frame& f : frames)
    {
        SCOPED_TRACE("frame " + std::to_string(index++));
        if (f.forward)
            keyboard->hold({OIS::KC_W});
        else
            keyboard->releaseAll();
        ASSERT_TRUE(frame(f.seconds));
        // The speed is compared bit for bit, which tells float from double arithmetic in the ramp;
        // the motion and the place below may differ by a few rounding steps.
        EXPECT_EQ(f.speed, listener->speedFactor) << exactly(listener->speedFactor);
        EXPECT_FLOAT_EQ(f.motionZ, listener->translation.z);
        EXPECT_EQ(0, listener->translation.x);
        EXPECT_EQ(0, listener->translation.y);
        z += f.motionZ;
        EXPECT_FLOAT_EQ(z, cameraPosition().z);
        EXPECT_EQ(0, cameraPosition().x);
        expectNear(Vector3::NEGATIVE_UNIT_Z, cameraDirection());
    }
}

TEST_F(FrameListenerTest, ZeroLengthFrameCoastsAndVeryLongOrNegativeFramesStayClamped)
{
    makeListener();
    struct Frame
    {
        std::initializer_list<OIS::KeyCode> keys;
        Real seconds;
        Real speed;
        Real motionZ;
        Real cameraZ;
    };
    const Frame frames[] = {
        {{OIS::KC_W}, 0.5f, 0.5f, -25, -25},
        // No time: the keys give no motion and no turn, so the frame coasts on
        // the previous motion with the speed as it was.
        {{OIS::KC_W, OIS::KC_LEFT}, 0, 0.5f, -12.5f, -37.5f},
        {{OIS::KC_W}, 1000, 1, -100000, -100037.5f},
        {{}, 1000, 0, 0, -100037.5f},
        {{OIS::KC_W}, -1, 0, 0, -100037.5f},
    };
    int index = 0;
    for (const Frame& f : frames)
    {
        SCOPED_TRACE("frame " + std::to_string(index++));
        // The row's list stands for all the keys held in that frame: the fourth row, with an empty
        // list, expects a coast and so relies on W being up again.
        keyboard->hold(f.keys);
        ASSERT_TRUE(frame(f.seconds));
        EXPECT_EQ(f.speed, listener->speedFactor);
        EXPECT_FLOAT_EQ(f.motionZ, listener->translation.z);
        EXPECT_FLOAT_EQ(f.cameraZ, cameraPosition().z);
        expectNear(Vector3::NEGATIVE_UNIT_Z, cameraDirection());
    }
}

// Measures the coast as the way the camera goes after the last frame with W held, for ordinary
// frames and for runs with 3 s frames in them. A long frame with W held moves the camera 300
// units; if the next frames coasted on that motion as it stands, each would repeat nearly all of
// it. The coast must go on from a 50 ms frame's share instead.
TEST_F(FrameListenerTest, AfterAStallTheCoastCoversNoMoreThanHoldingTheKeyThatLongAndOrdinaryFramesCoastAsBefore)
{
    makeListener();
    struct Frame
    {
        bool forward; // W held
        Real seconds;
        int count;
    };
    // W held for a second of 50 ms frames (full speed), then the frames of
    // the case, then released for 5 s of 50 ms frames: the coast runs out.
    const Frame lead = {true, 0.05f, 20};
    // At 0.3 a second the speed falls by 0.015 in a 50 ms frame, so from full speed it is at 0
    // after 67 frames; 100 leave room to spare.
    const Frame after = {false, 0.05f, 100};
    struct Case
    {
        const char* name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"ordinary frames", {}},
        {"a 3 s frame with W held, then released", {{true, 3, 1}}},
        {"W held through two 3 s frames", {{true, 3, 2}}},
        {"a 3 s frame with W held, then one released", {{true, 3, 1}, {false, 3, 1}}},
        {"a 3 s frame just after W was released", {{false, 3, 1}}},
    };
    const Real holdingForTheStall = 100 * 3; // units that W held for 3 s gives
    // Below 0 means not measured yet. The first case sets it and the others are compared with it,
    // so the ordinary frames must stay first in the table.
    Real ordinaryCoast = -1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one listener and camera. Without putting back the place, the speed and
        // the motion, a case would start from where the one before it ended.
        placeCamera(Vector3::ZERO, Quaternion::IDENTITY);
        listener->speedFactor = 0;
        listener->translation = Vector3::ZERO;
        std::vector<Frame> frames{lead};
        frames.insert(frames.end(), c.frames.begin(), c.frames.end());
        frames.push_back(after);

        // Set again after each frame with W held, so the 300 units of a stall with W held count as
        // flying and not as coast. A stall after the release counts as coast.
        Real released = 0; // distance gone when the last frame with W held ended
        for (const Frame& f : frames)
        {
            if (f.forward)
                keyboard->hold({OIS::KC_W});
            else
                keyboard->releaseAll();
            for (int i = 0; i < f.count; ++i)
            {
                ASSERT_TRUE(frame(f.seconds));
                if (f.forward)
                    released = -cameraPosition().z;
            }
        }
        EXPECT_EQ(0, listener->translation.z) << "the coast has run out";
        const Real coast = -cameraPosition().z - released;
        if (ordinaryCoast < 0)
        {
            ordinaryCoast = coast;
            EXPECT_GT(ordinaryCoast, 10) << "an ordinary coast goes some way";
            // Besides having nothing to compare with yet, this case has an empty list of frames,
            // on which the call of back() further down would be undefined.
            continue;
        }
        EXPECT_LE(coast, holdingForTheStall);
        // Where the stall's frame itself coasted, the speed has already dropped by up to 0.9
        // before the ordinary frames begin, so that coast is shorter and has just the upper bound
        // to keep.
        if (c.frames.back().forward)
        {
            // The coast is the difference of two places some hundreds of units out, where
            // neighbouring floats lie about 0.00003 to 0.00006 apart; hence a wider tolerance than
            // elsewhere.
            EXPECT_NEAR(ordinaryCoast, coast, 1e-3f) << "released after a stall: the coast of an ordinary frame";
        }
    }
}

// Gives the mouse a motion, runs one frame and checks the deltas, the motion and the camera
// itself. The right button decides where the pixels go: into yaw and pitch when it is up, into
// translation when it is down. The slide passes through the speed ramp like motion from the keys,
// which is why the second case lasts 1 s: the speed goes from 0 to 1 and leaves the slide
// unscaled.
TEST_F(FrameListenerTest, MouseTurnsTheCameraAndSlidesItWhileTheRightButtonIsHeld)
{
    makeListener();
    struct Case
    {
        const char* name;
        bool rightButton;
        std::initializer_list<OIS::KeyCode> keys;
        int dx, dy;
        Real seconds;
        Real yaw, pitch;    // yawDelta, pitchDelta in radians, exactly
        Real slideX, slideY; // translation afterwards
    };
    // 27 * 0.13f degrees is 3.50999975 (-0.0612610504 rad), 39 * 0.13f is
    // 5.06999969 (0.0884881839 rad); with 0.13 as a double the radians would
    // be -0.0612610579 and 0.0884881988, the slide 3.50999999 and 5.07000017.
    const Case cases[] = {
        {"look", false, {}, 27, -39, 0.1f, -0.0612610504f, 0.0884881839f, 0, 0},
        {"slide", true, {}, 27, -39, 1, 0, 0, 3.50999975f, 5.06999969f},
        // Sliding adds to the keys' motion: -50 + 7 * 0.13, at half speed.
        {"slide with A", true, {OIS::KC_A}, 7, 0, 0.5f, 0, 0, -24.5450001f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The expected direction and place are counted from a camera at the origin that looks
        // along -Z, and the expected slides from a speed of 0.
        placeCamera(Vector3::ZERO, Quaternion::IDENTITY);
        listener->speedFactor = 0;
        listener->translation = Vector3::ZERO;
        keyboard->hold(c.keys);
        mouse->setButton(OIS::MB_Right, c.rightButton);
        mouse->move(c.dx, c.dy);

        ASSERT_TRUE(frame(c.seconds));
        // The signs are part of the check: 27 pixels to the right give a negative yaw, which turns
        // right, and -39 pixels in y give a positive pitch, which looks up.
        EXPECT_EQ(c.yaw, listener->yawDelta.valueRadians()) << exactly(listener->yawDelta.valueRadians());
        EXPECT_EQ(c.pitch, listener->pitchDelta.valueRadians()) << exactly(listener->pitchDelta.valueRadians());
        EXPECT_EQ(c.slideX, listener->translation.x) << exactly(listener->translation.x);
        EXPECT_EQ(c.slideY, listener->translation.y) << exactly(listener->translation.y);
        EXPECT_EQ(0, listener->translation.z);
        expectNear(facing(c.yaw, c.pitch), cameraDirection());
        // The slide can be compared with the place as it stands because the cases that slide don't
        // turn, so the camera's axes are still those of the world.
        expectNear(Vector3(c.slideX, c.slideY, 0), cameraPosition());
    }
}

// Sets the pending flag by hand and runs three captures, with the flag carried from one to the
// next. The one without motion must leave it set, or the jump that comes later would turn the
// camera. The first one with motion clears it and is dropped whole, however large; from then on 27
// pixels turn the camera as usual.
TEST_F(FrameListenerTest, PointerJumpAfterOpeningIsDroppedAndTheMotionAfterItTurns)
{
    makeListener();
    // As the input opened: the pointer was put back, and the mouse will
    // report that jump (or the pointer's way in from outside) as motion.
    listener->input.pointerJumpPending = true;
    struct Capture
    {
        const char* name;
        int dx, dy;
        Real yaw;          // yawDelta afterwards, exactly
        bool stillPending; // the next motion is still to be dropped
    };
    const Capture captures[] = {
        {"no motion yet", 0, 0, 0, true},
        {"the jump", 640, 500, 0, false},
        {"the user's motion", 27, -39, -0.0612610504f, false},
    };
    for (const Capture& c : captures)
    {
        SCOPED_TRACE(c.name);
        mouse->move(c.dx, c.dy);
        ASSERT_TRUE(frame(0.1f));
        EXPECT_EQ(c.yaw, listener->yawDelta.valueRadians());
        EXPECT_EQ(c.stillPending, listener->input.pointerJumpPending);
        // Told from the expected yaw: the frames before the user's motion must leave the camera as
        // it was, not just report a delta of 0.
        if (c.yaw == 0)
            expectNear(Vector3::NEGATIVE_UNIT_Z, cameraDirection());
    }
    EXPECT_NE(0, listener->pitchDelta.valueRadians()) << "the user's motion pitches the camera too";
}

// Sets the delay, runs one frame and reads it back. It is lowered by the frame's time while it is
// 0 or more: 0.1 less 0.25 gives -0.15, and from there further frames change nothing, however long
// they are.
TEST_F(FrameListenerTest, ToggleDelayCountsDownToItsFirstValueBelowZeroAndStaysThere)
{
    makeListener();
    struct Case
    {
        Real before, seconds, after;
    };
    const Case cases[] = {
        {0.75f, 0.25f, 0.5f},
        {0.1f, 0.25f, 0.1f - 0.25f},
        {0, 0.25f, -0.25f}, // exactly zero still counts down once more
        {-0.25f, 0.25f, -0.25f},
        {-0.0001f, 10, -0.0001f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.before << " by " << c.seconds);
        listener->toggleDelay = c.before;
        ASSERT_TRUE(frame(c.seconds));
        EXPECT_EQ(c.after, listener->toggleDelay) << exactly(listener->toggleDelay);
    }
}

TEST_F(FrameListenerTest, BufferedDevicesSkipTheFrameResetTheHandlersAndTheCameraButNotTheRamp)
{
    makeListener(true);
    enum class Stick { None, Buffered, Unbuffered };
    // The keyboard read once a frame (unbuffered), buffered with its events
    // to the listener's own key presses (as the listener opens it), or
    // buffered with its events to some other listener, whose keyboard it is.
    enum class Keys { Unbuffered, EventsHere, EventsElsewhere };
    struct Case
    {
        const char* name;
        Keys keys;
        bool mouseBuffered;
        Stick stick;
        bool reset, keyboardRead, mouseRead; // expected
    };
    const Case cases[] = {
        {"all unbuffered", Keys::Unbuffered, false, Stick::None, true, true, true},
        {"keyboard's events here, mouse unbuffered", Keys::EventsHere, false, Stick::None, true, true, true},
        {"keyboard's events here, mouse buffered", Keys::EventsHere, true, Stick::None, true, true, false},
        {"keyboard and mouse buffered, no joystick", Keys::EventsElsewhere, true, Stick::None, false, false, false},
        {"all three buffered", Keys::EventsElsewhere, true, Stick::Buffered, false, false, false},
        {"only the joystick unbuffered", Keys::EventsElsewhere, true, Stick::Unbuffered, true, false, false},
        {"keyboard buffered", Keys::EventsElsewhere, false, Stick::None, true, false, true},
        {"mouse buffered, joystick unbuffered", Keys::Unbuffered, true, Stick::Unbuffered, true, true, false},
    };
    struct : OIS::KeyListener
    {
        bool keyPressed(const OIS::KeyEvent&) override { return true; }
        bool keyReleased(const OIS::KeyEvent&) override { return true; }
    } elsewhere;
    const Real dt = 0.25f;
    const Real mouseYaw = -0.0226892792f; // 10 pixels: -1.3 degrees
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        placeCamera(Vector3::ZERO, Quaternion::IDENTITY);
        keyboard->setBuffered(c.keys != Keys::Unbuffered);
        keyboard->setEventCallback(c.keys == Keys::EventsElsewhere ? static_cast<OIS::KeyListener*>(&elsewhere)
                                                                   : &listener->input.keyPresses);
        mouse->setBuffered(c.mouseBuffered);
        joystick->setBuffered(c.stick == Stick::Buffered);
        listener->joystick = c.stick == Stick::None ? nullptr : joystick;
        // The previous frame's state, and input that the handlers would use.
        listener->translation = Vector3(0, 2, 0);
        listener->speedFactor = 0.5f;
        listener->toggleDelay = 0.5f;
        listener->moveStep = 3;
        listener->turnStep = Degree(7);
        listener->yawDelta = Radian(0.2f);
        listener->pitchDelta = Radian(0.1f);
        keyboard->hold({OIS::KC_D});
        mouse->move(10, 0);
        inputEvents().clear();

        ASSERT_TRUE(frame(dt));

        Events captures{"capture keyboard", "capture mouse"};
        if (c.stick != Stick::None)
            captures.push_back("capture joystick");
        EXPECT_EQ(captures, inputEvents());

        EXPECT_EQ(c.reset ? 0.25f : 0.5f, listener->toggleDelay);
        EXPECT_EQ(c.reset ? 25.0f : 3.0f, listener->moveStep);
        EXPECT_EQ(c.reset ? 9.0f : 7.0f, listener->turnStep.valueDegrees());
        EXPECT_EQ(c.mouseRead ? mouseYaw : c.reset ? 0.0f : 0.2f, listener->yawDelta.valueRadians());
        EXPECT_EQ(c.reset ? 0.0f : 0.1f, listener->pitchDelta.valueRadians());

        // The ramp runs in every case: up with motion, down (coasting) without.
        Vector3 motion;
        if (!c.reset)
            motion = Vector3(0, 2 * 0.75f, 0);
        else if (c.keyboardRead)
            motion = Vector3(25 * 0.75f, 0, 0);
        else
            motion = Vector3(0, 2 * 0.425f, 0);
        EXPECT_EQ(c.reset && !c.keyboardRead ? 0.425f : 0.75f, listener->speedFactor);
        expectNear(motion, listener->translation);

        if (c.reset)
        {
            const double yaw = c.mouseRead ? mouseYaw : 0.0;
            expectNear(facing(yaw, 0), cameraDirection());
            expectNear(Vector3(Real(motion.x * std::cos(yaw)), motion.y, Real(-motion.x * std::sin(yaw))),
                       cameraPosition());
        }
        else
        {
            expectNear(Vector3::NEGATIVE_UNIT_Z, cameraDirection());
            EXPECT_EQ(Vector3::ZERO, cameraPosition());
        }
    }
    listener->joystick = joystick;
}

// Closes the window and then tries the two ways in which the devices could be touched again:
// another frame and the destructor. Neither may leave an event, since the objects are gone by
// then.
TEST_F(FrameListenerTest, ClosingTheWindowReleasesMouseKeyboardJoystickThenTheInputSystemOnce)
{
    makeListener(true);
    // The count isn't reset for the test, so the check at the end is on the difference.
    const int destroyedBefore = trace::destroyed();

    ASSERT_TRUE(testing_support::closeLikeUser(app.window));

    // The devices go before the input system because it is the system that destroys them. The
    // extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((Events{"destroy mouse", "destroy keyboard", "destroy joystick", "destroy input system"}),
              inputEvents());
    EXPECT_EQ(nullptr, listener->inputManager);
    EXPECT_EQ(0, factory.liveDevices());

    inputEvents().clear();
    // A false return is what ends Ogre's rendering loop.
    EXPECT_FALSE(frame(0.1f));
    EXPECT_EQ(Events{}, inputEvents()) << "a device was used after the window closed";

    listener.reset();
    EXPECT_EQ(Events{}, inputEvents()) << "the destructor released something again";
    EXPECT_EQ(destroyedBefore + 1, trace::destroyed());
}

TEST_F(FrameListenerTest, AfterReleaseInputTheListenerRendersOnWithNoInputAndTheCameraCoastsToAStop)
{
    {
        // With the devices the listener opened, which the release destroys.
        ListenerProbe opened(app.window, app.camera);
        opened.releaseInput();
        FrameEvent event;
        event.timeSinceLastFrame = 0.1f;
        EXPECT_TRUE(opened.frameRenderingQueued(event));
        EXPECT_TRUE(opened.frameEnded(event));
    }

    makeListener(true);
    keyboard->hold({OIS::KC_W});
    ASSERT_TRUE(frame(0.5f));
    ASSERT_LT(listener->translation.z, 0) << "W did not move the camera";

    listener->releaseInput();
    EXPECT_EQ(nullptr, listener->keyboard);
    EXPECT_EQ(nullptr, listener->mouse);
    EXPECT_EQ(nullptr, listener->joystick);
    inputEvents().clear();

    // W still held and a motion queued on the released doubles: neither is read.
    mouse->move(30, 0);
    Real speed = listener->speedFactor;
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(frame(1));
        EXPECT_LT(listener->speedFactor, speed) << "the camera coasts down";
        speed = listener->speedFactor;
    }
    EXPECT_EQ(0, speed);
    EXPECT_EQ(0, listener->yawDelta.valueRadians());
    expectNear(Vector3::NEGATIVE_UNIT_Z, cameraDirection());
    // The handlers and a resize, called by a derived listener or the window.
    EXPECT_TRUE(listener->handleKeyboard(FrameEvent()));
    EXPECT_TRUE(listener->handleMouse(FrameEvent()));
    listener->windowResized(app.window);
    // Whole frames of the engine, the statistics and the graph included.
    app.root->addFrameListener(listener.get());
    EXPECT_TRUE(app.root->renderOneFrame());
    EXPECT_TRUE(app.root->renderOneFrame());
    app.root->removeFrameListener(listener.get());
    EXPECT_EQ(Events{}, inputEvents()) << "a device was used after its release";

    listener.reset();
    EXPECT_EQ(Events{}, inputEvents()) << "the destructor released something again";
}

// Here the destructor does the release, with no window closed before it; it must keep the same
// order and pass over the null joystick.
TEST_F(FrameListenerTest, WithoutAJoystickTheReleaseSkipsIt)
{
    makeListener();
    EXPECT_EQ(nullptr, listener->joystick);
    ASSERT_TRUE(frame(0.1f));
    EXPECT_EQ((Events{"capture keyboard", "capture mouse"}), inputEvents());

    inputEvents().clear();
    listener.reset();
    EXPECT_EQ((Events{"destroy mouse", "destroy keyboard", "destroy input system"}), inputEvents());
}

// The listener gets a close event for a window that isn't its own. It must keep its input system
// and go on capturing from all three devices in the next frame.
TEST_F(FrameListenerTest, ClosingAnotherWindowChangesNothing)
{
    makeListener(true);
    FakeRenderWindow other;
    listener->windowClosed(&other);

    EXPECT_EQ(Events{}, inputEvents());
    EXPECT_NE(nullptr, listener->inputManager);
    EXPECT_TRUE(frame(0.1f));
    EXPECT_EQ((Events{"capture keyboard", "capture mouse", "capture joystick"}), inputEvents());
}

TEST_F(FrameListenerTest, MouseIsBoundedByTheWindowSizeFromConstructionAndOnEveryResize)
{
    // Made here and not by makeListener, so that the size set by the constructor is read before
    // useDoubles is called.
    ListenerProbe& probe = *(listener = std::make_unique<ListenerProbe>(app.window, app.camera));
    EXPECT_EQ(800, probe.mouse->getMouseState().width);
    EXPECT_EQ(600, probe.mouse->getMouseState().height);

    probe.useDoubles(factory);
    FakeRenderWindow resized;
    resized.resize(640, 480);
    // The new size must come from the window passed in: the listener's own is still 800 by 600.
    probe.windowResized(&resized);
    EXPECT_EQ(640, probe.mouse->getMouseState().width);
    EXPECT_EQ(480, probe.mouse->getMouseState().height);
}

TEST_F(FrameListenerTest, InputSystemGetsTheWindowHandleInDecimalAndNoGrabs)
{
    makeListener();
    size_t handle = 0;
    app.window->getCustomAttribute("WINDOW", &handle);
    ASSERT_NE(0u, handle);

    // Shared devices on both systems: no grabs on X, non-exclusive and
    // read in the foreground on Windows.
    const OIS::ParamList expected{{"WINDOW", std::to_string(handle)},
                                  {"w32_keyboard", "DISCL_FOREGROUND"},
                                  {"w32_keyboard", "DISCL_NONEXCLUSIVE"},
                                  {"w32_mouse", "DISCL_FOREGROUND"},
                                  {"w32_mouse", "DISCL_NONEXCLUSIVE"},
                                  {"x11_keyboard_grab", "false"},
                                  {"x11_mouse_grab", "false"},
                                  {"x11_mouse_hide", "false"}};
    EXPECT_EQ(expected, trace::lastParameters());
}

// The refused creation serves both checks: the parameters are recorded even though no input system
// comes of them, and the exception must pass through the constructor to the caller.
TEST_F(FrameListenerTest, WindowWithoutAHandleGivesZeroAndAnInputSystemFailureLeavesTheConstructor)
{
    FakeRenderWindow handleless;
    trace::refuseNextCreation();
    EXPECT_THROW({ ListenerProbe probe(&handleless, app.camera); }, OIS::Exception);

    const OIS::ParamList& params = trace::lastParameters();
    // Must hold before the next line, which uses the result of find without comparing it with
    // end().
    ASSERT_EQ(1u, params.count("WINDOW"));
    EXPECT_EQ("0", params.find("WINDOW")->second);
}

TEST_F(FrameListenerTest, DeviceThatCannotBeCreatedLeavesTheConstructorWithWhatWasMadeReleased)
{
    // A listener that throws from its constructor has no destructor to run;
    // what it made would stay attached to the window for the rest of the run.
    struct Case
    {
        OIS::Type failing;
        Events released;
    };
    // The keyboard is made before the mouse, so it is there to be released when the mouse fails;
    // when the keyboard fails, there is just the input system.
    const Case cases[] = {
        {OIS::OISMouse, {"destroy keyboard", "destroy input system"}},
        {OIS::OISKeyboard, {"destroy input system"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failing == OIS::OISMouse ? "mouse fails" : "keyboard fails");
        // A factory for each case, so the count of live devices at the end is that case's alone.
        FakeInputFactory failing;
        failing.refuse(c.failing);
        trace::routeDevicesOfNextSystemTo(failing);
        const int createdBefore = trace::created();
        const int destroyedBefore = trace::destroyed();
        inputEvents().clear();

        EXPECT_THROW({ ListenerProbe probe(app.window, app.camera); }, OIS::Exception);

        // One system made and one destroyed: the failure came after the system's creation and the
        // constructor still gave it back.
        EXPECT_EQ(createdBefore + 1, trace::created());
        EXPECT_EQ(destroyedBefore + 1, trace::destroyed());
        EXPECT_EQ(c.released, inputEvents());
        EXPECT_EQ(0, failing.liveDevices());
    }
}

TEST_F(FrameListenerTest, ConstructionWritesTheInitialisingLineToTheLog)
{
    LogRecorder recorder;
    Log* log = LogManager::getSingleton().getDefaultLog();
    // Attached before the listener is made, as the line is written during construction, and
    // removed straight after, since the log keeps a pointer to this local object.
    log->addListener(&recorder);
    makeListener();
    log->removeListener(&recorder);

    const std::pair<String, LogMessageLevel> line("*** Initializing OIS ***", LML_NORMAL);
    // Exactly one entry must match in both text and level; the file is searched for the text
    // alone.
    EXPECT_EQ(1, std::count(recorder.messages.begin(), recorder.messages.end(), line));
    EXPECT_NE(std::string::npos, workspace.read("Ogre.log").find("*** Initializing OIS ***"));
}

TEST_F(FrameListenerTest, MissingDebugOverlayLeavesNothingToShow)
{
    makeListener();
    EXPECT_EQ(nullptr, listener->statsOverlay);
    // With no overlay both calls must get by on a null pointer, and the frame after them must
    // still run.
    listener->setStatsVisible(false);
    listener->setStatsVisible(true);
    EXPECT_TRUE(listener->statsVisible);
    EXPECT_TRUE(frame(0.1f));
}

TEST_F(FrameListenerTest, DebugOverlayIsShownOnConstructionAndFollowsSetStatsVisible)
{
    // Made before the listener, which looks the overlay up by this name during construction. It
    // starts hidden, so it is the constructor that must have shown it.
    Overlay* overlay = OverlayManager::getSingleton().create("Core/DebugOverlay");
    ASSERT_FALSE(overlay->isVisible());
    makeListener();
    EXPECT_EQ(overlay, listener->statsOverlay);
    EXPECT_TRUE(overlay->isVisible());

    listener->setStatsVisible(false);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(listener->statsVisible) << "the caller keeps statsVisible itself";
    listener->setStatsVisible(true);
    EXPECT_TRUE(overlay->isVisible());
}

}
