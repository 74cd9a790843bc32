#pragma once

// Every key and mouse action of the frame listener, with what it does, in one
// table. The keyboard handler asks the table which keys stand for a command,
// and the key help lists the table, so the two cannot drift apart.

#include <OISKeyboard.h>

#include <cstddef>

namespace Ogre
{

enum class Command
{
    Look,
    Slide,
    SlideLeft,
    SlideRight,
    Forward,
    Back,
    Up,
    Down,
    TurnLeft,
    TurnRight,
    Quit,
    CloseWindow,
    ToggleStats,
    CycleFiltering,
    Screenshot,
    CyclePolygonMode,
    CameraDetails,
    ToggleFrameGraph,
    ToggleKeyHelp,
};

struct KeyBinding
{
    Command command;
    /// The keys that carry out the command, in the order they are read;
    /// KC_UNASSIGNED fills the unused places (mouse actions have none).
    OIS::KeyCode keys[2];
    /// The input as the user knows it ("W or Up", "mouse").
    const char* input;
    /// What it does.
    const char* action;
};

/// The table, in the order the key help lists it.
const KeyBinding* keyBindings();
std::size_t keyBindingCount();

/// The entry of a command.
const KeyBinding& keyBinding(Command command);

/// True while one of the command's keys is held, reading them in the table's order.
bool isHeld(const OIS::Keyboard& keyboard, Command command);

/// Turns a held key into one press: true on the first call that sees the key
/// down after a call that saw it up.
class KeyPress
{
public:
    bool pressed(bool down)
    {
        const bool press = down && !wasDown;
        wasDown = down;
        return press;
    }

private:
    bool wasDown = false;
};

}
