#include "CommandTable.h"

#include <utility>

namespace vantrel
{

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

bool CommandTable::run(const OIS::Keyboard& keyboard, Ogre::Real& delay)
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
            const bool pressed = down && !row.wasDown;
            row.wasDown = down;
            if (pressed && !command.action())
                return false;
            break;
        }
        case Trigger::Delayed:
            // The delay is read now: a delayed row taken earlier in this walk
            // has raised it already, so one walk takes at most one of them.
            if (down && delay <= 0)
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
