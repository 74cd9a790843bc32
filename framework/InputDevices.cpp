#include "InputDevices.h"

#include "Pointer.h"

#include <OgreRenderWindow.h>

#include <sstream>
#include <string>

namespace vantrel
{

void InputDevices::open(Ogre::RenderWindow* renderWindow)
{
    window = renderWindow;
    size_t windowHandle = 0;
    window->getCustomAttribute("WINDOW", &windowHandle);
    std::ostringstream handleText;
    handleText << windowHandle;
    OIS::ParamList params;
    params.insert(std::make_pair(std::string("WINDOW"), handleText.str()));
    // Left to itself the input library grabs the keyboard and the pointer for
    // the whole run on X: no other program gets a key (the desktop's own keys
    // included) and the pointer cannot leave the window. Without the grabs the
    // window reads the keys while it has the focus and the pointer's motion
    // while the pointer is over it, and the desktop stays usable.
    params.insert(std::make_pair(std::string("x11_keyboard_grab"), std::string("false")));
    params.insert(std::make_pair(std::string("x11_mouse_grab"), std::string("false")));
    params.insert(std::make_pair(std::string("x11_mouse_hide"), std::string("false")));
    // On Windows its default is an exclusive mouse: the pointer is hidden,
    // held in the window and out of reach of the title bar's buttons. Shared
    // ("non-exclusive") devices read while the window is in the foreground
    // still report the mouse's relative motion, which is all mouse look needs.
    params.insert(std::make_pair(std::string("w32_mouse"), std::string("DISCL_FOREGROUND")));
    params.insert(std::make_pair(std::string("w32_mouse"), std::string("DISCL_NONEXCLUSIVE")));
    params.insert(std::make_pair(std::string("w32_keyboard"), std::string("DISCL_FOREGROUND")));
    params.insert(std::make_pair(std::string("w32_keyboard"), std::string("DISCL_NONEXCLUSIVE")));

    // Even without grabs the input library moves the pointer into the
    // window's corner when it makes the mouse; the user left it elsewhere.
    const vantrel::platform::PointerPlace pointer = vantrel::platform::pointerPlace(window);
    inputManager = OIS::InputManager::createInputSystem(params);
    try
    {
        // Buffered, for its events: a press shorter than a frame is seen only there.
        keyboard = static_cast<OIS::Keyboard*>(inputManager->createInputObject(OIS::OISKeyboard, true, ""));
        keyboard->setEventCallback(&keyPresses);
        mouse = static_cast<OIS::Mouse*>(inputManager->createInputObject(OIS::OISMouse, false, ""));
    }
    catch (...)
    {
        // No destructor runs for a listener that was never made: let go of what
        // was made here, or the input system and the keyboard would stay
        // attached to the window, reading its keys, for the rest of the
        // program, the error dialog that reports this failure included.
        release();
        throw;
    }
    // The mouse measures its motion from the corner it put the pointer in, so
    // its first report is a jump from there, to where the pointer is put back
    // or to where it first comes into the window.
    pointerJumpPending = vantrel::platform::putPointerBack(window, pointer);
    try
    {
        joystick = static_cast<OIS::JoyStick*>(inputManager->createInputObject(OIS::OISJoyStick, false, ""));
    }
    catch (...)
    {
        joystick = nullptr;
    }
}

void InputDevices::release()
{
    if (!inputManager)
        return;
    if (mouse)
        inputManager->destroyInputObject(mouse);
    if (keyboard)
        inputManager->destroyInputObject(keyboard);
    if (joystick)
        inputManager->destroyInputObject(joystick);
    OIS::InputManager::destroyInputSystem(inputManager);
    inputManager = nullptr;
    keyboard = nullptr;
    mouse = nullptr;
    joystick = nullptr;
    keyPresses.clear();
}

void InputDevices::capture()
{
    if (!inputManager)
        return;
    keyPresses.clear();
    keyboard->capture();
    mouse->capture();
    if (joystick)
        joystick->capture();
    // The state is the mouse's own, handed out read-only; the motion of this
    // one capture is cleared so that whoever reads it sees none.
    OIS::MouseState& state = const_cast<OIS::MouseState&>(mouse->getMouseState());
    if (pointerJumpPending && (state.X.rel != 0 || state.Y.rel != 0))
    {
        state.X.rel = 0;
        state.Y.rel = 0;
        pointerJumpPending = false;
    }
    // A shared mouse on Windows reports its motion wherever the pointer is
    // while the window is in the foreground, and under Wine also jumps (the
    // way from the screen's corner to the pointer, at a time of its own). As
    // on X, the view follows the pointer's own way over the window, from one
    // capture to the next, and the way in, from wherever the pointer was,
    // turns nothing.
    const bool over = vantrel::platform::pointerOverWindow(window);
#if defined(_WIN32)
    const vantrel::platform::PointerPlace place = vantrel::platform::pointerOnScreen();
    const bool moved = over && pointerWasOver && place.known && lastPointer.known;
    state.X.rel = moved ? place.x - lastPointer.x : 0;
    state.Y.rel = moved ? place.y - lastPointer.y : 0;
    lastPointer = place;
#else
    if (!over || !pointerWasOver)
    {
        state.X.rel = 0;
        state.Y.rel = 0;
    }
#endif
    pointerWasOver = over;
}

bool InputDevices::unbuffered() const
{
    return !inputManager || keyboardRead() || mouseRead() || (joystick && !joystick->buffered());
}

bool InputDevices::keyboardRead() const
{
    return keyboard && (!keyboard->buffered() || keyboard->getEventCallback() == &keyPresses);
}

bool InputDevices::mouseRead() const
{
    return mouse && !mouse->buffered();
}

void InputDevices::setMouseArea(unsigned width, unsigned height)
{
    if (!mouse)
        return;
    const OIS::MouseState& state = mouse->getMouseState();
    state.width = static_cast<int>(width);
    state.height = static_cast<int>(height);
}

}
