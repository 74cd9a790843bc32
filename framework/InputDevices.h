#pragma once

// The keyboard, the mouse and the joystick (when there is one) of a render
// window, through the input library: made unbuffered and without grabs, so
// that the desktop keeps its keys and its pointer, polled once a frame, and
// released once, in the order the input library needs.

#include <OIS.h>

namespace Ogre
{
class RenderWindow;
}

namespace vantrel
{


struct InputDevices
{
    InputDevices() = default;
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;
    ~InputDevices() { release(); }

    /// Makes the input system of `window` and its keyboard, mouse and
    /// joystick. A joystick that cannot be made is left out; a failure to make
    /// the input system, the keyboard or the mouse leaves by the input
    /// library's exception, with what was made released. The pointer is put
    /// back where it was, and the mouse's report of that jump is dropped.
    void open(Ogre::RenderWindow* window);
    /// Destroys the mouse, the keyboard, the joystick and the input system,
    /// in that order; does nothing once they are gone.
    void release();

    /// Polls the keyboard, the mouse and the joystick, in that order.
    void capture();
    /// Whether the per-frame handling reads the devices: some device is unbuffered.
    bool unbuffered() const;
    /// Bounds the mouse's absolute position by the window's size.
    void setMouseArea(unsigned width, unsigned height);

    OIS::InputManager* inputManager = nullptr;
    OIS::Keyboard* keyboard = nullptr;
    OIS::Mouse* mouse = nullptr;
    OIS::JoyStick* joystick = nullptr;
    /// The mouse's next motion is the jump the pointer made when the input
    /// library moved it or it was put back, not the user's: it is dropped.
    bool pointerJumpPending = false;
    /// Whether the pointer was over the window at the last capture (see capture()).
    bool pointerWasOver = true;
    Ogre::RenderWindow* window = nullptr;
};

}
