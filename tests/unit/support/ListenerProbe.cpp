/*
 * Puts a frame listener under test on top of input doubles and drives it frame by frame. The
 * fixture starts the application and resets the camera, then makeListener() builds the probe with
 * the devices its base class opened and swaps those for doubles from the factory. After that a
 * test sets input on the doubles, calls frame() and looks at the camera or the event log.
 */
#include "ListenerProbe.h"

#include "Deprecated.h"

#include <OgreCamera.h>
#include <OgreFrameListener.h>

namespace testing_support
{

ListenerProbe::ListenerProbe(Ogre::RenderWindow* win, Ogre::Camera* cam)
    : ExampleFrameListener(win, cam)
    , inputManager(input.inputManager)
    , keyboard(input.keyboard)
    , mouse(input.mouse)
    , joystick(input.joystick)
    , translation(flight.translation)
    , speedFactor(flight.speedFactor)
    , moveStep(flight.moveStep)
    , turnStep(flight.turnStep)
    , yawDelta(flight.yawDelta)
    , pitchDelta(flight.pitchDelta)
    , travelSpeed(flight.travelSpeed)
    , turnSpeed(flight.turnSpeed)
{
}

// Calls made while the base constructor runs do not reach this override, so they are not recorded.
void ListenerProbe::setStatsVisible(bool show)
{
    statsVisibleCalls.push_back(show);
    ExampleFrameListener::setStatsVisible(show);
}

InputDoubles useDoubles(vantrel::InputDevices& input, FakeInputFactory& factory, bool withJoystick)
{
    OIS::InputManager* inputManager = input.inputManager;
    inputManager->addFactoryCreator(&factory);
    const std::string& vendor = FakeInputFactory::vendorName;
    // The vendor name directs each request to the factory, which is what makes the casts valid.
    // The keyboard must be buffered, as its double passes events to keyPresses only then.
    InputDoubles doubles{
        static_cast<FakeKeyboard*>(inputManager->createInputObject(OIS::OISKeyboard, true, vendor)),
        static_cast<FakeMouse*>(inputManager->createInputObject(OIS::OISMouse, false, vendor)),
        withJoystick ? static_cast<FakeJoyStick*>(inputManager->createInputObject(OIS::OISJoyStick, false, vendor))
                     : nullptr};

    // The opened devices are remembered and replaced first and destroyed last, so `input` never
    // points at a destroyed one.
    OIS::Object* openedKeyboard = input.keyboard;
    OIS::Object* openedMouse = input.mouse;
    OIS::Object* openedJoystick = input.joystick;
    input.keyboard = doubles.keyboard;
    input.keyboard->setEventCallback(&input.keyPresses);
    input.mouse = doubles.mouse;
    input.joystick = doubles.joystick;
    inputManager->destroyInputObject(openedKeyboard);
    inputManager->destroyInputObject(openedMouse);
    if (openedJoystick)
        inputManager->destroyInputObject(openedJoystick);

    input.pointerJumpPending = false;
    return doubles;
}

ListenerProbe::Doubles ListenerProbe::useDoubles(FakeInputFactory& factory, bool withJoystick)
{
    const Doubles doubles = testing_support::useDoubles(input, factory, withJoystick);
    // Comes after the swap, so that anything it does to the devices reaches the doubles.
    windowResized(window);
    return doubles;
}

ListenerFixture::ListenerFixture()
    : workspace("")
{
}

void ListenerFixture::SetUp()
{
    // A failed start leaves SetUp here, before the camera is touched.
    ASSERT_TRUE(app.start());
    placeCamera(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
}

void ListenerFixture::TearDown()
{
    // Destroyed here, while the application and the factory its devices came from still exist.
    listener.reset();
}

ListenerProbe& ListenerFixture::makeListener(bool withJoystick)
{
    listener = std::make_unique<ListenerProbe>(app.window, app.camera);
    const ListenerProbe::Doubles doubles = listener->useDoubles(factory, withJoystick);
    keyboard = doubles.keyboard;
    mouse = doubles.mouse;
    joystick = doubles.joystick;
    // Drops whatever building the listener and swapping its devices logged, so a test sees only
    // its own events.
    inputEvents().clear();
    return *listener;
}

bool ListenerFixture::frame(Ogre::Real seconds)
{
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = seconds;
    event.timeSinceLastFrame = seconds;
    // Needs makeListener() first, as `listener` is empty until then.
    return listener->frameRenderingQueued(event);
}

void ListenerFixture::placeCamera(const Ogre::Vector3& position, const Ogre::Quaternion& orientation)
{
    ALLOW_DEPRECATED_BEGIN
    app.camera->setPosition(position);
    app.camera->setOrientation(orientation);
    ALLOW_DEPRECATED_END
}

Ogre::Vector3 ListenerFixture::cameraPosition() const
{
    return app.camera->getDerivedPosition();
}

Ogre::Vector3 ListenerFixture::cameraDirection() const
{
    return app.camera->getDerivedDirection();
}

}
