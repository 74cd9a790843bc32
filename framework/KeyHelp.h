#pragma once

// The key help: a panel that lists every row of the frame listener's command
// table, the input and what it does, shown and hidden with H. The overlay
// "KeyHelp" gives the panel; it holds two blocks of two columns, which the
// rows fill in the table's order, the first half in the first block. They are
// written from the table when the panel is first shown, so rows that a
// derived listener adds are listed too, and the columns and the panel are
// made as tall as the rows then need. Each time it is shown the panel keeps
// below a status line of the program's own (StatusLine), if one is shown.

#include <OgrePrerequisites.h>

#include <cstddef>

namespace Ogre
{
class Overlay;
class OverlayElement;
}

namespace vantrel
{

class CommandTable;

class KeyHelp
{
public:
    explicit KeyHelp(const CommandTable& table)
        : commands(table)
    {
    }
    KeyHelp(const KeyHelp&) = delete;
    KeyHelp& operator=(const KeyHelp&) = delete;

    void setVisible(bool show);
    void toggle() { setVisible(!visible); }
    bool isVisible() const { return visible; }

private:
    void fitRows(std::size_t rowsPerBlock);
    void keepClearOfStatusLine();

    const CommandTable& commands;
    bool visible = false;
    Ogre::Overlay* overlay = nullptr;
    Ogre::OverlayElement* panel = nullptr;
    Ogre::Real panelTop = 0; // where the overlay puts it
};

}
