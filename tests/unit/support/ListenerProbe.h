#pragma once

// The framework's frame listener with its members in reach, and a fixture that
// runs it on a real root, GL window and camera with input doubles in place of
// the real keyboard and mouse.

#include "ExampleFrameListener.h"
#include "FakeInput.h"
#include "TestApplication.h"
#include "Workspace.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testing_support
{

struct InputDoubles
{
    FakeKeyboard* keyboard;
    FakeMouse* mouse;
    FakeJoyStick* joystick; // null unless asked for
};

/// Registers `factory` with the input manager of `input`, puts doubles made by
/// it in place of the keyboard (buffered, its events to the key presses of
/// `input`, as the opened one), the mouse and (when asked) the joystick, and
/// gives the devices that were opened back to the input manager. The release
/// of `input` then returns the doubles to `factory`, which must outlive that
/// input manager. The doubles report only the motion a test gives them: no
/// pointer jump is pending.
InputDoubles useDoubles(vantrel::InputDevices& input, FakeInputFactory& factory, bool withJoystick = false);

class ListenerProbe : public Ogre::ExampleFrameListener
{
public:
    ListenerProbe(Ogre::RenderWindow* window, Ogre::Camera* camera);

    using ExampleFrameListener::anisotropy;
    using ExampleFrameListener::camera;
    using ExampleFrameListener::commands;
    using ExampleFrameListener::filterMode;
    using ExampleFrameListener::flight;
    using ExampleFrameListener::input;
    using ExampleFrameListener::renderModeIndex;
    using ExampleFrameListener::screenshotCount;
    using ExampleFrameListener::statsOverlay;
    using ExampleFrameListener::statsVisible;
    using ExampleFrameListener::statusText;
    using ExampleFrameListener::toggleDelay;
    using ExampleFrameListener::window;

    // The members of the devices and of the flight model, by the listener's
    // names for them.
    OIS::InputManager*& inputManager;
    OIS::Keyboard*& keyboard;
    OIS::Mouse*& mouse;
    OIS::JoyStick*& joystick;
    Ogre::Vector3& translation;
    Ogre::Real& speedFactor;
    Ogre::Real& moveStep;
    Ogre::Degree& turnStep;
    Ogre::Radian& yawDelta;
    Ogre::Radian& pitchDelta;
    Ogre::Real& travelSpeed;
    Ogre::Degree& turnSpeed;

    /// Every argument setStatsVisible was called with, in order.
    std::vector<bool> statsVisibleCalls;
    void setStatsVisible(bool show) override;

    using Doubles = InputDoubles;
    /// Puts doubles in place of the listener's devices (see the function
    /// useDoubles below), and bounds the mouse by the window's size, as the
    /// opened one was.
    Doubles useDoubles(FakeInputFactory& factory, bool withJoystick = false);
};

/// A real application (empty scene, no media) in a private working directory,
/// and a listener on its window and camera, made by makeListener(). The camera
/// starts at the origin looking down -Z.
class ListenerFixture : public ::testing::Test
{
protected:
    ListenerFixture();
    void SetUp() override;
    void TearDown() override;

    /// Makes the listener and puts doubles in place of its devices.
    ListenerProbe& makeListener(bool withJoystick = false);
    /// One frameRenderingQueued with this frame time.
    bool frame(Ogre::Real seconds);
    /// Puts the camera at `position`, facing `orientation`.
    void placeCamera(const Ogre::Vector3& position, const Ogre::Quaternion& orientation);
    Ogre::Vector3 cameraPosition() const;
    Ogre::Vector3 cameraDirection() const;

    Workspace workspace;
    TestApplication app;
    FakeInputFactory factory;
    std::unique_ptr<ListenerProbe> listener;
    FakeKeyboard* keyboard = nullptr;
    FakeMouse* mouse = nullptr;
    FakeJoyStick* joystick = nullptr;
};

}
