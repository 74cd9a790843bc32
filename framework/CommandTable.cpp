#include "CommandTable.h"

#include <algorithm>
#include <utility>

namespace vantrel
{

bool KeyPresses::keyPressed(const OIS::KeyEvent& event)
{
    const std::size_t key = static_cast<std::size_t>(event.key);
    if (key >= keyCount || down.test(key))
        return true;
    down.set(key);
    if (presses[key] < 255)
        ++presses[key];
    return true;
}

bool KeyPresses::keyReleased(const OIS::KeyEvent& event)
{
    const std::size_t key = static_cast<std::size_t>(event.key);
    if (key < keyCount)
        down.reset(key);
    return true;
}

unsigned KeyPresses::count(OIS::KeyCode key) const
{
    const std::size_t index = static_cast<std::size_t>(key);
    return index < keyCount ? presses[index] : 0;
}

void KeyPresses::clear()
{
    presses.fill(0);
}

void CommandTable::add(Command row)
{
    table.push_back(Row{std::move(row), false});
}

bool CommandTable::held(const OIS::Keyboard& keyboard, const Command& row)
{
    for (OIS::KeyCode key : row.keys)
        if (key != OIS::KC_UNASSIGNED && keyboard.isKeyDown(key))
            return true;
    return false;
}

unsigned CommandTable::pressed(const KeyPresses& presses, const Command& row)
{
    unsigned count = 0;
    for (OIS::KeyCode key : row.keys)
        if (key != OIS::KC_UNASSIGNED)
            count += presses.count(key);
    return count;
}

bool CommandTable::run(const OIS::Keyboard& keyboard, const KeyPresses& presses, Ogre::Real& delay)
{
    for (Row& row : table)
    {
        const Command& command = row.command;
        if (!command.action)
            continue;
        const bool down = held(keyboard, command);
        switch (command.trigger)
        {
        case Trigger::Held:
            if (down && !command.action())
                return false;
            break;
        case Trigger::Press:
        {
            // Every press the keyboard reported; a key found down that was
            // not at the last walk is one press too, for a keyboard that
            // reports none (and is the press reported, when it does).
            const unsigned times = std::max(pressed(presses, command), down && !row.wasDown ? 1u : 0u);
            row.wasDown = down;
            for (unsigned i = 0; i < times; ++i)
                if (!command.action())
                    return false;
            break;
        }
        case Trigger::Delayed:
            // The delay is read now: a delayed row taken earlier in this walk
            // has raised it already, so one walk takes at most one of them.
            // Presses while the delay runs are dropped, as held keys are.
            if ((down || pressed(presses, command) > 0) && delay <= 0)
            {
                if (!command.action())
                    return false;
                delay = command.delay;
            }
            break;
        }
    }
    return true;
}

}
