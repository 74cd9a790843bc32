#pragma once

// The frame listener's inputs as one table of rows. A row holds the keys that
// give a command, when a held key gives it (its trigger), what it does (its
// action) and the text that the key help and the README show for it. The
// keyboard handler walks the rows in order; adding a key is adding a row, and
// a derived listener adds rows of its own to the table it inherits. Rows
// without keys (the mouse, closing the window) are listed only.

#include <OISKeyboard.h>
#include <OgrePrerequisites.h>

#include <functional>
#include <vector>

namespace vantrel
{

/// When a held key gives its command.
enum class Trigger
{
    Held,    ///< on every walk while one of the keys is down
    Press,   ///< once per press: on the first walk that sees a key down after one that saw none
    Delayed, ///< on a walk while a key is down and the shared delay has run out; the row then sets the delay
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
    /// trigger the held keys meet; `delay` is the delay that the delayed rows
    /// share. Stops at the first action that returns false and returns false;
    /// true otherwise. Allocates nothing.
    bool run(const OIS::Keyboard& keyboard, Ogre::Real& delay);

    struct Row
    {
        Command command;
        bool wasDown; ///< a key was down at the row's last reading (Press rows)
    };
    const std::vector<Row>& rows() const { return table; }

    /// True while one of the row's keys is held, read in the row's order.
    static bool held(const OIS::Keyboard& keyboard, const Command& row);

private:
    std::vector<Row> table;
};

}
