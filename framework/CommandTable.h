#pragma once

// The frame listener's inputs as one table of rows. A row holds the keys that
// give a command, when a key gives it (its trigger), what it does (its
// action) and the text that the key help and the README show for it. The
// keyboard handler walks the rows in order; adding a key is adding a row, and
// a derived listener adds rows of its own to the table it inherits. Rows
// without keys (the mouse, closing the window) are listed only.
//
// Held keys are read as they are at the walk. The command keys (Press and
// Delayed rows) also count the presses the keyboard reported since the last
// walk (KeyPresses): a key pressed and let go between two walks, which a
// reading of the held keys never sees, still gives its command.

#include <OISKeyboard.h>
#include <OgrePrerequisites.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel
{

/// When a key gives its command.
enum class Trigger
{
    /// On every walk while one of the keys is down.
    Held,
    /// Once per press: for each press since the last walk, or on the first
    /// walk that sees a key down after one that saw none.
    Press,
    /// On a walk while a key is down, or was pressed since the last walk, and
    /// the shared delay has run out; the row then sets the delay.
    Delayed,
};

/// The presses of every key since the last clear(), from the keyboard's
/// events: as the keyboard's event listener it hears each press, however
/// short. A press of a key that is down already (the system's key repeat) is
/// not counted. Allocates nothing.
class KeyPresses : public OIS::KeyListener
{
public:
    bool keyPressed(const OIS::KeyEvent& event) override;
    bool keyReleased(const OIS::KeyEvent& event) override;

    /// Presses of `key` since the last clear (at most 255).
    unsigned count(OIS::KeyCode key) const;
    /// Forgets the presses; which keys are down stays known.
    void clear();

private:
    static constexpr std::size_t keyCount = 256;
    std::array<std::uint8_t, keyCount> presses{};
    std::bitset<keyCount> down;
};

struct Command
{
    /// The input as the user knows it ("W or Up", "mouse").
    const char* input;
    /// What it does.
    const char* help;
    /// The keys, read in this order; KC_UNASSIGNED fills the unused places.
    /// A row with none is listed in the help only.
    OIS::KeyCode keys[2];
    Trigger trigger;
    /// For a delayed row: seconds before any delayed row is taken again.
    Ogre::Real delay;
    /// Carries the command out; false ends the program.
    std::function<bool()> action;
};

class CommandTable
{
public:
    /// Adds a row after the others.
    void add(Command row);

    /// Carries out, in the table's order, the command of every row whose
    /// trigger the held keys of `keyboard` and the `presses` since the last
    /// walk meet; `delay` is the delay that the delayed rows share. Stops at
    /// the first action that returns false and returns false; true otherwise.
    /// Allocates nothing.
    bool run(const OIS::Keyboard& keyboard, const KeyPresses& presses, Ogre::Real& delay);

    struct Row
    {
        Command command;
        bool wasDown; ///< a key was down at the row's last reading (Press rows)
    };
    const std::vector<Row>& rows() const { return table; }

    /// True while one of the row's keys is held, read in the row's order.
    static bool held(const OIS::Keyboard& keyboard, const Command& row);
    /// Presses of the row's keys since the last walk.
    static unsigned pressed(const KeyPresses& presses, const Command& row);

private:
    std::vector<Row> table;
};

}
