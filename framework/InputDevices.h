#pragma once

// The keyboard, the mouse and the joystick (when there is one) of a render
// window, through the input library: made without grabs, so that the desktop
// keeps its keys and its pointer, captured once a frame, and released once,
// in the order the input library needs. The mouse and the joystick are
// unbuffered (read as they are at the capture); the keyboard is read as it is
// too, and reports its presses to `keyPresses` as well, so that a key pressed
// and let go between two captures is not lost.

#include "CommandTable.h"
#include "Pointer.h"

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
    /// in that order, and forgets them; does nothing once they are gone.
    void release();

    /// Forgets the presses of the last capture, then captures the keyboard,
    /// the mouse and the joystick, in that order. Nothing once released.
    void capture();
    /// Whether the per-frame handling runs: some device is read once a frame
    /// (see keyboardRead and mouseRead, and an unbuffered joystick), or the
    /// devices were released, and the frame runs with no input.
    bool unbuffered() const;
    /// Whether the per-frame handling reads the keyboard: it is unbuffered, or
    /// its events come to `keyPresses`. A keyboard whose events another
    /// listener takes is that listener's to read; a released one is read by none.
    bool keyboardRead() const;
    /// Whether the per-frame handling reads the mouse: there is one, unbuffered.
    bool mouseRead() const;
    /// Bounds the mouse's absolute position by the window's size; nothing once released.
    void setMouseArea(unsigned width, unsigned height);

    OIS::InputManager* inputManager = nullptr;
    OIS::Keyboard* keyboard = nullptr;
    OIS::Mouse* mouse = nullptr;
    OIS::JoyStick* joystick = nullptr;
    /// The keyboard's presses since the last capture, until the keyboard handler takes them.
    KeyPresses keyPresses;
    /// The mouse's next motion is the jump the pointer made when the input
    /// library moved it or it was put back, not the user's: it is dropped.
    bool pointerJumpPending = false;
    /// Whether the pointer was over the window at the last capture (see
    /// capture()). On Windows none before the first: the first capture's
    /// motion, which the shared mouse reports as the way from the screen's
    /// corner to wherever the pointer is, turns nothing. (The X pointer is
    /// always taken as over the window; its jumps are pointerJumpPending's.)
#if defined(_WIN32)
    bool pointerWasOver = false;
    /// The pointer's place at the last capture, from which its way is taken.
    vantrel::platform::PointerPlace lastPointer;
#else
    bool pointerWasOver = true;
#endif
    Ogre::RenderWindow* window = nullptr;
};

}
