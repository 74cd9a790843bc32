/*
 * Keyboard, mouse and joystick doubles, and the factory through which an OIS input manager hands
 * them out. A test changes a double directly or queues input on it, and capture() turns what was
 * queued into device state and, for a buffered keyboard, listener calls. Captures and destructions
 * are appended to the one log behind inputEvents(), so their order can be compared across devices.
 * The factory owns each double it makes and only marks it when it is given back, so pointers to it
 * stay valid until the factory goes.
 */
#include "FakeInput.h"

#include <algorithm>

namespace testing_support
{

namespace
{
const char* deviceName(OIS::Type type)
{
    switch (type)
    {
    case OIS::OISKeyboard:
        return "keyboard";
    case OIS::OISMouse:
        return "mouse";
    case OIS::OISJoyStick:
        return "joystick";
    default:
        return "device";
    }
}

bool madeHere(OIS::Type type)
{
    return type == OIS::OISKeyboard || type == OIS::OISMouse || type == OIS::OISJoyStick;
}
}

std::vector<std::string>& inputEvents()
{
    // Built on the first call and shared by the whole process, so entries from one test stay until
    // somebody clears them.
    static std::vector<std::string> events;
    return events;
}

const std::string FakeInputFactory::vendorName = "test double";

// Keyboard

FakeKeyboard::FakeKeyboard(OIS::InputManager* creator, bool buffered)
    : OIS::Keyboard(FakeInputFactory::vendorName, buffered, 0, creator)
{
}

void FakeKeyboard::hold(std::initializer_list<OIS::KeyCode> keys)
{
    held.reset();
    for (OIS::KeyCode key : keys)
        held.set(key);
}

void FakeKeyboard::press(OIS::KeyCode key)
{
    held.set(key);
}

void FakeKeyboard::release(OIS::KeyCode key)
{
    held.reset(key);
}

void FakeKeyboard::releaseAll()
{
    held.reset();
}

void FakeKeyboard::tap(OIS::KeyCode key)
{
    keyDown(key);
    keyUp(key);
}

void FakeKeyboard::keyDown(OIS::KeyCode key)
{
    // Only queued: isKeyDown keeps its old answer until capture() applies the pair.
    queued.emplace_back(key, true);
}

void FakeKeyboard::keyUp(OIS::KeyCode key)
{
    queued.emplace_back(key, false);
}

bool FakeKeyboard::isKeyDown(OIS::KeyCode key) const
{
    // The question is noted whatever the answer, so keysRead() also shows keys that were asked
    // about but not held.
    read.set(key);
    return held.test(key);
}

const std::string& FakeKeyboard::getAsString(OIS::KeyCode key)
{
    // The returned reference is to this one member, so the next call, for whatever key, overwrites
    // the text an earlier caller still refers to.
    keyName = "key " + std::to_string(static_cast<int>(key));
    return keyName;
}

void FakeKeyboard::copyKeyStates(char keys[256]) const
{
    for (size_t i = 0; i < 256; ++i)
        keys[i] = held.test(i) ? 1 : 0;
}

void FakeKeyboard::setBuffered(bool buffered)
{
    // Read when events are delivered, not when they are queued: switching this before a capture
    // decides whether events already waiting reach the listener.
    mBuffered = buffered;
}

void FakeKeyboard::capture()
{
    inputEvents().push_back("capture keyboard");
    // A listener must not call tap(), keyDown() or keyUp() from its callback, because growing the
    // vector would invalidate this loop's iterators.
    for (const auto& [key, down] : queued)
    {
        // Set before the listener is called, so a callback that asks isKeyDown about its own key
        // sees the new state. After tap() the key is down in keyPressed, up in keyReleased, and
        // not held once the capture ends.
        held.set(key, down);
        if (mBuffered && mListener)
        {
            const OIS::KeyEvent event(this, key, 0);
            if (down)
                mListener->keyPressed(event);
            else
                mListener->keyReleased(event);
        }
    }
    // Events are dropped even when no listener was told of them, so an unbuffered keyboard does
    // not deliver them later.
    queued.clear();
}

OIS::Interface* FakeKeyboard::queryInterface(OIS::Interface::IType)
{
    return nullptr;
}

void FakeKeyboard::_initialize()
{
}

// Mouse

FakeMouse::FakeMouse(OIS::InputManager* creator, bool buffered)
    : OIS::Mouse(FakeInputFactory::vendorName, buffered, 0, creator)
{
}

void FakeMouse::move(int dx, int dy)
{
    pendingX += dx;
    pendingY += dy;
}

// Takes effect at once, without a capture. Each button is one bit: button 1 sets or clears the
// value 2 and leaves the others alone.
void FakeMouse::setButton(OIS::MouseButtonID button, bool down)
{
    if (down)
        mState.buttons |= 1 << button;
    else
        mState.buttons &= ~(1 << button);
}

void FakeMouse::setBuffered(bool buffered)
{
    mBuffered = buffered;
}

void FakeMouse::capture()
{
    inputEvents().push_back("capture mouse");
    // The relative motion is replaced while the absolute position adds up. After move(3, 0) and
    // move(2, 0), one capture gives X.rel 5 and raises X.abs by 5; the next gives X.rel 0 and
    // leaves X.abs as it is.
    mState.X.rel = pendingX;
    mState.Y.rel = pendingY;
    mState.X.abs += pendingX;
    mState.Y.abs += pendingY;
    pendingX = 0;
    pendingY = 0;
}

OIS::Interface* FakeMouse::queryInterface(OIS::Interface::IType)
{
    return nullptr;
}

void FakeMouse::_initialize()
{
}

// Joystick

FakeJoyStick::FakeJoyStick(OIS::InputManager* creator, bool buffered)
    : OIS::JoyStick(FakeInputFactory::vendorName, buffered, 0, creator)
{
}

void FakeJoyStick::setBuffered(bool buffered)
{
    mBuffered = buffered;
}

void FakeJoyStick::capture()
{
    inputEvents().push_back("capture joystick");
}

OIS::Interface* FakeJoyStick::queryInterface(OIS::Interface::IType)
{
    return nullptr;
}

void FakeJoyStick::_initialize()
{
}

// Factory

FakeInputFactory::~FakeInputFactory() = default;

OIS::DeviceList FakeInputFactory::freeDeviceList()
{
    OIS::DeviceList list;
    for (OIS::Type type : {OIS::OISKeyboard, OIS::OISMouse, OIS::OISJoyStick})
        list.insert(std::make_pair(type, vendorName));
    return list;
}

int FakeInputFactory::totalDevices(OIS::Type type)
{
    return madeHere(type) ? 1 : 0;
}

int FakeInputFactory::freeDevices(OIS::Type type)
{
    // Stays 1 however many have been handed out, so a second device of the same type can still be
    // asked for.
    return madeHere(type) ? 1 : 0;
}

bool FakeInputFactory::vendorExist(OIS::Type type, const std::string& vendor)
{
    return madeHere(type) && vendor == vendorName;
}

OIS::Object* FakeInputFactory::createObject(OIS::InputManager* creator, OIS::Type type, bool buffered,
                                            const std::string&)
{
    // Checked before anything is made, so a refused request adds nothing to `made` and does not
    // count as a live device.
    if (std::find(refused.begin(), refused.end(), type) != refused.end())
        return nullptr;
    std::unique_ptr<OIS::Object> object;
    switch (type)
    {
    case OIS::OISKeyboard:
        object = std::make_unique<FakeKeyboard>(creator, buffered);
        break;
    case OIS::OISMouse:
        object = std::make_unique<FakeMouse>(creator, buffered);
        break;
    case OIS::OISJoyStick:
        object = std::make_unique<FakeJoyStick>(creator, buffered);
        break;
    default:
        OIS_EXCEPT(OIS::E_InputDeviceNonExistant, "the test doubles have no such device");
    }
    // The vector may move its entries as it grows, but each device stays where it was allocated,
    // so pointers handed out earlier remain good.
    made.push_back(Made{std::move(object), false});
    return made.back().object.get();
}

void FakeInputFactory::destroyObject(OIS::Object* object)
{
    // OIS records the null that a refused creation gave and hands it back
    // when the input system goes.
    if (!object)
        return;
    inputEvents().push_back(std::string("destroy ") + deviceName(object->type()));
    // The entry is kept and only flagged. With three devices made and one given back,
    // liveDevices() returns 2; giving the same one back again logs another line but leaves the
    // count at 2.
    for (Made& entry : made)
        if (entry.object.get() == object)
            entry.destroyed = true;
}

void FakeInputFactory::refuse(OIS::Type type)
{
    refused.push_back(type);
}

int FakeInputFactory::liveDevices() const
{
    return static_cast<int>(
        std::count_if(made.begin(), made.end(), [](const Made& entry) { return !entry.destroyed; }));
}

}
