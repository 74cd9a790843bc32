/*
 * Keeps one constant table that ties each command to at most two keys and to the words shown for
 * it. Lookups scan it by command, and isHeld goes through that lookup before asking the keyboard,
 * so changing a row's keys changes the handling, while its input text has to be edited along with
 * them.
 */
#include "KeyBindings.h"

#include <OgreException.h>

namespace Ogre
{

namespace
{
const OIS::KeyCode none = OIS::KC_UNASSIGNED;

// Rows may stand in any order, since lookups compare the command field and never index by the
// enum's value. A command without keys still needs its row, or keyBinding throws for it.
const KeyBinding table[] = {
    {Command::Look, {none, none}, "mouse", "turn the camera"},
    {Command::Slide, {none, none}, "right button + mouse", "slide the camera"},
    {Command::SlideLeft, {OIS::KC_A, none}, "A", "slide left"},
    {Command::SlideRight, {OIS::KC_D, none}, "D", "slide right"},
    {Command::Forward, {OIS::KC_UP, OIS::KC_W}, "W or Up", "move forward, along the camera's view"},
    {Command::Back, {OIS::KC_DOWN, OIS::KC_S}, "S or Down", "move back, along the camera's view"},
    {Command::Up, {OIS::KC_PGUP, none}, "Page Up", "move up, along the camera's own up axis"},
    {Command::Down, {OIS::KC_PGDOWN, none}, "Page Down", "move down, along the camera's own up axis"},
    {Command::TurnLeft, {OIS::KC_LEFT, none}, "Left", "turn left"},
    {Command::TurnRight, {OIS::KC_RIGHT, none}, "Right", "turn right"},
    {Command::ToggleStats, {OIS::KC_F, none}, "F", "show or hide the statistics overlay"},
    {Command::ToggleFrameGraph, {OIS::KC_G, none}, "G", "show or hide the frame-time graph"},
    {Command::ToggleKeyHelp, {OIS::KC_H, none}, "H", "show or hide the list of keys"},
    {Command::CycleFiltering, {OIS::KC_T, none}, "T", "cycle texture filtering: bilinear, trilinear, anisotropic"},
    {Command::CyclePolygonMode, {OIS::KC_R, none}, "R", "cycle the polygon mode: wireframe, points, solid"},
    {Command::CameraDetails, {OIS::KC_P, none}, "P", "camera position and orientation on the status line"},
    {Command::Screenshot, {OIS::KC_SYSRQ, none}, "Print Screen", "save the window as screenshot_N.png (the next free number)"},
    {Command::Quit, {OIS::KC_ESCAPE, OIS::KC_Q}, "Escape or Q", "quit"},
    {Command::CloseWindow, {none, none}, "closing the window", "quit"},
};
}

const KeyBinding* keyBindings()
{
    return table;
}

std::size_t keyBindingCount()
{
    return sizeof table / sizeof table[0];
}

const KeyBinding& keyBinding(Command command)
{
    for (const KeyBinding& binding : table)
        if (binding.command == command)
            return binding;
    // Throws, so the function never ends without a reference to return.
    OGRE_EXCEPT(Exception::ERR_ITEM_NOT_FOUND, "no key binding for this command", "keyBinding");
}

bool isHeld(const OIS::Keyboard& keyboard, Command command)
{
    // For Forward, the Up arrow is asked first and W only if that is not down. Look has both
    // places unassigned, so the result is false without asking the keyboard.
    for (OIS::KeyCode key : keyBinding(command).keys)
        if (key != OIS::KC_UNASSIGNED && keyboard.isKeyDown(key))
            return true;
    return false;
}

}
