#pragma once

// Input devices whose state a test sets, built on OIS's own device classes so
// that code under test reads them through the ordinary OIS interfaces, and a
// factory that hands them out through a real OIS input manager
// (InputManager::addFactoryCreator). Devices given back through
// InputManager::destroyInputObject are recorded, and kept alive until the
// factory goes, so that a late use of a released device is seen instead of
// crashing.

#include <OIS.h>

#include <bitset>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support
{

/// Process-wide record of what the doubles (and the input-system trace) saw, in
/// order: "capture keyboard", "capture mouse", "capture joystick",
/// "destroy keyboard", "destroy mouse", "destroy joystick",
/// "destroy input system".
std::vector<std::string>& inputEvents();

/// A keyboard whose held keys the test sets. isKeyDown reports the held set at
/// once, with or without a capture. Key events queued with tap(), keyDown()
/// and keyUp() happen at the next capture, in order, as a real keyboard's
/// do: each changes the held set and, when the keyboard is buffered, goes to
/// its event listener.
class FakeKeyboard : public OIS::Keyboard
{
public:
    FakeKeyboard(OIS::InputManager* creator, bool buffered);

    /// Holds exactly these keys (and releases every other one).
    void hold(std::initializer_list<OIS::KeyCode> keys);
    void press(OIS::KeyCode key);
    void release(OIS::KeyCode key);
    void releaseAll();

    /// Queues a press and a release of `key` for the next capture.
    void tap(OIS::KeyCode key);
    void keyDown(OIS::KeyCode key);
    void keyUp(OIS::KeyCode key);

    /// Every key that isKeyDown was asked about since the last forgetKeysRead.
    const std::bitset<256>& keysRead() const { return read; }
    void forgetKeysRead() { read.reset(); }

    bool isKeyDown(OIS::KeyCode key) const override;
    const std::string& getAsString(OIS::KeyCode key) override;
    void copyKeyStates(char keys[256]) const override;
    void setBuffered(bool buffered) override;
    void capture() override;
    OIS::Interface* queryInterface(OIS::Interface::IType type) override;
    void _initialize() override;

private:
    std::bitset<256> held;
    mutable std::bitset<256> read;
    std::string keyName;
    std::vector<std::pair<OIS::KeyCode, bool>> queued; // key, down
};

/// A mouse that reports the motion queued with move() as the relative motion
/// of the next capture (and none on the captures after it), like a real one.
/// Buttons stay as set until they are set again.
class FakeMouse : public OIS::Mouse
{
public:
    FakeMouse(OIS::InputManager* creator, bool buffered);

    /// Queues relative motion for the next capture.
    void move(int dx, int dy);
    void setButton(OIS::MouseButtonID button, bool down);
    /// The state that getMouseState returns.
    OIS::MouseState& state() { return mState; }

    void setBuffered(bool buffered) override;
    void capture() override;
    OIS::Interface* queryInterface(OIS::Interface::IType type) override;
    void _initialize() override;

private:
    int pendingX = 0;
    int pendingY = 0;
};

class FakeJoyStick : public OIS::JoyStick
{
public:
    FakeJoyStick(OIS::InputManager* creator, bool buffered);

    void setBuffered(bool buffered) override;
    void capture() override;
    OIS::Interface* queryInterface(OIS::Interface::IType type) override;
    void _initialize() override;
};

/// Makes doubles for any number of keyboards, mice and joysticks. Register it
/// with a real input manager and ask for a device with vendor `vendorName`.
/// It must outlive every input manager it is registered with.
class FakeInputFactory : public OIS::FactoryCreator
{
public:
    static const std::string vendorName;

    FakeInputFactory() = default;
    FakeInputFactory(const FakeInputFactory&) = delete;
    FakeInputFactory& operator=(const FakeInputFactory&) = delete;
    ~FakeInputFactory() override;

    OIS::DeviceList freeDeviceList() override;
    int totalDevices(OIS::Type type) override;
    int freeDevices(OIS::Type type) override;
    bool vendorExist(OIS::Type type, const std::string& vendor) override;
    OIS::Object* createObject(OIS::InputManager* creator, OIS::Type type, bool buffered,
                              const std::string& vendor) override;
    /// Records "destroy <device>"; the object itself lives on until the factory goes.
    void destroyObject(OIS::Object* object) override;

    /// Doubles handed out and not given back yet.
    int liveDevices() const;
    /// Makes no device of this type from now on: the input manager then fails
    /// to create it, with OIS's exception, as it does when there is none.
    void refuse(OIS::Type type);

private:
    std::vector<OIS::Type> refused;
    struct Made
    {
        std::unique_ptr<OIS::Object> object;
        bool destroyed;
    };
    std::vector<Made> made;
};

}
